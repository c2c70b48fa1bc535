#include "ui/kit/flow_starter.h"

#include <exception>
#include <string>

#include <QPointer>
#include <QString>

#include "ui/kit/message_bar.h"

namespace sorvia::kit {

namespace {

QCoro::Task<> guarded(std::string name, QPointer<QWidget> context, QCoro::Task<> flow,
                      std::function<void()> clearBusy) {
  QString text;
  try {
    co_await std::move(flow);
    co_return;
  } catch (const std::exception& error) {
    qWarning("%s failed: %s", name.c_str(), error.what());
    text = QString::fromUtf8(error.what());
  } catch (...) {
    qWarning("%s failed", name.c_str());
  }
  if (!context) co_return;
  if (clearBusy) clearBusy();
  if (!text.isEmpty()) {
    if (auto* bar = MessageBar::of(context)) bar->showMessage(text);
  }
}

}  // namespace

void startFlow(const char* name, QWidget* context, QCoro::Task<> flow, std::function<void()> clearBusy) {
  // The wrapper catches everything, so dropping its task loses nothing; the frame frees itself.
  guarded(name, context, std::move(flow), std::move(clearBusy));
}

}  // namespace sorvia::kit
