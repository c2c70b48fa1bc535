#include "ui/app/startup_view.h"

#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>

#include "ui/app/lumorra.h"

namespace sorvia::app {

namespace {

using StartResult = std::shared_ptr<StartedServices>;

// Null when start failed; the reason goes to the log.
StartResult startOnWorker(const StartupView::Start& start) {
  try {
    return std::make_shared<StartedServices>(start());
  } catch (const std::exception& error) {
    qWarning("Start-up failed: %s", error.what());
  } catch (...) {
    qWarning("Start-up failed");
  }
  return nullptr;
}

}  // namespace

StartupView::StartupView(Start start, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  page_ = new QWidget(this);
  page_->setObjectName("starting");
  layout->addWidget(page_);
  run(std::move(start));
}

StartupView::~StartupView() = default;

QCoro::Task<> StartupView::run(Start start) {
  QPointer<StartupView> self(this);
  // The kit's pool helper takes this over once merged. The future is a variable of its own:
  // GCC 12 destroys temporaries of a co_await expression twice.
  QFuture<StartResult> future =
      QtConcurrent::run(QThreadPool::globalInstance(), [start = std::move(start)] { return startOnWorker(start); });
  const StartResult started = co_await future;
  if (!self) co_return;
  if (!started) {
    emit failed();
    co_return;
  }
  showRoot(std::move(*started));
}

void StartupView::showRoot(StartedServices services) {
  lock_ = std::move(services.lock);
  auto repository = std::make_shared<ProjectRepository>(services.projectsRoot, systemNow);
  auto* root = new Lumorra(std::move(repository), std::move(services.reports.arrange),
                           std::move(services.reports.finishDraft), std::move(services.reports.retention),
                           std::move(services.account), std::move(services.preferences),
                           std::move(services.updatePolicy), this);
  layout()->replaceWidget(page_, root);
  delete page_;
  root_ = root;
  root->show();
  root->setFocus();
}

}  // namespace sorvia::app
