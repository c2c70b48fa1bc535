/*
 * Builds and paints the summary widgets of a project page: a cover thumbnail, a tall card of fact
 * rows, a strip of chips and a card of tappable tiles. Facts come in as one value and are compared
 * with the stored copy; on a change, sidePanelFacts and summaryChips turn them into lists, and the
 * rows or chips are deleted and built anew from these. The cover, name and subtitle are updated in
 * place instead. Tile widths are worked out by their card from its own width on each resize, and
 * the tiles' size hints then give the heights.
 */
#include "ui/workspace/panels.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include "assets/assets.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/kit/image_cache.h"
#include "ui/projects/page_parts.h"
#include "ui/projects/project_card.h"
#include "ui/workspace/blocks_tone.h"
#include "ui/theme/style_sheet.h"

namespace sorvia::ui {

namespace {

// The bytes are read as UTF-8, so text with a dot or a dash outside ASCII comes through whole.
QString qs(const std::string& text) { return QString::fromStdString(text); }

// A thin line in the middle of a band of the given height.
class Divider : public QWidget {
 public:
  Divider(int height, QWidget* parent) : QWidget(parent) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // In a band of 32 px the line takes row 16, with 16 px above it and 15 below.
    painter.fillRect(QRect(0, height() / 2, width(), 1), QColor(themeOf(this).surfaces.line));
  }
};

// Empties a layout and deletes its widgets at once, not through the event loop, so it must not run
// from a handler of one of those widgets. Nested layouts are emptied first, since deleting a
// layout does not delete the widgets it placed.
void clear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) delete widget;
    if (QLayout* inner = item->layout()) clear(inner);
    // takeAt hands the item over to the caller. For a nested layout the item is that layout
    // itself, so this frees it too; for a widget it is only the wrapper around it.
    delete item;
  }
}

}  // namespace

// Text wrapped onto at most a number of lines, the last one cut with an ellipsis.
class ClampedText : public QWidget {
 public:
  // maxLines must be at least 1: lines() cuts at the line with index maxLines - 1, and with 0 it
  // would never meet that index and cut nothing.
  ClampedText(const TextStyle& style, int maxLines, Qt::Alignment alignment, QWidget* parent)
      : QWidget(parent), maxLines_(maxLines), alignment_(alignment) {
    setFont(style.font());
    if (style.color) setTextTone(this, Tone::muted);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  void setText(const QString& text) {
    text_ = text;
    // Drawn, not a label: assistive technology reads it by this name.
    setAccessibleName(text);
    // The new text may wrap to another number of lines, so the layout has to ask for the height
    // again; a repaint alone would keep the old one.
    updateGeometry();
    update();
  }
  QString text() const { return text_; }
  // The lines drawn at a width.
  QStringList lines(int width) const {
    QStringList out;
    QTextLayout layout(text_, font());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      // The last permitted line takes all the text still left, not just what fits, so that
      // elidedText can tell whether something must be cut. With maxLines_ at 2 the first pass adds
      // a wrapped line; the second finds one line in out, elides the rest and stops. simplified()
      // turns line breaks in that rest into spaces.
      if (out.size() == maxLines_ - 1) {
        out << fontMetrics().elidedText(text_.mid(line.textStart()).simplified(), Qt::ElideRight, width);
        break;
      }
      out << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
  }

  bool hasHeightForWidth() const override { return true; }
  // Counts the same lines that paintEvent draws, so the height asked for is the height used. Empty
  // text still takes one line.
  int heightForWidth(int width) const override {
    return static_cast<int>(std::max<qsizetype>(1, lines(width).size())) * fontMetrics().lineSpacing();
  }
  QSize sizeHint() const override {
    // The width the text needs on a single line, with a pixel to spare; a layout that gives less
    // makes it wrap.
    return {fontMetrics().horizontalAdvance(text_) + 1, fontMetrics().lineSpacing()};
  }
  // A least width of 0 lets a layout squeeze the text, which then wraps and is cut, instead of
  // holding the parent wide.
  QSize minimumSizeHint() const override { return {0, fontMetrics().lineSpacing()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    int y = 0;
    for (const QString& line : lines(width())) {
      painter.drawText(QRect(0, y, width(), fontMetrics().lineSpacing()), int(alignment_ | Qt::AlignVCenter), line);
      y += fontMetrics().lineSpacing();
    }
  }

 private:
  QString text_;
  int maxLines_;
  Qt::Alignment alignment_;
};

// ---- cover -------------------------------------------------------------------------------

SideCover::SideCover(QWidget* parent) : QWidget(parent), image_(new kit::CachedImage(projectThumbnailCache(), this)) {
  setObjectName(QStringLiteral("side-cover"));
  setFixedSize(kSize, kSize);
  // paintEvent asks image_ for its state on each call and keeps no copy, so a repaint is all a new
  // picture needs.
  connect(image_, &kit::CachedImage::changed, this, qOverload<>(&QWidget::update));
}

// Clearing the path leaves image_ alone, which may still hold the former picture, so showsImage
// has to test path_ as well.
void SideCover::setPath(const std::optional<std::string>& path) {
  if (path == path_) return;
  path_ = path;
  if (path) image_->load(qs(*path), kDecodeWidth);
  update();
}

// Also false while a first picture is loading: the path is set but current() is null, and
// paintEvent then draws the tint without the icon.
bool SideCover::showsImage() const { return path_ && !image_->unreadable() && !image_->current().isNull(); }

void SideCover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  painter.setClipPath(shape);
  if (showsImage()) {
    const QImage& image = image_->current();
    // The picture is scaled until it covers the square: 180 × 120 becomes 102 × 68. The left
    // offset is then (68 - 102) / 2 = -17, and the clip path cuts 17 px from either side.
    const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                             scaled.height()),
                      image);
    return;
  }
  const QRgb primary = themeOf(this).scheme.primary;
  painter.fillRect(rect(), faint(QColor(primary), 0.10));
  if (path_) return;  // unreadable: the tint alone
  constexpr int kIcon = 30;
  painter.drawPixmap(QRect((width() - kIcon) / 2, (height() - kIcon) / 2, kIcon, kIcon),
                     kit::renderIcon(assets::kIconFolder, QStringLiteral("photo_library_outlined"), {kIcon, kIcon},
                                     QColor(primary), devicePixelRatioF()));
}

// ---- side panel --------------------------------------------------------------------------

ProjectSidePanel::ProjectSidePanel(const ProjectFacts& facts, QWidget* parent) : QFrame(parent), facts_(facts) {
  setObjectName(QStringLiteral("side-panel"));
  setProperty(kVariantProperty, QStringLiteral("card"));
  const Theme& theme = themeOf(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(0);
  column->addWidget(toneText(QStringLiteral("Project summary"), theme.text.headlineSmall, this));
  column->addSpacing(16);

  auto* identity = new QHBoxLayout;
  identity->setSpacing(16);
  cover_ = new SideCover(this);
  identity->addWidget(cover_, 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  name_ = new ClampedText(theme.text.titleMedium, 2, Qt::AlignLeft, this);
  name_->setObjectName(QStringLiteral("side-name"));
  names->addWidget(name_);
  subtitle_ = new kit::ElidedLabel({}, this);
  subtitle_->setObjectName(QStringLiteral("side-subtitle"));
  subtitle_->setFont(theme.text.bodySmall.font());
  setTextTone(subtitle_, Tone::muted);
  names->addWidget(subtitle_);
  names->addStretch(1);
  identity->addLayout(names, 1);
  column->addLayout(identity);

  column->addWidget(new Divider(32, this));
  // Only this inner layout is emptied when the facts change; the heading, the dividers and the
  // reassurance below it stay.
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  column->addLayout(rows_);
  column->addWidget(new Divider(24, this));

  auto* reassurance = new QHBoxLayout;
  reassurance->setSpacing(12);
  reassurance->addWidget(toneIcon(this, QStringLiteral("shield_outlined"), 22, Tone::muted), 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  words->addWidget(toneText(QStringLiteral("Your originals are never changed."), theme.text.titleSmall, this));
  words->addWidget(toneText(QStringLiteral("We only create compressed previews for the customer app. Your original "
                                            "photos remain untouched."),
                             theme.text.bodySmall, this));
  reassurance->addLayout(words, 1);
  column->addLayout(reassurance);
  // Comes last because fillRows writes to cover_, name_, subtitle_ and rows_, which must exist by
  // then.
  fillRows();
}

void ProjectSidePanel::setFacts(const ProjectFacts& facts) {
  if (facts == facts_ && filled_) return;
  facts_ = facts;
  fillRows();
}

void ProjectSidePanel::fillRows() {
  filled_ = true;
  const Theme& theme = themeOf(this);
  // These three widgets are kept and given new values. setPath ignores an equal path, so a change
  // in a count does not load the cover again.
  cover_->setPath(facts_.coverPath);
  name_->setText(qs(facts_.name));
  subtitle_->setText(qs(facts_.subtitle));
  subtitle_->setVisible(!facts_.subtitle.empty());
  // All the rows go, not just the changed ones, so a pointer to a row or its value widget is dead
  // after this.
  clear(rows_);
  for (const SideFact& fact : sidePanelFacts(facts_)) {
    if (fact.kind != SideFact::Kind::row) {
      const bool note = fact.kind == SideFact::Kind::notIncludedNote;
      QLabel* line = toneText(qs(fact.value), theme.text.bodySmall, this);
      line->setObjectName(qs(fact.key));
      if (note) setTextTone(line, Tone::warning);
      line->setAlignment(note ? Qt::AlignLeft : Qt::AlignRight);
      // 34 is the row icon's 22 plus the spacing of 12, which puts the note under the label of a
      // row. The counts are right-aligned and need no indent.
      line->setContentsMargins(note ? 34 : 0, 0, 0, 8);
      rows_->addWidget(line);
      continue;
    }
    auto* row = new QWidget(this);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 8, 0, 8);
    box->setSpacing(12);
    box->addWidget(toneIcon(row, qs(fact.icon), 22, Tone::muted), 0, Qt::AlignVCenter);
    box->addWidget(toneText(qs(fact.label), theme.text.bodyLarge, row, false), 1);
    auto* value = new ClampedText(theme.text.titleSmall, 2, Qt::AlignRight, row);
    // The key goes on the value widget, not on the row, so a lookup by object name leads straight
    // to the shown text.
    value->setObjectName(qs(fact.key));
    value->setText(qs(fact.value));
    box->addWidget(value, 0, Qt::AlignVCenter);
    if (fact.warningMark) {
      // The spacer is 4 - 12 = -8: it takes back part of the layout's own spacing, so the mark
      // sits closer to the value than the other items sit to each other.
      box->addSpacing(4 - box->spacing());
      QWidget* mark = toneIcon(row, QStringLiteral("warning_amber_rounded"), 18, Tone::warning);
      mark->setObjectName(QStringLiteral("fact-previews-warning"));
      box->addWidget(mark, 0, Qt::AlignVCenter);
    }
    rows_->addWidget(row);
  }
}

// ---- summary strip -----------------------------------------------------------------------

ProjectSummaryStrip::ProjectSummaryStrip(const ProjectFacts& facts, QWidget* parent) : QFrame(parent), facts_(facts) {
  setObjectName(QStringLiteral("summary-strip"));
  setProperty(kVariantProperty, QStringLiteral("card"));
  chips_ = new kit::FlowLayout(this, 16, 8);
  chips_->setContentsMargins(16, 12, 16, 12);
  filled_ = false;
  // facts_ already equals facts from the initialiser list, so it is filled_ being false that lets
  // this first call past the check to build the chips.
  setFacts(facts);
}

void ProjectSummaryStrip::setFacts(const ProjectFacts& facts) {
  if (facts == facts_ && filled_) return;
  facts_ = facts;
  filled_ = true;
  clear(chips_);
  const Theme& theme = themeOf(this);
  for (const SummaryChip& chip : summaryChips(facts_)) {
    auto* box = new QWidget(this);
    // A chip without a key gets no object name and cannot be found by one.
    if (!chip.key.empty()) box->setObjectName(qs(chip.key));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(toneIcon(box, qs(chip.icon), 16, chip.warning ? Tone::warning : Tone::outline), 0, Qt::AlignVCenter);
    row->addWidget(toneText(qs(chip.text), theme.text.bodySmall, box, false), 0, Qt::AlignVCenter);
    chips_->addWidget(box);
  }
}

// ---- other actions -----------------------------------------------------------------------

OtherActionTile::OtherActionTile(OtherAction action, QWidget* parent) : QAbstractButton(parent), action_(std::move(action)) {
  setObjectName(action_.key);
  // paintEvent does not draw this text, the title label shows it; it gives the button its name for
  // assistive technology.
  setText(action_.title);
  setOnTap(action_.onTap);
  // Has Qt repaint the tile as the pointer enters and leaves. paintEvent reads underMouse(), and
  // without a repaint the old colour would stay.
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  // The card sets the width; a button's usual policy would hold the card at that width when
  // the room narrows (a scroll bar coming), and the page would scroll sideways.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  const Theme& theme = themeOf(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  row->setSpacing(16);
  row->addWidget(toneIcon(this, action_.icon, 28, Tone::primary), 0, Qt::AlignVCenter);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  QLabel* title = toneText(action_.title, theme.text.titleMedium, this);
  setTextTone(title, Tone::primary);
  words->addWidget(title);
  words->addWidget(toneText(action_.subtitle, theme.text.bodySmall, this));
  row->addLayout(words, 1);
  row->addWidget(toneIcon(this, QStringLiteral("chevron_right"), 24, Tone::muted), 0, Qt::AlignVCenter);
  // The handler is looked up at the time of the click, so setOnTap can replace it without a new
  // connection.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (const auto tap = action_.onTap) tap();  // a copy: the tap may rebuild the card
  });
}

// An empty function disables the tile, which keeps clicked from firing and takes the hover colour
// away.
void OtherActionTile::setOnTap(std::function<void()> onTap) {
  action_.onTap = std::move(onTap);
  setEnabled(static_cast<bool>(action_.onTap));
  setCursor(action_.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void OtherActionTile::setTileWidth(int width) {
  // An equal width stops here, so a resize of the card that leaves the tile width alone asks for
  // no new layout.
  if (width == tileWidth_) return;
  tileWidth_ = width;
  updateGeometry();
}

// Until a width above 0 is set, the layout's own preferred width stands in for it.
QSize OtherActionTile::sizeHint() const {
  // The card gives the width; the height follows it.
  const int w = tileWidth_ > 0 ? tileWidth_ : layout()->sizeHint().width();
  return {w, layout()->totalHeightForWidth(w)};
}

void OtherActionTile::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool lit = isEnabled() && (underMouse() || isDown());
  const QRgb surface = lit ? theme.scheme.surfaceContainer : theme.scheme.surfaceContainerLow;
  painter.setPen(QPen(QColor(hasFocus() ? theme.scheme.primary : theme.surfaces.line), hasFocus() ? 2 : 1));
  painter.setBrush(QColor(surface));
  // Moved in by half a pixel, the 1 px edge covers whole pixels instead of being smeared over two.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

OtherActionsCard::OtherActionsCard(std::vector<OtherAction> actions, QWidget* parent)
    : QFrame(parent), empty_(actions.empty()) {
  // Without actions there is no layout and tiles_ stays empty. The size is fixed at nothing, so
  // the card takes no room even if it is shown later.
  if (empty_) {
    setFixedSize(0, 0);
    hide();
    return;
  }
  setObjectName(QStringLiteral("other-actions"));
  setProperty(kVariantProperty, QStringLiteral("card"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(16);
  column->addWidget(toneText(QStringLiteral("Other actions"), themeOf(this).text.headlineSmall, this));
  auto* tiles = new QWidget(this);
  auto* flow = new kit::FlowLayout(tiles, kOtherActionsGap, kOtherActionsGap);
  // Tiles keep the order of the actions. Each action is moved into its tile; tiles_ holds plain
  // pointers, and the parent widget owns the tiles.
  for (OtherAction& action : actions) {
    auto* tile = new OtherActionTile(std::move(action), tiles);
    flow->addWidget(tile);
    tiles_.push_back(tile);
  }
  column->addWidget(tiles);
  // The card's width is not final yet; resizeEvent corrects the tiles once a layout has set it.
  sizeTiles();
}

// Inside the padding and the card's edge.
int OtherActionsCard::innerWidth() const { return contentsRect().width() - 2 * kPadding; }

int OtherActionsCard::columns() const { return otherActionColumns(innerWidth()); }

void OtherActionsCard::sizeTiles() {
  // An inner width of 620 gives two tiles of (620 - 16) / 2 = 302, and 619 gives one tile of 619.
  // At 621 the division rounds down to 302, so the pair still fits. A card narrower than its
  // padding would give a negative width, which becomes 0.
  const int tileWidth = std::max(0, otherActionTileWidth(innerWidth()));
  for (OtherActionTile* tile : tiles_) tile->setTileWidth(tileWidth);
}

void OtherActionsCard::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  if (!empty_) sizeTiles();
}

}  // namespace sorvia::ui
