#include "ui/app/startup_view.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "ui/kit/flow_starter.h"
#include "ui/kit/pool.h"
#include "ui/theme/theme_controller.h"

namespace sorvia::app {

StartupView::StartupView(Start start, std::unique_ptr<ui::SystemColorScheme> systemScheme, kit::Clock& clock,
                         QWidget* parent)
    : QWidget(parent), systemScheme_(std::move(systemScheme)), clock_(clock) {
  // Until the photographer's choice is read (or, for a second copy, never: it lies in the folder
  // that copy must not read), the window shows the system's theme, which the choice follows
  // unless set otherwise.
  ui::applyTheme(*qApp, systemScheme_->brightness());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  page_ = new QWidget(this);
  page_->setObjectName("starting");
  layout->addWidget(page_);
  // A start that fails while building the screens ends the program as one whose services failed.
  kit::startFlow("Start-up", this, run(std::move(start)), [this] { emit failed(); });
}

StartupView::~StartupView() = default;

QCoro::Task<> StartupView::run(Start start) {
  QPointer<StartupView> self(this);
  // A variable of its own: GCC 12 destroys temporaries of a co_await expression twice.
  auto started = kit::onPool([start = std::move(start)] { return std::make_shared<StartedServices>(start()); });
  std::shared_ptr<StartedServices> services;
  bool otherCopy = false;
  try {
    services = co_await started;
  } catch (const AnotherCopyRunning&) {
    otherCopy = true;
  } catch (const std::exception& error) {
    qWarning("Start-up failed: %s", error.what());
  } catch (...) {
    qWarning("Start-up failed");
  }
  if (!self) co_return;
  if (otherCopy) {
    showAnotherCopyRunning();
    emit anotherCopyRunning();
    co_return;
  }
  if (!services) {
    emit failed();
    co_return;
  }
  showRoot(std::move(*services));
}

void StartupView::showAnotherCopyRunning() {
  const ui::Theme& theme = ui::buildTheme(systemScheme_->brightness());
  auto* message = new QLabel(QString::fromUtf8(kAnotherCopyRunningText.data(),
                                               static_cast<qsizetype>(kAnotherCopyRunningText.size())),
                             page_);
  message->setObjectName("another-copy-running");
  message->setTextFormat(Qt::PlainText);
  message->setFont(theme.text.titleMedium.font());
  auto* ok = new QPushButton(QStringLiteral("OK"), page_);
  ok->setObjectName("another-copy-ok");
  ok->setProperty("variant", QStringLiteral("filled"));
  auto* layout = new QVBoxLayout(page_);
  layout->setContentsMargins(kAnotherCopyPadding, kAnotherCopyPadding, kAnotherCopyPadding, kAnotherCopyPadding);
  layout->setSpacing(kAnotherCopyPadding);
  layout->addWidget(message);
  layout->addWidget(ok, 0, Qt::AlignRight);
  // Shown now rather than after the layout's queued call, so that the window's size counts them.
  message->show();
  ok->show();

  // Read or closed, it has said what it had to: closing the window ends this copy.
  QWidget* top = window();
  connect(ok, &QPushButton::clicked, top, &QWidget::close);
  // As small as the message, where the big window would have been.
  const QPoint centre = top->geometry().center();
  top->adjustSize();
  QRect placed(QPoint(), top->size());
  placed.moveCenter(centre);
  top->setGeometry(placed);
  ok->setFocus();
}

void StartupView::showRoot(StartedServices services) {
  lock_ = std::move(services.lock);
  auto repository = std::make_shared<ProjectRepository>(services.projectsRoot, systemNow);
  auto* root = new Lumorra(std::move(repository), std::move(services.reports.arrange),
                           std::move(services.reports.finishDraft), std::move(services.reports.retention),
                           std::move(services.account), std::move(services.preferences),
                           std::move(services.updatePolicy), *systemScheme_, clock_,
                           kit::JobRegistry::instance(), this);
  delete layout()->replaceWidget(page_, root);  // the layout item that held the page
  delete page_;
  root_ = root;
  root->show();
  root->setFocus();
}

}  // namespace sorvia::app
