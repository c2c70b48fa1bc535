#include "ui/kit/flow_starter.h"

#include <string>

#include <QPointer>
#include <QString>

#include "ui/kit/message_bar.h"

namespace sorvia::kit {

namespace {

QCoro::Task<> guarded(std::string name, QPointer<QWidget> context, QCoro::Task<> flow,
                      std::function<void()> clearBusy) {
  std::exception_ptr failure;
  try {
    co_await std::move(flow);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // Flags first: the message may lead the photographer to try again at once.
  if (context && clearBusy) clearBusy();
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    reportFailure(name.c_str(), context, error);
  } catch (...) {
    qWarning("%s failed", name.c_str());
  }
}

}  // namespace

void startFlow(const char* name, QWidget* context, QCoro::Task<> flow, std::function<void()> clearBusy) {
  // The wrapper catches everything, so dropping its task loses nothing; the frame frees itself.
  static_cast<void>(guarded(name, context, std::move(flow), std::move(clearBusy)));
}

void reportFailure(const char* name, const QWidget* context, const std::exception& error) {
  qWarning("%s failed: %s", name, error.what());
  if (auto* bar = MessageBar::of(context)) bar->showMessage(QString::fromUtf8(error.what()));
}

}  // namespace sorvia::kit
