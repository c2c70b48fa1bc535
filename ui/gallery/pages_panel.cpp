/*
 * Shows the pages beside the gallery as a column: the two fixed rows, a scrolling list of page
 * cards, and two notes that come and go. Clicks do not touch the widgets; they edit the editor's
 * state through update, and the controller's changed signal brings refresh, which derives a new
 * PanelView and hands it to the rows, notes and cards. Card widgets exist only for the cards in
 * sight, so code that walks cards_ does not see every page. The panel also registers as a drop
 * target of the editor's drag session.
 */
#include "ui/gallery/pages_panel.h"

#include <algorithm>

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/gallery/pages_panel_parts.h"
#include "ui/kit/accessible_items.h"
#include "ui/projects/page_parts.h"

// Kept outside the namespace because Q_INIT_RESOURCE declares a global function and does not work
// inside one. The constructor calls it before it makes any row or card.
static void initPanelIcons() { Q_INIT_RESOURCE(pages_panel_icons); }

namespace sorvia::ui {

using namespace pages;
using pages_detail::CardList;
using pages_detail::kItemGap;
using pages_detail::kPadding;
using pages_detail::PageCardWidget;
using pages_detail::PanelRow;
using pages_detail::qs;
using pages_detail::setTone;

namespace {

KeyModifiers modifiersOf(Qt::KeyboardModifiers modifiers) {
  // Control and Meta count as the same key, so on macOS, where Qt reports Command as Control and
  // Control as Meta, either one works.
  return {modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier),
          modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::AltModifier)};
}

}  // namespace

PagesPanel::PagesPanel(FinishEditorController& editor, QWidget* screen, QWidget* parent)
    : QWidget(parent), editor_(editor), screen_(screen ? screen : this) {
  initPanelIcons();
  setObjectName(QStringLiteral("pages-panel"));
  const Theme& theme = themeOf(this);
  auto* column = new QVBoxLayout(this);
  column_ = column;
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(kItemGap);
  allRow_ = new PanelRow(*this, QStringLiteral("page-all"), QStringLiteral("photo_library_outlined"),
                         liveColour(&ColorScheme::primary), QStringLiteral("All photos"), QStringLiteral("all-count"));
  allRow_->press()->onRelease = [this](QMouseEvent*) {
    editor_.update([](FinishEditorState& state) { state.goTop(); });
  };
  column->addWidget(allRow_);
  binRow_ = new PanelRow(*this, QStringLiteral("page-bin"), QStringLiteral("delete_outline"),
                         liveColour(&ColorScheme::onSurfaceVariant), QStringLiteral("Rejected"), QStringLiteral("bin-count"));
  binRow_->press()->onRelease = [this](QMouseEvent*) {
    editor_.update([](FinishEditorState& state) { state.setBin(true); });
  };
  column->addWidget(binRow_);
  empty_ = styledLabel(qs(std::string(kNoPagesText)), theme.text.bodyMedium, this);
  empty_->setObjectName(QStringLiteral("pages-empty"));
  empty_->setTextFormat(Qt::PlainText);
  empty_->setWordWrap(true);
  // 16 px above and below, the column's gap included.
  empty_->setStyleSheet(QStringLiteral("QLabel#pages-empty { margin: 0px; padding: %1px 0px; }").arg(kPadding - kItemGap));
  column->addWidget(empty_);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("pages-list"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_ = new CardList(*this);
  list_->setObjectName(QStringLiteral("pages-list-content"));
  list_->setAttribute(Qt::WA_StyledBackground);
  list_->setStyleSheet(QStringLiteral("#pages-list-content { background: transparent; }"));
  scroll_->setWidget(list_);
  // A card that is never shown, to measure the header on.
  sample_ = new PageCardWidget(*this, list_);
  sample_->hide();
  measureHeaders();
  // The scroll area, its viewport and the content all stay transparent, so that the rounded card
  // drawn in paintEvent shows through behind the list.
  scroll_->setStyleSheet(QStringLiteral("QScrollArea#pages-list, QScrollArea#pages-list > QWidget > QWidget "
                                        "{ background: transparent; }"));
  scroll_->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (lifted_) lifted_->place();
  });

  // Together with the column's own gap this leaves 8 px above the note.
  column->addSpacing(8 - kItemGap);
  outputNote_ = styledLabel(qs(std::string(kOutputMissingText)), theme.text.bodySmall, this);
  outputNote_->setObjectName(QStringLiteral("output-missing-note"));
  outputNote_->setTextFormat(Qt::PlainText);
  outputNote_->setWordWrap(true);
  setTone(outputNote_, true);
  column->addWidget(outputNote_);

  session_ = &EditorDragSession::of(editor_);
  // The session holds a plain registration, which the destructor takes back while the session
  // still exists.
  session_->addTarget(this, this);
  connect(session_, &EditorDragSession::ended, this, &PagesPanel::dragEnded);

  autoScrollTimer_ = editor_.clock().makeTimer();
  connect(&editor_, &FinishEditorController::changed, this, &PagesPanel::refresh);
  // Last, because refresh writes to the rows, the notes and the list, which must all exist by now.
  refresh();
}

PagesPanel::~PagesPanel() {
  if (session_) session_->removeTarget(this);
  autoScrollTimer_.reset();
}

void PagesPanel::setWide(bool wide) {
  if (wide_ == wide) return;
  wide_ = wide;
  setAutoScroll(0);
  placeCards();
}

// Refresh keeps the hidden row's count up to date, so it is right as soon as the row is shown
// again.
void PagesPanel::setBinRowShown(bool shown) {
  binRowShown_ = shown;
  binRow_->setVisible(shown);
}

// Runs on every change of the editor. The order matters: the old cards are recorded before view_
// is replaced, and heights are laid out before widgets are placed. Without a report the view is an
// empty PanelView, so the list has no cards.
void PagesPanel::refresh() {
  if (editor_.disposed()) return;
  const FinishEditorState& state = editor_.state();
  const DraftReport* report = editor_.state().report();
  PanelView next = report ? panelView(state, *report) : PanelView{};
  // What a screen reader was told of the cards, to tell it what changed.
  const bool followed = kit::accessibleItemsFollowed(list_);
  std::vector<PageCardView> before;
  std::vector<std::int64_t> shownBefore;
  if (followed) {
    // Must come while view_ still holds the old cards; the copies taken next are what
    // tellReadersOfChanges compares with once the new cards are in place.
    tellReadersOfGoing(next.cards.size());
    before = view_.cards;
    for (const PageCardWidget* card : cards_) shownBefore.push_back(card->view().index);
  }
  view_ = std::move(next);
  stripSize_ = FinishEditorState::stripSize;
  allRow_->setView(QStringLiteral("%1 not on a page").arg(view_.notOnPage), view_.allPhotosHighlighted);
  binRow_->setView(QStringLiteral("%1 rejected").arg(view_.binCount), view_.binHighlighted);
  empty_->setVisible(view_.noPages);
  outputNote_->setVisible(view_.outputMissing);

  const std::size_t count = view_.cards.size();
  // Every card's height for the list's places; the widgets only for the cards in sight.
  layoutCards();
  placeCards();
  if (followed) tellReadersOfChanges(before, shownBefore);
  for (PageCardWidget* card : cards_) card->strip()->refreshHover();

  // A page that shrank below the toggle's minimum closes its strip after this frame.
  const bool stale = std::any_of(state.stripPages.begin(), state.stripPages.end(), [&](std::int64_t page) {
    return page < 0 || static_cast<std::size_t>(page) >= count ||
           view_.cards[static_cast<std::size_t>(page)].photos.size() < kOpenStripMinimum;
  });
  if (stale && !pruneQueued_) {
    // Refreshes that come before the timer fires share one pruning. It waits for the event loop
    // because refresh itself runs inside the changed signal, and an update here would start
    // another round within it.
    pruneQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      pruneQueued_ = false;
      if (editor_.disposed()) return;
      // Stopping when nothing was pruned keeps refresh and this timer from setting each other off
      // without end.
      if (!pruneStrips(editor_.state())) return;
      // The edit is empty since pruneStrips has already changed the state; the update only passes
      // the change on.
      editor_.update([](FinishEditorState&) {});
    });
  }
}

// An empty path means that no thumbnail is known for the photo yet.
QString PagesPanel::thumbPath(const std::string& photo) const {
  const auto& thumbs = editor_.state().thumbs;
  const auto found = thumbs.find(photo);
  return found == thumbs.end() ? QString() : QString::fromStdString(found->second);
}

void PagesPanel::openPage(std::int64_t page) {
  editor_.update([page](FinishEditorState& state) { state.openFolder(page); });
}

void PagesPanel::toggleStrip(std::int64_t page) {
  // The qualifier is needed: inside the class the plain name finds this method, not the free
  // function.
  editor_.update([page](FinishEditorState& state) { pages::toggleStrip(state, page); });
}

void PagesPanel::stripPressed(std::int64_t page, const std::string& photo, Qt::KeyboardModifiers modifiers) {
  emit galleryFocusRequested();
  const KeyModifiers keys = modifiersOf(modifiers);
  const StripClick click =
      editor_.update([&](FinishEditorState& state) { return clickStripPhoto(state, page, photo, keys); });
  if (!click.ensureVisible) return;
  const qint64 index = *click.ensureVisible;
  QPointer<PagesPanel> self(this);
  // The scroll request goes out only after this press has been dealt with. It is dropped if the
  // panel has been destroyed or hidden by then, and the index is copied because click is gone when
  // the timer fires.
  QTimer::singleShot(0, this, [self, index] {
    if (self && self->isVisible()) emit self->ensureVisibleRequested(index);
  });
}

int PagesPanel::pageListOffset() const { return scroll_->verticalScrollBar()->value(); }

// Only open strips have keys here. On page 2 a tile of photo abc gives "page-2-photo-abc", the
// space between tiles gives "page-2-thumbs", and a point off the strips gives an empty key.
QString PagesPanel::keyAt(QPoint pos) const {
  for (PageCardWidget* card : cards_) {
    pages_detail::StripWidget* strip = card->strip();
    if (!strip->isVisible()) continue;
    const QPoint local = strip->mapFrom(this, pos);
    if (!strip->rect().contains(local)) continue;
    const QString prefix = QStringLiteral("page-%1-").arg(card->view().index);
    if (const auto at = strip->photoAt(local)) {
      return prefix + QStringLiteral("photo-") + qs(strip->photos()[*at]);
    }
    return prefix + QStringLiteral("thumbs");
  }
  return {};
}

QRect PagesPanel::rectForKey(const QString& key) const {
  for (PageCardWidget* card : cards_) {
    pages_detail::StripWidget* strip = card->strip();
    // The closing dash keeps page 1 from matching the keys of page 12.
    const QString prefix = QStringLiteral("page-%1-").arg(card->view().index);
    if (!key.startsWith(prefix)) continue;
    const QPoint origin = strip->mapTo(this, QPoint(0, 0));
    if (key == prefix + QStringLiteral("thumbs")) return QRect(origin, strip->size());
    // The 6 skips "photo-": in "page-2-photo-abc" the prefix takes 7 characters, and the id starts
    // at 13. An id that is not in the strip gives an empty rectangle.
    const std::string photo = key.mid(prefix.size() + 6).toStdString();
    const auto& photos = strip->photos();
    const auto found = std::find(photos.begin(), photos.end(), photo);
    if (found == photos.end()) return {};
    return strip->tileRect(static_cast<std::size_t>(found - photos.begin())).toAlignedRect().translated(origin);
  }
  return {};
}

void PagesPanel::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(theme.surfaces.line), 1));
  painter.setBrush(QColor(theme.surfaces.cardBackground));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace sorvia::ui
