/*
 * Shows one of three views for the account's state: waiting, sign-in or the shell. The constructor
 * shows the current state and then listens; a later notification starts switch_.follow(), which
 * works with three callbacks: whether the view already fits, whether a shell exists, and how to
 * show the new state.
 */
#include "ui/app/account_gate.h"

#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "ui/kit/flow_starter.h"

namespace sorvia::app {

namespace {

QWidget* makeLoadingPage(QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("account-loading"));
  auto* layout = new QVBoxLayout(page);
  auto* spinner = new QProgressBar(page);
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(36, 36);
  layout->addWidget(spinner, 0, Qt::AlignCenter);
  return page;
}

}  // namespace

AccountGate::AccountGate(std::shared_ptr<AccountService> account, kit::JobRegistry& jobs, GateChild shell,
                         QWidget* parent)
    : QWidget(parent),
      account_(std::move(account)),
      makeShell_(std::move(shell)),
      switch_(this, jobs,
              {[this] { return account_->state() == shown(); }, [this] { return child_ != nullptr; },
               [this] { show(account_->state()); }}) {
  layout_ = new QStackedLayout(this);
  // layout_ has to exist first, since show() adds the view to it.
  show(account_->state());
  listener_ = account_->addListener(relay_.wrap([this] { kit::startFlow("Account gate", this, switch_.follow()); }));
}

AccountGate::~AccountGate() { account_->removeListener(listener_); }

// Worked out from the live view, so there is no separate state to keep in step. show() clears all
// three pointers before setting one.
AccountState AccountGate::shown() const {
  if (child_) return AccountState::signedIn;
  if (authPage_) return AccountState::signedOut;
  return AccountState::loading;
}

void AccountGate::show(AccountState state) {
  if (child_) {
    dropGateView(child_);
    child_ = nullptr;
    // Sent after child_ is cleared and before the next view is made, so a receiver finds no shell.
    emit childDropped();
  }
  // A new sign-in page for every session that ends: fresh fields and the service's notice.
  dropGateView(authPage_);
  authPage_ = nullptr;
  dropGateView(loading_);
  loading_ = nullptr;
  QWidget* view = nullptr;
  switch (state) {
    case AccountState::loading:
      view = loading_ = makeLoadingPage(this);
      break;
    case AccountState::signedOut:
      view = authPage_ = new ui::AuthPage(account_, this);
      break;
    case AccountState::signedIn:
      view = child_ = makeShell_();
      break;
  }
  layout_->addWidget(view);
  layout_->setCurrentWidget(view);
}

}  // namespace sorvia::app
