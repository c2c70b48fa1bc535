#pragma once
// The outermost gate: the application, or the update-required page while the cached version
// policy blocks this version. Nothing of the application exists while the page shows; when a
// check lifts the block the application is built again from its home screen.

#include <memory>

#include <QPointer>
#include <QWidget>

#include "core/account/update_policy.h"
#include "ui/app/gate_switch.h"
#include "ui/app/update_required_page.h"
#include "ui/theme/thread_relay.h"

class QStackedLayout;

namespace sorvia::app {

class UpdateGate : public QWidget {
  Q_OBJECT

 public:
  // jobs: the process's long jobs; before the application goes they are settled (what a switch
  // cancels is cancelled, the rest is waited for). open: the browser of "Update now".
  UpdateGate(std::shared_ptr<UpdatePolicy> policy, kit::JobRegistry& jobs, GateChild child,
             ui::BrowserOpen open = ui::defaultBrowserOpener(), QWidget* parent = nullptr);
  ~UpdateGate() override;

  // The application, or none while the page shows.
  QWidget* child() const { return child_; }
  // The update-required overlay, or none.
  QWidget* page() const { return page_; }

 signals:
  // The application was taken away.
  void childDropped();

 private:
  void show(bool blocked);

  std::shared_ptr<UpdatePolicy> policy_;
  GateChild makeChild_;
  ui::BrowserOpen open_;
  QStackedLayout* layout_ = nullptr;
  QPointer<QWidget> child_;
  QPointer<QWidget> page_;
  GateSwitch switch_;
  ui::ThreadRelay relay_{this};
  ListenerList::Id listener_ = 0;
};

}  // namespace sorvia::app
