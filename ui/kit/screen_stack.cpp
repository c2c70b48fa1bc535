/*
 * Keeps the screens in a vector whose last entry is the one shown. pushScreen adds an entry and
 * pop takes one off; both go through showTop, which hides the other screens, fits and raises the
 * top one and emits topChanged. Each entry carries a deferred result that is settled when its
 * screen leaves, be it by pop, by deletion elsewhere or with the stack. maybePop awaits the
 * screen's guard before it calls pop.
 */
#include "ui/kit/screen_stack.h"

#include "ui/kit/animation.h"
#include "ui/kit/settle_transition.h"

namespace sorvia::kit {

ScreenStack::ScreenStack(QWidget* parent) : QWidget(parent), settle_(new SettleTransition(this)) {}

ScreenStack::~ScreenStack() {
  // Waiting pushers learn the screen is gone; they resume from the event loop, after this.
  for (auto& entry : entries_) {
    // The screens are children, deleted by the QWidget destructor after entries_ is gone; the
    // handler would then walk a dead vector.
    if (entry.screen) disconnect(entry.screen, &QObject::destroyed, this, nullptr);
    entry.result.resolve(std::nullopt);
  }
}

Deferred<std::optional<QVariant>> ScreenStack::pushScreen(QWidget* screen) {
  screen->setParent(this);
  Entry entry{screen, {}, {}};
  auto result = entry.result;
  entries_.push_back(std::move(entry));
  // A screen deleted by someone else leaves the stack as if popped without a result.
  connect(screen, &QObject::destroyed, this, [this, screen] {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      // The QPointer is already cleared when destroyed is emitted, so a null entry marks the
      // deleted screen.
      if (it->screen == nullptr || it->screen == screen) {
        // Worked out before erase invalidates the iterator. With a, b, c stacked, deleting b
        // leaves c shown untouched, while deleting c brings up b.
        const bool wasTop = std::next(it) == entries_.end();
        it->result.resolve(std::nullopt);
        entries_.erase(it);
        if (wasTop) showTop(false);
        return;
      }
    }
  });
  // The first screen has nothing to settle over, so it appears without animation.
  showTop(entries_.size() > 1);
  return result;
}

void ScreenStack::pop(std::optional<QVariant> result) {
  if (!canPop()) return;
  Entry entry = std::move(entries_.back());
  entries_.pop_back();
  // The leaving screen's picture fades out over the one below, which is shown at once.
  QPixmap leaving = entry.screen && settles() ? entry.screen->grab() : QPixmap();
  if (entry.screen) {
    disconnect(entry.screen, &QObject::destroyed, this, nullptr);
    entry.screen->hide();
    entry.screen->deleteLater();
  }
  showTop(false);
  // Comes after showTop, which raises the screen below; the transition then raises itself over
  // that.
  if (!leaving.isNull() && top()) settle_->playBack(std::move(leaving));
  entry.result.resolve(std::move(result));
}

bool ScreenStack::canPop() const { return entries_.size() > 1; }

QCoro::Task<bool> ScreenStack::maybePop(std::optional<QVariant> result) {
  if (!canPop()) co_return false;
  QPointer<ScreenStack> self(this);
  QPointer<QWidget> screen = entries_.back().screen;
  // A copy of the guard is awaited, since its entry may leave the vector meanwhile; the copy keeps
  // the callable and its captures alive.
  if (auto guard = entries_.back().guard) {
    const bool mayGo = co_await guard();
    if (!self || !mayGo || !screen || self->top() != screen) co_return false;
  }
  self->pop(std::move(result));
  co_return true;
}

void ScreenStack::setPopGuard(QWidget* screen, PopGuard guard) {
  for (auto& entry : entries_) {
    if (entry.screen == screen) entry.guard = std::move(guard);
  }
}

QWidget* ScreenStack::top() const { return entries_.empty() ? nullptr : entries_.back().screen.data(); }

int ScreenStack::depth() const { return static_cast<int>(entries_.size()); }

ScreenStack* ScreenStack::of(const QWidget* widget) {
  // Starts at the parent, so a stack nested in another finds the outer one, not itself.
  for (auto* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (auto* stack = qobject_cast<ScreenStack*>(w)) return stack;
  }
  return nullptr;
}

void ScreenStack::resizeEvent(QResizeEvent*) {
  // Covered screens keep their old size until showTop fits them.
  if (auto* screen = top()) screen->setGeometry(rect());
}

bool ScreenStack::settles() const { return isVisible() && scaledMs(std::chrono::milliseconds(250)) > 0; }

void ScreenStack::showTop(bool animate) {
  QWidget* screen = top();
  const bool settle = animate && settles();
  // Taken before the loop hides the old screen, which would otherwise be missing from the picture.
  QPixmap before = settle ? grab() : QPixmap();
  for (auto& entry : entries_) {
    if (entry.screen && entry.screen != screen) entry.screen->hide();
  }
  if (screen) {
    screen->setGeometry(rect());
    screen->show();
    screen->raise();
    if (settle) settle_->play(std::move(before), screen->grab());
  }
  emit topChanged();
}

}  // namespace sorvia::kit
