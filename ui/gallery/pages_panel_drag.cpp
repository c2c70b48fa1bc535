// Drags from and onto the pages panel: strip photos and card headers start them, the rows,
// the cards and the list's edges take them, and a card being reordered is drawn lifted.

#include <algorithm>

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include "ui/gallery/gallery_paint.h"
#include "ui/gallery/pages_panel_parts.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/image_cache.h"
#include "ui/projects/page_parts.h"

namespace sorvia::ui {

using namespace pages;
using pages_detail::CardHover;
using pages_detail::PageCardWidget;
using pages_detail::qs;

namespace pages_detail {

// The picture is grabbed once, so later changes to the card don't show in it. The parent is the
// panel and not the list, which leaves room for the grown card and its shadow to reach past the
// list's sides.
LiftedCard::LiftedCard(PageCardWidget* card, PagesPanel& panel)
    : QWidget(&panel), card_(card), panel_(panel), picture_(card->grab()) {
  setObjectName(QStringLiteral("page-lifted"));
  // The grown card's shape in soft black, drawn below it.
  const QSize room = card->size() + QSize(2 * kRoom, 2 * kRoom);
  QImage shape(room, QImage::Format_ARGB32_Premultiplied);
  shape.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is blurred.
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 70));
    const QRectF at(kRoom, kRoom, card->width(), card->height());
    QRectF grown(0, 0, at.width() * (1 + kGrowth), at.height() * (1 + kGrowth));
    grown.moveCenter(at.center());
    painter.drawRoundedRect(grown, kItemRadius, kItemRadius);
  }
  shadow_ = kit::gaussianBlur(shape, 5);
  // The overlay lies over the real card and must not take the pointer from the widgets below it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* lift = new QVariantAnimation(this);
  lift->setStartValue(0.0);
  lift->setEndValue(1.0);
  lift->setEasingCurve(QEasingCurve::OutCubic);
  lift->setDuration(kit::scaledMs(kLift));
  connect(lift, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    progress_ = value.toDouble();
    update();
  });
  place();
  show();
  raise();
  // When the scaled duration is zero the card goes straight to its final state; show() has already
  // asked for a first paint, which will use it.
  if (lift->duration() == 0) {
    progress_ = 1;
    delete lift;
  } else {
    lift->start(QAbstractAnimation::DeleteWhenStopped);
  }
}

// Follows the real card's current position, so it has to run again whenever the card moves in the
// panel. Once the card is gone the last geometry stays.
void LiftedCard::place() {
  if (!card_) return;
  const QRect card(card_->mapTo(&panel_, QPoint(0, 0)), card_->size());
  setGeometry(card.adjusted(-kRoom, -kRoom, kRoom, kRoom));
  update();
}

void LiftedCard::paintEvent(QPaintEvent*) {
  if (!card_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Nothing outside the list shows, above or below it.
  const QRect list = panel_.listViewport().translated(-pos());
  // The clip limits only top and bottom; sideways it spans the whole overlay, so the grown edges
  // remain visible.
  painter.setClipRect(QRect(0, list.top(), width(), list.height()));
  const QRectF card(kRoom, kRoom, card_->width(), card_->height());
  QRectF grown(0, 0, card.width() * scale(), card.height() * scale());
  grown.moveCenter(card.center());
  painter.save();
  painter.setOpacity(progress_);
  // The shadow sinks as it fades in: halfway through the lift it is 2 pixels down at half opacity,
  // and at the end 4 pixels down at full opacity.
  painter.drawImage(QPointF(0, 4 * progress_), shadow_);
  painter.restore();
  QPainterPath outline;
  const double radius = kItemRadius * scale();
  outline.addRoundedRect(grown, radius, radius);
  // Intersecting keeps the list clip set above; the default, replacing it, would let the card show
  // outside the list.
  painter.setClipPath(outline, Qt::IntersectClip);
  // The source rectangle is in the pixmap's own pixels: at a device ratio of 2, a card 200 wide
  // has a picture 400 wide, and all of it is scaled into the grown shape.
  painter.drawPixmap(grown, picture_, QRectF(QPointF(0, 0), QSizeF(picture_.size())));
}

}  // namespace pages_detail

// Takes a position in panel coordinates. The scroll edges are tested first, so they win over the
// cards beneath them, but only during a drag beside the gallery when there is something to scroll.
// For an edge, the page field holds the scroll direction, -1 or 1.
std::optional<PagesPanel::Target> PagesPanel::targetAt(QPoint pos) const {
  const QRect viewport = listViewport();
  if (wide_ && editor_.state().dragging && scroll_->verticalScrollBar()->maximum() > 0) {
    if (viewport.contains(pos)) {
      if (pos.y() < viewport.top() + kEdgeZone) return Target{DropTarget::edge, -1};
      // QRect::bottom() is the last row inside: for a top of 100 and a height of 400 it is 499, so
      // adding 1 makes this zone as tall as the upper one.
      if (pos.y() >= viewport.bottom() + 1 - kEdgeZone) return Target{DropTarget::edge, 1};
    }
  }
  if (allRow_->isVisible() && allRow_->geometry().contains(pos)) return Target{DropTarget::allPhotos, 0};
  if (binRow_->isVisible() && binRow_->geometry().contains(pos)) return Target{DropTarget::bin, 0};
  if (!list_->isVisible() || !viewport.contains(pos)) return std::nullopt;
  const QPoint at = list_->mapFrom(this, pos);
  if (at.x() < 0 || at.x() >= list_->width()) return std::nullopt;
  // Finds the first card starting below the point; the one before it is the candidate. With tops
  // 0, 100 and 220, y = 99 gives page 0 and y = 100 gives page 1. An empty list ends at the next
  // check.
  const auto below = std::upper_bound(cardTops_.begin(), cardTops_.end(), at.y());
  if (below == cardTops_.begin()) return std::nullopt;
  const auto page = static_cast<std::size_t>(below - cardTops_.begin() - 1);
  if (at.y() >= cardTops_[page] + cardHeights_[page]) return std::nullopt;  // the gap between cards
  return Target{DropTarget::page, static_cast<std::int64_t>(page)};
}

// Without a drag or a report this clears every mark. A page that neither accepts the drag nor
// refuses it as full stays unmarked.
void PagesPanel::markHover(const std::optional<Target>& target, const EditorDragPayload* drag) {
  const FinishEditorState& state = editor_.state();
  const DraftReport* report = editor_.state().report();
  const auto on = [&](DropTarget kind, std::int64_t page) {
    return drag && report && target && target->target == kind && target->page == page &&
           accepts(state, *report, kind, page, *drag);
  };
  allRow_->setHover(on(DropTarget::allPhotos, 0));
  binRow_->setHover(on(DropTarget::bin, 0));
  hoverPage_.reset();
  hoverKind_ = CardHover::none;
  if (drag && report && target && target->target == DropTarget::page) {
    const std::int64_t page = target->page;
    if (on(DropTarget::page, page)) {
      hoverKind_ = CardHover::accepted;
    } else if (refusedAsFull(state, *report, page, *drag)) {
      hoverKind_ = CardHover::full;
    }
    // Kept in members as well as on the widgets, because showCardsInSight applies the mark again
    // to cards bound while the list scrolls.
    if (hoverKind_ != CardHover::none) hoverPage_ = page;
  }
  for (PageCardWidget* card : cards_) card->setHover(hoverPage_ == card->view().index ? hoverKind_ : CardHover::none);
}

// Remembers the place for dropAt and tells whether it takes the drag. An edge counts as taking it
// and starts the scrolling; any other place stops it.
bool PagesPanel::dragHover(QPoint pos, const EditorDragPayload& drag) {
  const std::optional<Target> target = targetAt(pos);
  hovered_ = target;
  markHover(target, &drag);
  if (target && target->target == DropTarget::edge) {
    setAutoScroll(static_cast<double>(target->page));
    return true;
  }
  setAutoScroll(0);
  const DraftReport* report = editor_.state().report();
  return target && report && accepts(editor_.state(), *report, target->target, target->page, drag);
}

void PagesPanel::editorDragLeave() {
  // The place is kept: a release leaves before it drops.
  markHover(std::nullopt, nullptr);
  setAutoScroll(0);
}

// Unlike editorDragLeave, this also forgets the remembered place, so a later drop can't land on
// it.
void PagesPanel::dragLeave() {
  hovered_.reset();
  editorDragLeave();
}

bool PagesPanel::dropAt(QPoint pos, const EditorDragPayload& drag) {
  // Copied before dragLeave clears it. The last hovered place wins over the release position,
  // which is looked up only when no place was remembered.
  const std::optional<Target> target = hovered_ ? hovered_ : targetAt(pos);
  dragLeave();
  if (!target) return false;
  const DraftReport* report = editor_.state().report();
  if (!report) return false;
  return editor_.update([&](FinishEditorState& state) { return drop(state, *report, target->target, target->page, drag); });
}

void PagesPanel::cancelDrag() {
  if (session_) session_->cancel();
}

void PagesPanel::dragEnded() {
  setAutoScroll(0);
  // A photo drag lifts no card, and deleting a null pointer does nothing, so both kinds of drag
  // end here.
  delete lifted_.data();
  pinned_.reset();
  draggedPhotos_.clear();
  for (PageCardWidget* card : cards_) card->strip()->setDragged({});
  // Runs after the pin is cleared, so a source card that has scrolled out of sight can go back to
  // the pool.
  showCardsInSight();
}

QPixmap PagesPanel::photosGhost(const PhotoIds& photos) const {
  // The strips' own pictures: the ones in sight are decoded already.
  std::vector<QImage> firstTwo;
  for (std::size_t i = 0; i < std::min<std::size_t>(photos.size(), 2); ++i) {
    const QString path = thumbPath(photos[i]);
    // A photo without a path still adds an empty image, so the list keeps one entry for each of
    // the first two photos.
    firstTwo.push_back(path.isEmpty() ? QImage() : pages_detail::stripCache().cached(path, kThumbDecodeWidth));
  }
  return photoGhost(firstTwo, static_cast<int>(photos.size()), themeOf(this));
}

// With a page given, a card is being reordered and pressedPhoto isn't used. Without one, source
// must be a StripWidget, because the cast below doesn't check it.
void PagesPanel::beginDrag(QWidget* source, std::optional<std::int64_t> page, const std::string& pressedPhoto,
                           QPoint globalPos) {
  if (!session_ || session_->active() || !editor_.state().draft()) return;  // one drag at a time
  if (page) {
    const QPixmap ghost = pageGhost(qs(editor_.state().draft()->titleOf(*page)), themeOf(this));
    // Pinned before the session starts, so scrolling can't recycle the card the drag came from; a
    // session that fails to start undoes it.
    pinned_ = page;
    if (!session_->start(DragPage{*page}, source, ghost, kPageGhostOffset, globalPos)) {
      pinned_.reset();
      return;
    }
    delete lifted_.data();
    // The lift is made only once the session has started, and only if the page has a widget to
    // grab.
    if (PageCardWidget* card = cardWidget(*page)) lifted_ = new pages_detail::LiftedCard(card, *this);
    return;
  }
  const std::optional<std::int64_t> from = static_cast<pages_detail::StripWidget*>(source)->page;
  // The strip the drag starts from keeps its widget, which holds the pointer, till it ends.
  pinned_ = from;
  PhotoIds photos;
  editor_.update([&](FinishEditorState& state) {
    // The carried photos are worked out before prepareStripDrag gets the state, within the same
    // update.
    photos = stripDragPhotos(state, pressedPhoto);
    prepareStripDrag(state, pressedPhoto);
  });
  const QPixmap ghost = photosGhost(photos);
  // Copied first, because the next call moves photos into the payload.
  const PhotoIdSet carried(photos.begin(), photos.end());
  if (!session_->start(DragPhotos{std::move(photos), from}, source, ghost, kPhotoGhostOffset, globalPos)) {
    pinned_.reset();
    return;
  }
  // Stored so that strips bound later in the drag are marked too; the loop below marks only the
  // current ones.
  draggedPhotos_ = carried;
  for (PageCardWidget* card : cards_) card->strip()->setDragged(carried);
}

void PagesPanel::moveDrag(QPoint globalPos) {
  if (session_) session_->move(globalPos);
}

void PagesPanel::releaseDrag(QPoint globalPos) {
  if (session_) session_->release(globalPos);
}

void PagesPanel::setAutoScroll(double speed) {
  // Stored before the timer is checked, so a running timer picks up a new direction on its next
  // tick without a restart.
  autoScrollSpeed_ = speed;
  if (speed == 0) {
    autoScrollTimer_->stop();
    return;
  }
  if (autoScrollTimer_->isActive()) return;
  autoScrollTimer_->start(std::chrono::milliseconds(kAutoScrollTickMs), [this] {
    QScrollBar* bar = scroll_->verticalScrollBar();
    // Moving the bar also brings showCardsInSight into play through its valueChanged signal, so
    // cards appear as the list scrolls under the drag.
    bar->setValue(static_cast<int>(autoScrollStep(bar->value(), autoScrollSpeed_, bar->maximum())));
  }, true);
}

QWidget* PagesPanel::liftedCard() const { return lifted_; }

double PagesPanel::liftedScale() const { return lifted_ ? lifted_->scale() : 1.0; }

}  // namespace sorvia::ui
