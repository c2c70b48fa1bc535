/*
 * Holds one of two views, the application or an update page, and swaps them when the policy's
 * answer changes. The policy's listener starts the flow of switch_, which works through three
 * callables: whether the view already matches the policy, whether a child exists, and show() to
 * swap.
 */
#include "ui/app/update_gate.h"

#include <QStackedLayout>

#include "ui/kit/flow_starter.h"

namespace sorvia::app {

UpdateGate::UpdateGate(std::shared_ptr<UpdatePolicy> policy, kit::JobRegistry& jobs, GateChild child,
                       ui::BrowserOpen open, QWidget* parent)
    : QWidget(parent),
      policy_(std::move(policy)),
      makeChild_(std::move(child)),
      open_(std::move(open)),
      switch_(this, jobs,
              {[this] { return policy_->blocked() == static_cast<bool>(page_); }, [this] { return child_ != nullptr; },
               [this] { show(policy_->blocked()); }}) {
  layout_ = new QStackedLayout(this);
  show(policy_->blocked());
  listener_ = policy_->addListener(relay_.wrap([this] { kit::startFlow("Update gate", this, switch_.follow()); }));
}

UpdateGate::~UpdateGate() { policy_->removeListener(listener_); }

void UpdateGate::show(bool blocked) {
  if (blocked) {
    // child_ is still null when the constructor calls show(), so a start in the blocked state
    // emits no childDropped.
    if (child_) {
      dropGateView(child_);
      child_ = nullptr;
      emit childDropped();
    }
    auto* overlay = new QWidget(this);
    overlay->setObjectName(QStringLiteral("update-required"));
    auto* inside = new QStackedLayout(overlay);
    inside->addWidget(new UpdateRequiredPage(policy_, open_, overlay));
    page_ = overlay;
    layout_->addWidget(overlay);
    layout_->setCurrentWidget(overlay);
    return;
  }
  dropGateView(page_);
  page_ = nullptr;
  QWidget* child = makeChild_();
  child_ = child;
  layout_->addWidget(child);
  layout_->setCurrentWidget(child);
}

}  // namespace sorvia::app
