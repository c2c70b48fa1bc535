// What a screen reader is told of the pages panel: each row and card header is one button, a
// strip's photos are a list's items, and the cards out of sight are the page list's items.

#include <algorithm>

#include <QToolButton>

#include "ui/gallery/pages_panel_parts.h"

namespace sorvia::ui::pages_detail {

using namespace pages;

namespace {

// A card as one button: the page's title, its count and status; open, or its menu.
kit::AccessibleItem cardAccessible(const PageCardView& card, const QString& countText) {
  // Shared by the card widgets and by the items for cards out of sight, so a page sounds the same
  // whether or not it has a widget. The status is added only when the card has one.
  QStringList about{countText};
  if (card.status) about << qs(*card.status);
  using Action = QAccessibleActionInterface;
  kit::AccessibleItem header = kit::accessibleRole(QAccessible::Button);
  header.name = qs(card.title);
  header.description = about.join(QStringLiteral(", "));
  header.checkable = true;
  header.checked = card.openInGallery;
  header.actions = {Action::pressAction(), Action::showMenuAction()};
  return header;
}

}  // namespace

// The title is captured by value, while the count and highlight are read when the description is
// built, so setView needs no extra step to keep them current.
void PanelRow::makeAccessible(const QString& title) {
  kit::setAccessibleControl(
      press_,
      [this, title] {
        kit::AccessibleItem row = kit::accessibleRole(QAccessible::Button);
        row.name = title;
        row.description = count_->text();
        row.checkable = true;
        row.checked = highlighted_;
        row.actions = {QAccessibleActionInterface::pressAction()};
        return row;
      },
      [this](const QString&) {
        // There is no mouse event behind a screen reader's press, so the handler gets null and
        // must not read it unchecked.
        if (press_->onRelease) press_->onRelease(nullptr);
      });
}

void PageCardWidget::makeAccessible() {
  // The count is taken from the label rather than from view_.countText, so a card hovered by a
  // drag it has no room for is described with the full text it shows.
  kit::setAccessibleControl(press_, [this] { return cardAccessible(view_, count_->text()); },
                            [this](const QString& action) {
                              if (action == QAccessibleActionInterface::showMenuAction()) return menu_->click();
                              panel_.openPage(view_.index);
                            });
}

// A strip's photos.

int StripWidget::accessibleItemCount() const { return static_cast<int>(photos_.size()); }

QString StripWidget::accessibleItemKey(int index) const { return qs(photos_.at(static_cast<std::size_t>(index))); }

// Inverse of accessibleItemKey; -1 when the photo is no longer in the strip.
int StripWidget::accessibleItemIndex(const QString& key) const {
  const auto found = std::find(photos_.begin(), photos_.end(), key.toStdString());
  return found == photos_.end() ? -1 : static_cast<int>(found - photos_.begin());
}

kit::AccessibleItem StripWidget::accessibleItem(int index) const {
  const auto i = static_cast<std::size_t>(index);
  using Action = QAccessibleActionInterface;
  kit::AccessibleItem item;
  item.name = qs(panel_.editor_.state().name(photos_.at(i)));
  // In a closed strip the rectangle moves with the scroll offset and can lie outside the widget
  // for a photo scrolled out of view.
  item.rect = tileRect(i).toAlignedRect();
  item.selectable = true;
  item.selected = i < marked_.size() && marked_[i];
  // A press as a click does (the photo chosen and shown in the gallery), a toggle as a Ctrl+click.
  item.actions = {Action::pressAction(), Action::toggleAction()};
  return item;
}

void StripWidget::doAccessibleItemAction(int index, const QString& action) {
  const bool toggle = action == QAccessibleActionInterface::toggleAction();
  panel_.stripPressed(page, photos_.at(static_cast<std::size_t>(index)), toggle ? Qt::ControlModifier : Qt::NoModifier);
}

// The cards out of sight.

int CardList::accessibleItemCount() const {
  // Relies on each widget in cards_ standing for a card of view_: with 40 cards and 6 widgets
  // there are 34 items. The subtraction is unsigned, so cards_ must not be the longer.
  return static_cast<int>(panel_.view_.cards.size() - panel_.cards_.size());
}

QString CardList::accessibleItemKey(int index) const { return QStringLiteral("page-%1").arg(pageOf(index)); }

// Turns a page key into an item number by leaving out the widgets before it. With pages 3, 4 and 5
// as widgets, page 7 is item 4 and page 4 gives -1. A key with anything but a number after the
// prefix also gives -1.
int CardList::accessibleItemIndex(const QString& key) const {
  bool number = false;
  const std::int64_t page = key.startsWith(QStringLiteral("page-")) ? key.mid(5).toLongLong(&number) : -1;
  if (!number || page < 0 || static_cast<std::size_t>(page) >= panel_.view_.cards.size()) return -1;
  std::int64_t before = 0;
  for (const PageCardWidget* card : panel_.cards_) {
    if (card->view().index == page) return -1;
    if (card->view().index < page) ++before;
  }
  return static_cast<int>(page - before);
}

kit::AccessibleItem CardList::accessibleItem(int index) const {
  const auto page = static_cast<std::size_t>(pageOf(index));
  const PageCardView& card = panel_.view_.cards.at(page);
  kit::AccessibleItem item = cardAccessible(card, qs(card.countText));
  // The item keeps its default rectangle when the layout has no place for this page yet.
  if (page < panel_.cardTops_.size()) item.rect = QRect(0, panel_.cardTops_[page], width(), panel_.cardHeights_[page]);
  return item;
}

// The page is worked out first, because bringing a card into sight changes which cards are items
// and so what index means. A menu needs a real button to open from, hence the scroll.
void CardList::doAccessibleItemAction(int index, const QString& action) {
  const std::int64_t page = pageOf(index);
  if (action != QAccessibleActionInterface::showMenuAction()) return panel_.openPage(page);
  if (PageCardWidget* card = panel_.bringIntoSight(page)) card->menu()->click();
}

// Inverse of the count in accessibleItemIndex: each widget at or before the running page pushes it
// on by one. With widgets 3, 4 and 5, item 4 steps through 5 and 6 to page 7. This holds only
// while cards_ is in ascending page order.
std::int64_t CardList::pageOf(int index) const {
  std::int64_t page = index;
  for (const PageCardWidget* card : panel_.cards_) {
    if (card->view().index <= page) ++page;
  }
  return page;
}

}  // namespace sorvia::ui::pages_detail

namespace sorvia::ui {

using pages::PageCardView;

namespace {

QString cardKey(std::size_t page) { return QStringLiteral("page-%1").arg(page); }

}  // namespace

void PagesPanel::tellReadersOfGoing(std::size_t count) {
  // Going from 10 cards to 7 reports pages 7, 8 and 9; a list that grows reports nothing here.
  for (std::size_t page = count; page < view_.cards.size(); ++page) {
    kit::accessibleItemEvent(list_, list_->accessibleItemIndex(cardKey(page)), QAccessible::ObjectDestroyed);
  }
}

void PagesPanel::tellReadersOfChanges(const std::vector<PageCardView>& before,
                                      const std::vector<std::int64_t>& shownBefore) {
  // Cards are matched by position, not identity: removing a page from the middle shows up as
  // changes to the cards after it.
  for (std::size_t page = 0; page < view_.cards.size(); ++page) {
    const int item = list_->accessibleItemIndex(cardKey(page));
    // A card in sight is a widget of its own, and one that was tells nothing to compare with:
    // the list's reorder covers it.
    if (item < 0) continue;
    if (page >= before.size()) {
      kit::accessibleItemEvent(list_, item, QAccessible::ObjectCreated);
      continue;
    }
    if (std::find(shownBefore.begin(), shownBefore.end(), static_cast<std::int64_t>(page)) != shownBefore.end()) continue;
    const PageCardView& was = before[page];
    const PageCardView& now = view_.cards[page];
    if (was.title != now.title) kit::accessibleItemEvent(list_, item, QAccessible::NameChanged);
    if (was.countText != now.countText || was.status != now.status) {
      kit::accessibleItemEvent(list_, item, QAccessible::DescriptionChanged);
    }
    if (was.openInGallery != now.openInGallery) kit::accessibleItemCheckedChanged(list_, item);
  }
  if (before.size() != view_.cards.size()) kit::accessibleItemsChanged(list_);
}

}  // namespace sorvia::ui
