#pragma once
// The window's content from start to close: a plain starting page while the start-up passes run
// on a worker, then the root view over what they made.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "ui/app/core_startup.h"
#include "ui/app/lumorra.h"

namespace sorvia::app {

// The margins of the message that another copy is running, and the gap to its button.
inline constexpr int kAnotherCopyPadding = 24;

class StartupView : public QWidget {
  Q_OBJECT

 public:
  // start runs on a worker thread and makes the services; it may throw.
  using Start = std::function<StartedServices()>;

  // systemScheme: what the root view's theme mode "system" follows, and the theme shown until
  // then; clock (which must outlive the view) times the screens.
  StartupView(Start start, std::unique_ptr<ui::SystemColorScheme> systemScheme, kit::Clock& clock,
              QWidget* parent = nullptr);
  ~StartupView() override;

  // Nothing while the start-up passes run.
  Lumorra* root() const { return root_; }

 signals:
  // Start-up could not make the services; the window cannot go on.
  void failed();
  // Another process owns the data folder; start-up touched nothing. The view says so in a
  // window made as small as the message, until its "OK" or the window's own close closes the
  // window.
  void anotherCopyRunning();

 private:
  QCoro::Task<> run(Start start);
  void showRoot(StartedServices services);
  void showAnotherCopyRunning();

  std::unique_ptr<ui::SystemColorScheme> systemScheme_;
  kit::Clock& clock_;
  QPointer<QWidget> page_;
  QPointer<Lumorra> root_;
  // The data folder's lock stays with the window for the life of the process.
  std::unique_ptr<platform::InstanceLock> lock_;
};

}  // namespace sorvia::app
