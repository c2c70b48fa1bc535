// The pages panel's page list: every card's place worked out from its height, and widgets only
// for the cards in sight, taken from a pool as the list scrolls and given back as they leave.
// The keyboard walks the whole list, bringing the card it reaches into sight.

#include <algorithm>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/gallery/pages_panel_parts.h"

namespace sorvia::ui {

using namespace pages;
using pages_detail::CardHover;
using pages_detail::CardList;
using pages_detail::kItemGap;
using pages_detail::kStripMargin;
using pages_detail::PageCardWidget;

namespace {

// The part of the widget its ancestors leave in sight, in its own coordinates.
QRect inSight(const QWidget* widget) {
  if (!widget->isVisible()) return {};
  QRect sight = widget->rect();
  QPoint offset;
  for (const QWidget* at = widget; !at->isWindow() && at->parentWidget(); at = at->parentWidget()) {
    offset += at->pos();
    sight &= QRect(-offset, at->parentWidget()->size());
  }
  return sight;
}

}  // namespace

namespace pages_detail {

CardList::CardList(PagesPanel& panel) : panel_(panel) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  kit::installAccessibleItems(this);
}

int CardList::heightForWidth(int width) const { return panel_.listHeight(width); }

QSize CardList::sizeHint() const { return {200, panel_.listHeight(width() > 0 ? width() : 200)}; }

void CardList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  panel_.layoutCards();
}

void CardList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  panel_.watchScroller();
  // Shown in a window of its own styles, the header may measure anew.
  panel_.measureHeaders();
  panel_.layoutCards();
}

bool CardList::focusNextPrevChild(bool next) {
  return panel_.moveFocusAcrossCards(next) || QWidget::focusNextPrevChild(next);
}

}  // namespace pages_detail

void PagesPanel::placeCards() {
  // Beside the gallery the list scrolls by itself; below it the whole editor scrolls, so the
  // cards sit in the panel at their natural height and only when there are pages.
  const int at = column_->indexOf(wide_ ? static_cast<QWidget*>(list_) : static_cast<QWidget*>(scroll_));
  if (wide_ && scroll_->widget() != list_) {
    column_->removeWidget(list_);
    scroll_->setWidget(list_);
  } else if (!wide_ && scroll_->widget() == list_) {
    scroll_->takeWidget();
    column_->insertWidget(at, list_);
  }
  scroll_->setVisible(wide_);
  list_->setVisible(wide_ || !view_.cards.empty());
  watchScroller();
}

void PagesPanel::measureHeaders() {
  // Its fonts come with the style sheets of the window it is in.
  sample_->ensurePolished();
  PageCardView view;
  view.title = "Page";
  view.countText = photoCountText(1);
  view.canToggleStrip = true;
  for (const bool status : {false, true}) {
    view.status = status ? std::optional<std::string>("Empty") : std::nullopt;
    sample_->setView(view, stripSize_);
    headerHeight_[status] = sample_->headerHeight();
  }
  sample_->unbind();
}

int PagesPanel::cardHeight(const PageCardView& card, int width) const {
  const int header = headerHeight_[card.status ? 1 : 0];
  if (card.photos.empty()) return header;
  return header + pages_detail::stripHeight(width - 2 * kStripMargin, card.photos.size(), card.stripOpen, stripSize_) +
         kStripMargin;
}

int PagesPanel::listHeight(int width) const {
  if (width == listWidth_ && cardTops_.size() == view_.cards.size()) {
    return cardTops_.empty() ? 0 : cardTops_.back() + cardHeights_.back();
  }
  int height = 0;
  for (const PageCardView& card : view_.cards) height += cardHeight(card, width) + kItemGap;
  return view_.cards.empty() ? 0 : height - kItemGap;
}

void PagesPanel::layoutCards() {
  const int before = cardTops_.empty() ? 0 : cardTops_.back() + cardHeights_.back();
  listWidth_ = list_->width();
  const std::size_t count = view_.cards.size();
  cardTops_.resize(count);
  cardHeights_.resize(count);
  int top = 0;
  for (std::size_t i = 0; i < count; ++i) {
    cardTops_[i] = top;
    cardHeights_[i] = cardHeight(view_.cards[i], listWidth_);
    top += cardHeights_[i] + kItemGap;
  }
  if (listHeight(listWidth_) != before) {
    list_->updateGeometry();
    // The list's own scroll area sizes it from its height for width only when asked again.
    if (scroll_->widget() == list_) QCoreApplication::postEvent(scroll_, new QEvent(QEvent::LayoutRequest));
  }
  showCardsInSight();
}

pages_detail::PageCardWidget* PagesPanel::cardWidget(std::int64_t page) const {
  const auto found = std::lower_bound(cards_.begin(), cards_.end(), page,
                                      [](const PageCardWidget* card, std::int64_t at) { return card->view().index < at; });
  return found != cards_.end() && (*found)->view().index == page ? *found : nullptr;
}

void PagesPanel::showCardsInSight() {
  const std::size_t count = view_.cards.size();
  if (cardTops_.size() != count) return;  // laid out once the list has its width
  std::vector<bool> wanted(count, false);
  if (list_->isVisible()) {
    const QRect sight = inSight(list_);
    if (!sight.isEmpty()) {
      auto i = static_cast<std::size_t>(std::upper_bound(cardTops_.begin(), cardTops_.end(), sight.top()) - cardTops_.begin());
      if (i > 0) --i;
      for (; i < count && cardTops_[i] <= sight.bottom(); ++i) {
        if (cardTops_[i] + cardHeights_[i] > sight.top()) wanted[i] = true;
      }
    }
  } else {
    // Hidden, the list keeps what it showed until it is in sight again.
    for (const PageCardWidget* card : cards_) {
      if (static_cast<std::size_t>(card->view().index) < count) wanted[static_cast<std::size_t>(card->view().index)] = true;
    }
  }
  if (pinned_ && *pinned_ >= 0 && static_cast<std::size_t>(*pinned_) < count) wanted[static_cast<std::size_t>(*pinned_)] = true;
  // The card holding the keyboard focus keeps it while it scrolls away.
  QWidget* focus = QApplication::focusWidget();
  for (const PageCardWidget* card : cards_) {
    const auto at = static_cast<std::size_t>(card->view().index);
    if (focus && at < count && card->isAncestorOf(focus)) wanted[at] = true;
  }

  std::vector<PageCardWidget*> shown;
  std::vector<PageCardWidget*> kept;
  for (PageCardWidget* card : cards_) {
    const auto at = static_cast<std::size_t>(card->view().index);
    if (at < count && wanted[at]) {
      kept.push_back(card);
      continue;
    }
    card->hide();
    card->unbind();
    spare_.push_back(card);
  }
  bool changed = kept.size() != cards_.size();
  bool remeasured = false;
  auto next = kept.begin();
  for (std::size_t i = 0; i < count; ++i) {
    if (!wanted[i]) continue;
    PageCardWidget* card = nullptr;
    if (next != kept.end() && static_cast<std::size_t>((*next)->view().index) == i) {
      card = *next++;
    } else if (!spare_.empty()) {
      card = spare_.back();
      spare_.pop_back();
      changed = true;
    } else {
      card = new PageCardWidget(*this, list_);
      changed = true;
    }
    const PageCardView& view = view_.cards[i];
    const bool rebound = !card->shows(view, stripSize_);
    if (rebound) card->setView(view, stripSize_);
    card->setHover(hoverPage_ == view.index ? hoverKind_ : CardHover::none);
    card->strip()->setDragged(draggedPhotos_);
    card->setGeometry(0, cardTops_[i], listWidth_, cardHeights_[i]);
    if (card->isHidden()) card->show();
    shown.push_back(card);
    // A header shown taller or shorter than measured (a font changed) corrects every place.
    int& header = headerHeight_[view.status ? 1 : 0];
    if (rebound && card->headerHeight() != header) {
      header = card->headerHeight();
      remeasured = true;
    }
  }
  cards_ = std::move(shown);
  if (changed) kit::accessibleItemsChanged(list_);
  if (remeasured) layoutCards();
}

void PagesPanel::watchScroller() {
  QAbstractScrollArea* area = nullptr;
  for (QWidget* up = list_->parentWidget(); up && !area; up = up->parentWidget()) {
    area = qobject_cast<QAbstractScrollArea*>(up);
  }
  if (area == scroller_) return;
  if (scroller_) scroller_->viewport()->removeEventFilter(this);
  disconnect(scrolled_);
  scroller_ = area;
  if (!area) return;
  area->viewport()->installEventFilter(this);
  scrolled_ = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &PagesPanel::showCardsInSight);
}

bool PagesPanel::eventFilter(QObject* watched, QEvent* event) {
  if (scroller_ && watched == scroller_->viewport() && event->type() == QEvent::Resize) {
    QTimer::singleShot(0, this, &PagesPanel::showCardsInSight);
  }
  // Tab moves between the cards come through moveFocusAcrossCards; one that arrives on a card
  // from elsewhere lands wherever the pool's widgets sit in the focus chain, so it is taken on
  // to the first card in sight (the last for Shift+Tab).
  if (event->type() == QEvent::FocusIn && !movingFocus_) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
      // After the focus change is through, and only if nothing moved the focus on since.
      QMetaObject::invokeMethod(
          this,
          [this, reason, arrived = QPointer<QObject>(watched)] {
            if (arrived && QApplication::focusWidget() == arrived) enterCards(reason);
          },
          Qt::QueuedConnection);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PagesPanel::focusCardControl(QWidget* control, Qt::FocusReason reason) {
  movingFocus_ = true;
  control->setFocus(reason);
  movingFocus_ = false;
}

void PagesPanel::enterCards(Qt::FocusReason reason) {
  if (!list_->isAncestorOf(QApplication::focusWidget())) return;
  const QRect sight = inSight(list_);
  std::vector<QWidget*> stops;
  for (const PageCardWidget* card : cards_) {
    if (!card->geometry().intersects(sight)) continue;
    const std::vector<QWidget*> own = card->focusables();
    stops.insert(stops.end(), own.begin(), own.end());
  }
  if (stops.empty()) return;
  QWidget* to = reason == Qt::TabFocusReason ? stops.front() : stops.back();
  if (to != QApplication::focusWidget()) focusCardControl(to, reason);
}

pages_detail::PageCardWidget* PagesPanel::bringIntoSight(std::int64_t page) {
  if (page < 0 || static_cast<std::size_t>(page) >= cardTops_.size()) return nullptr;
  auto* area = qobject_cast<QScrollArea*>(scroller_.data());
  const auto at = static_cast<std::size_t>(page);
  if (area && area->widget()) {
    const QPoint top = list_->mapTo(area->widget(), QPoint(0, cardTops_[at]));
    const int half = cardHeights_[at] / 2;
    area->ensureVisible(top.x(), top.y() + half, 0, half + 1);
  }
  showCardsInSight();
  return cardWidget(page);
}

bool PagesPanel::moveFocusAcrossCards(bool next) {
  QWidget* focus = QApplication::focusWidget();
  const auto holder = std::find_if(cards_.begin(), cards_.end(), [focus](const PageCardWidget* card) {
    return focus && card->isAncestorOf(focus);
  });
  if (holder == cards_.end()) return false;
  const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
  const std::vector<QWidget*> own = (*holder)->focusables();
  const auto at = std::find(own.begin(), own.end(), focus);
  if (at == own.end()) return false;
  if (next ? at + 1 != own.end() : at != own.begin()) {
    focusCardControl(next ? *(at + 1) : *(at - 1), reason);
    return true;
  }
  const std::int64_t step = next ? 1 : -1;
  const auto count = static_cast<std::int64_t>(view_.cards.size());
  for (std::int64_t page = (*holder)->view().index + step; page >= 0 && page < count; page += step) {
    const PageCardView& card = view_.cards[static_cast<std::size_t>(page)];
    if (!card.canToggleStrip && !card.enabled) continue;
    PageCardWidget* to = bringIntoSight(page);
    if (!to) return false;
    const std::vector<QWidget*> theirs = to->focusables();
    if (theirs.empty()) continue;
    focusCardControl(next ? theirs.front() : theirs.back(), reason);
    return true;
  }
  // Past the last card (or before the first) the focus leaves the list for what follows it.
  QWidget* to = next ? list_->nextInFocusChain() : list_->previousInFocusChain();
  while (to && to != list_) {
    const bool ours = list_->isAncestorOf(to);
    if (!ours && to->isVisible() && to->isEnabled() && (to->focusPolicy() & Qt::TabFocus)) {
      to->setFocus(reason);
      return true;
    }
    to = next ? to->nextInFocusChain() : to->previousInFocusChain();
  }
  return false;
}

QRect PagesPanel::listViewport() const {
  const QWidget* shown = wide_ ? scroll_->viewport() : list_;
  return {shown->mapTo(this, QPoint(0, 0)), shown->size()};
}

}  // namespace sorvia::ui
