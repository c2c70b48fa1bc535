/*
 * Holds what the shell shows and signals its changes. Screens store locations under their own
 * keys, and the last entry is the current one; overlay and account section are held separately.
 * After dispose the setters change nothing.
 */
#include "ui/shell/shell_controller.h"

#include <algorithm>
#include <atomic>

namespace sorvia::ui {

ShellController::ReporterKey ShellController::newReporterKey() {
  static std::atomic<ReporterKey> next{1};
  // Relaxed order is enough, since the keys only have to differ.
  return next.fetch_add(1, std::memory_order_relaxed);
}

ShellController::ShellController(QObject* parent) : QObject(parent) {}

ShellController::~ShellController() { dispose(); }

ShellLocation ShellController::current() const {
  if (locations_.empty()) return ShellLocation{};
  return locations_.back().second;
}

void ShellController::set(ReporterKey reporter, ShellLocation location) {
  if (disposed_) return;
  // Copied before the change for the comparison below. With reporters 1 and 2 registered in that
  // order, an update from 1 is stored but emits nothing, because 2 stays current.
  const ShellLocation previous = current();
  auto known = std::find_if(locations_.begin(), locations_.end(),
                            [reporter](const auto& entry) { return entry.first == reporter; });
  if (known != locations_.end()) {
    known->second = std::move(location);
  } else {
    locations_.emplace_back(reporter, std::move(location));
  }
  if (!previous.sameAs(current())) emit changed();
}

void ShellController::remove(ReporterKey reporter) {
  if (disposed_) return;
  auto known = std::find_if(locations_.begin(), locations_.end(),
                            [reporter](const auto& entry) { return entry.first == reporter; });
  if (known == locations_.end()) return;
  locations_.erase(known);
  emit changed();
}

void ShellController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (overlay_) overlay_->deleteLater();
  overlay_ = nullptr;
  accountSection_.reset();
  locations_.clear();
}

void ShellController::setOverlay(QWidget* view) {
  if (disposed_) {
    if (view) view->deleteLater();
    return;
  }
  if (view == overlay_) return;
  if (overlay_) {
    // Must come before the old view is deleted, or its destroyed signal would later clear the new
    // overlay.
    disconnect(overlay_, nullptr, this, nullptr);
    overlay_->deleteLater();
  }
  overlay_ = view;
  if (view) {
    // A view deleted by someone else empties the holder, and the shell must hear of it.
    connect(view, &QObject::destroyed, this, [this] {
      overlay_ = nullptr;
      // dispose keeps this connection, so the late deletion of its overlay must stay silent here.
      if (!disposed_) emit overlayChanged();
    });
  }
  emit overlayChanged();
}

void ShellController::setAccountSection(std::optional<AccountSection> section) {
  if (disposed_ || section == accountSection_) return;
  accountSection_ = section;
  emit accountSectionChanged();
}

}  // namespace sorvia::ui
