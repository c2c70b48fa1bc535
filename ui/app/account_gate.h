#pragma once
// The gate inside the update gate: a waiting page while the session is restored, the sign-in
// page while signed out, the shell while signed in. A notification that does not change which
// of them shows keeps the very same view; the shell goes only once running work lets it.

#include <memory>

#include <QPointer>
#include <QWidget>

#include "core/account/account_service.h"
#include "ui/account/auth_page.h"
#include "ui/app/gate_switch.h"
#include "ui/theme/thread_relay.h"

class QStackedLayout;

namespace sorvia::app {

class AccountGate : public QWidget {
  Q_OBJECT

 public:
  // shell makes the signed-in application, afresh each time the account signs in; jobs are
  // settled before it goes (what a switch cancels is cancelled, the rest is waited for).
  AccountGate(std::shared_ptr<AccountService> account, kit::JobRegistry& jobs, GateChild shell,
              QWidget* parent = nullptr);
  ~AccountGate() override;

  // The shell, or none while it does not exist.
  QWidget* child() const { return child_; }
  // The sign-in page, or none.
  ui::AuthPage* authPage() const { return authPage_; }
  // The waiting page, or none.
  QWidget* loadingPage() const { return loading_; }

 signals:
  // The shell was taken away: the session ended.
  void childDropped();

 private:
  void show(AccountState state);
  // What is shown now, as the state that shows it.
  AccountState shown() const;

  std::shared_ptr<AccountService> account_;
  GateChild makeShell_;
  QStackedLayout* layout_ = nullptr;
  QPointer<QWidget> child_;
  QPointer<ui::AuthPage> authPage_;
  QPointer<QWidget> loading_;
  GateSwitch switch_;
  ui::ThreadRelay relay_{this};
  ListenerList::Id listener_ = 0;
};

}  // namespace sorvia::app
