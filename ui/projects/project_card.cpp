/*
 * Draws one project as a row of the list, plus its thumbnail and the table's header. The row has
 * no layout object: place() positions the children by hand, either in table columns or, when the
 * width is too small, through compactHeight() as stacked lines. A new state goes through setState
 * to rebuild, which refreshes names and texts and then places again; a palette change goes through
 * applyTheme instead. Clicks leave as openRequested, and the menu's choice as menuChosen.
 */
#include "ui/projects/project_card.h"
#include "ui/theme/style_sheet.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/util/files.h"
#include "assets/assets.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/icons.h"
#include "ui/kit/image_cache.h"
#include "ui/kit/win_menu.h"
#include "ui/projects/status_pill.h"
#include "ui/theme/theme.h"

namespace sorvia::ui {
namespace fs = std::filesystem;

namespace {

const QString& kIcons = assets::kIconFolder;

constexpr int kNamesGap = 16;
constexpr int kCellPadding = 16;
constexpr int kPillPadding = 12;
constexpr int kOpenWidth = 100;
constexpr int kButtonHeight = 42;
constexpr int kPhotosIcon = 22;
constexpr int kCompactGap = 12;
constexpr int kWrapGapX = 24;
constexpr int kWrapGapY = 8;
constexpr int kCompactButtonsGap = 8;
// A few hundred rows' thumbnails at the decode width.
constexpr std::int64_t kThumbnailBudget = 48 << 20;

const Theme& themeOf(const QWidget* widget) { return buildTheme(brightnessOf(widget->palette())); }

// fromRgb ignores any alpha in the colour, so the opacity given here is the one that counts.
QColor faint(QRgb colour, double opacity) {
  QColor c = QColor::fromRgb(colour);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

// The length is passed along because a string_view need not end in a zero byte.
QString qs(std::string_view v) { return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())); }
QString qs(const std::string& v) { return QString::fromStdString(v); }

// Plain text keeps project names that contain tags from being rendered as markup.
QLabel* plainLabel(QWidget* parent, const QString& name = {}) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setObjectName(name);
  return label;
}

// Text cut to the width with an ellipsis; the full text stays in the tooltip.
void elide(QLabel* label, const QString& full, int width) {
  const QString cut = label->fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, width));
  label->setText(cut);
  // When the text fits, the empty string also clears a tooltip left from a narrower width.
  label->setToolTip(cut == full ? QString() : full);
}

// Pixel edges of the columns, rounded from the running sum so that they fill the row.
std::array<int, ProjectTableColumns::kCount + 1> columnEdges(const std::array<double, ProjectTableColumns::kCount>& widths) {
  std::array<int, ProjectTableColumns::kCount + 1> edges{};
  double sum = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    sum += widths[i];
    // Rounding each width alone would let errors add up. Three columns of 10.4 give edges 0, 10,
    // 21 and 31, so widths of 10, 11 and 10 fill 31 pixels, where separate rounding would fill
    // only 30.
    edges[i + 1] = static_cast<int>(std::lround(sum));
  }
  return edges;
}

}  // namespace

// ---- thumbnail ---------------------------------------------------------------------------

kit::ImageCache& projectThumbnailCache() {
  // One cache serves all thumbnails. The application object owns it and deletes it at exit; the
  // QPointer then turns null instead of dangling, and a later call would build a new cache.
  static QPointer<kit::ImageCache> cache;
  if (!cache) cache = new kit::ImageCache(kThumbnailBudget, kit::decodeAtWidth, QCoreApplication::instance());
  return *cache;
}

ProjectThumbnail::ProjectThumbnail(QWidget* parent)
    : QWidget(parent), image_(new kit::CachedImage(projectThumbnailCache(), this)) {
  setFixedSize(kWidth, kHeight);
  // Loading may finish long after setPath, so both the repaint and the outward signal hang on the
  // image's own change.
  connect(image_, &kit::CachedImage::changed, this, [this] {
    update();
    emit imageChanged();
  });
}

// The path is tested first because setPath(nullopt) does not tell image_, which may still hold the
// previous picture.
bool ProjectThumbnail::showsImage() const { return path_ && !image_->unreadable() && !image_->current().isNull(); }

void ProjectThumbnail::setPath(const std::optional<fs::path>& path) {
  // The row passes its path again on each rebuild; an equal one must not start another load or
  // emit imageChanged.
  if (path == path_) return;
  path_ = path;
  setObjectName(path ? QStringLiteral("project-thumbnail") : QString());
  if (path) image_->load(QString::fromStdString(pathToUtf8(*path)), kDecodeWidth);
  update();
  emit imageChanged();
}

void ProjectThumbnail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 6, 6);
  // The clip rounds the corners of both the picture and the placeholder, and cuts off what the
  // picture overflows.
  painter.setClipPath(shape);
  if (showsImage()) {
    // Cover: scale to fill the box, centre, cut what overflows.
    const QImage& image = image_->current();
    const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // In a box of 100 by 100, for example, an image of 400 by 200 scales to 200 by 100 and starts
    // at x = -50, losing 50 pixels on each side.
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
    painter.drawImage(target, image);
    return;
  }
  const QRgb primary = themeOf(this).scheme.primary;
  painter.fillRect(rect(), faint(primary, 0.08));
  const QPixmap icon = kit::renderIcon(kIcons, QStringLiteral("photo_library_outlined"), {28, 28}, faint(primary, 0.6),
                                       devicePixelRatioF());
  // If the icon cannot be rendered, the tinted box stands alone.
  if (!icon.isNull()) painter.drawPixmap(QRect((width() - 28) / 2, (height() - 28) / 2, 28, 28), icon);
}

// ---- row ---------------------------------------------------------------------------------

ProjectCard::ProjectCard(ProjectCardState state, bool isLast, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), isLast_(isLast) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  thumbnail_ = new ProjectThumbnail(this);
  name_ = plainLabel(this);
  subtitle_ = plainLabel(this);
  setTone(subtitle_, QStringLiteral("muted"));
  pill_ = new StatusPill(state_.status(), this);

  photos_ = new QWidget(this);
  photosIcon_ = new QLabel(photos_);
  photosText_ = plainLabel(photos_);
  noPhotos_ = plainLabel(this);
  noPhotos_->setText(QStringLiteral("-"));
  waiting_ = plainLabel(this);
  waiting_->setText(QStringLiteral("Waiting for customer"));
  setTone(waiting_, QStringLiteral("muted"));
  selections_ = new QWidget(this);
  selectionCounts_ = plainLabel(selections_);
  selectionLegend_ = new QLabel(selections_);
  selectionLegend_->setTextFormat(Qt::RichText);
  noSelections_ = plainLabel(this);
  noSelections_->setText(QStringLiteral("-"));
  updated_ = plainLabel(this);

  open_ = new QPushButton(QStringLiteral("Open"), this);
  open_->setProperty(kVariantProperty, QStringLiteral("filled"));
  open_->setFixedSize(kOpenWidth, kButtonHeight);
  open_->setCursor(Qt::PointingHandCursor);
  connect(open_, &QPushButton::clicked, this, &ProjectCard::openRequested);
  menu_ = new QToolButton(this);
  menu_->setToolTip(QStringLiteral("More"));
  menu_->setAccessibleName(QStringLiteral("More"));
  menu_->setFixedSize(kButtonHeight, kButtonHeight);
  menu_->setAutoRaise(true);
  // The menu is a coroutine that waits for the user, so it is handed to startFlow rather than run
  // to its end in the click handler.
  connect(menu_, &QToolButton::clicked, this, [this] { kit::startFlow("Project menu", this, openMenu()); });

  // The fonts must be set before rebuild, because place() measures the labels to position them.
  applyTheme();
  rebuild();
}

void ProjectCard::setState(ProjectCardState state) {
  // The list hands every row its state again whenever any row changes.
  if (state == state_) return;
  state_ = std::move(state);
  rebuild();
}

void ProjectCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) applyTheme();
}

// The icons and the legend have their colours baked into pixmaps and HTML, so they do not follow
// the palette by themselves and are made again here.
void ProjectCard::applyTheme() {
  const Theme& theme = themeOf(this);
  const QColor onSurface = QColor::fromRgb(theme.scheme.onSurface);
  name_->setFont(theme.text.titleSmall.font());
  subtitle_->setFont(theme.text.bodySmall.font());
  photosIcon_->setPixmap(kit::renderIcon(kIcons, QStringLiteral("image_outlined"), {kPhotosIcon, kPhotosIcon}, onSurface,
                                         devicePixelRatioF()));
  selectionLegend_->setText(QStringLiteral("<span style=\"color:%1\">selected</span> / <span style=\"color:%2\">rejected</span>")
                                .arg(QColor::fromRgb(theme.status.success).name(), QColor::fromRgb(theme.status.danger).name()));
  menu_->setIcon(kit::tintedIcon(kIcons, QStringLiteral("more_vert"), onSurface));
  // Falls back to a vertical ellipsis character, so the button is not blank when the icon is
  // absent.
  menu_->setText(menu_->icon().isNull() ? QStringLiteral("\u22EE") : QString());
}

// Only the dividing line depends on this, so a repaint is enough and nothing is placed again.
void ProjectCard::setLast(bool isLast) {
  if (isLast_ == isLast) return;
  isLast_ = isLast;
  update();
}

// Object names carry the project's id, so they are renewed along with the texts in case the row
// now shows another project.
void ProjectCard::rebuild() {
  const QString id = qs(state_.project.projectId);
  setObjectName(QStringLiteral("project-card-") + id);
  pill_->setObjectName(QStringLiteral("status-pill-") + id);
  photos_->setObjectName(QStringLiteral("photos-") + id);
  waiting_->setObjectName(QStringLiteral("waiting-") + id);
  selections_->setObjectName(QStringLiteral("selections-") + id);
  updated_->setObjectName(QStringLiteral("updated-") + id);
  open_->setObjectName(QStringLiteral("open-project-") + id);
  menu_->setObjectName(QStringLiteral("project-menu-") + id);

  const ProjectSummary* summary = state_.summary();
  // Without a loaded summary the thumbnail goes back to its placeholder.
  thumbnail_->setPath(summary ? summary->thumbnailPath : std::nullopt);
  pill_->setStatus(state_.status());
  const auto photos = state_.photosText();
  photosText_->setText(photos ? qs(*photos) : QString());
  const auto counts = state_.selectionsText();
  selectionCounts_->setText(counts ? qs(*counts) : QString());
  // New texts can change the compact height, so the parent layout is told. The direct place() call
  // is still needed, since no resize event comes when the size stays the same.
  updateGeometry();
  place(width());
  update();
}

// The table form has a fixed height. The compact one is measured by compactHeight with apply
// false, which moves no child; the const_cast relies on that. It reads the sizes of photos_ and
// selections_, so place() must have run for the current texts, as rebuild ensures.
int ProjectCard::heightForWidth(int width) const {
  const int inner = width - 2 * kPaddingX;
  if (ProjectCardState::tableForm(inner)) return kRowHeight;
  return const_cast<ProjectCard*>(this)->compactHeight(width, false);
}

QSize ProjectCard::sizeHint() const { return {ProjectTableColumns::fullInnerWidth + 2 * kPaddingX, kRowHeight}; }

void ProjectCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place(width());
}

// Switches between the two forms by the width inside the padding. Both use the same children, so
// each form has to set the visibility and text of whatever the other may have changed.
void ProjectCard::place(int width) {
  const int inner = width - 2 * kPaddingX;
  const bool table = ProjectCardState::tableForm(inner);
  const bool waiting = state_.waitingForCustomer();
  const bool hasPhotos = state_.photosText().has_value();
  // Waiting takes precedence: selection counts are not shown beside the waiting note.
  const bool hasSelections = !waiting && state_.selectionsText().has_value();
  const QString date = qs(state_.updatedText());

  // The photos and selections parts size themselves from their texts.
  const int photosWidth = kPhotosIcon + 6 + photosText_->fontMetrics().horizontalAdvance(photosText_->text());
  photosIcon_->setGeometry(0, 0, kPhotosIcon, std::max(kPhotosIcon, photosText_->sizeHint().height()));
  photosText_->setGeometry(kPhotosIcon + 6, 0, photosWidth - kPhotosIcon - 6, photosIcon_->height());
  // These two containers have no layout, so they are sized by hand. It happens before the form is
  // chosen because compactHeight reads their sizes.
  photos_->resize(photosWidth, photosIcon_->height());
  const int countsHeight = selectionCounts_->sizeHint().height();
  const int legendHeight = selectionLegend_->sizeHint().height();
  const int selectionsWidth = std::max(selectionCounts_->sizeHint().width(), selectionLegend_->sizeHint().width());
  selectionCounts_->setGeometry(0, 0, selectionsWidth, countsHeight);
  selectionLegend_->setGeometry(0, countsHeight, selectionsWidth, legendHeight);
  selections_->resize(selectionsWidth, countsHeight + legendHeight);

  if (!table) {
    // Must be set before compactHeight, which measures this label to decide where the line wraps.
    updated_->setText(QStringLiteral("Updated ") + date);
    compactHeight(width, true);
    return;
  }

  const auto widths = ProjectTableColumns::widths(inner);
  const auto edges = columnEdges(widths);
  int x = kPaddingX;
  const int top = kPaddingY;
  const auto centreY = [&](int h) { return top + (kLineHeight - h) / 2; };
  // Widths are differences between the rounded edges, so x, advanced by each column in turn, lands
  // on those edges exactly.
  const auto column = [&](int i) { return edges[static_cast<std::size_t>(i) + 1] - edges[static_cast<std::size_t>(i)]; };

  // Column 0: thumbnail, gap, names.
  thumbnail_->move(x, centreY(ProjectThumbnail::kHeight));
  const int namesX = x + ProjectThumbnail::kWidth + kNamesGap;
  // Clamped because a narrow first column could otherwise give a negative width.
  const int namesWidth = std::max(0, column(0) - ProjectThumbnail::kWidth - kNamesGap - kCellPadding);
  const int nameHeight = name_->sizeHint().height();
  const int subtitleHeight = subtitle_->sizeHint().height();
  const int namesTop = centreY(nameHeight + subtitleHeight);
  elide(name_, qs(state_.project.projectName), namesWidth);
  elide(subtitle_, qs(state_.subtitle()), namesWidth);
  name_->setGeometry(namesX, namesTop, namesWidth, nameHeight);
  subtitle_->setGeometry(namesX, namesTop + nameHeight, namesWidth, subtitleHeight);
  x += column(0);

  // Column 1: the pill, left-aligned.
  const QSize pill = pill_->sizeHint();
  // The pill keeps its natural width unless the column, less its padding, is narrower.
  pill_->setGeometry(x, centreY(pill.height()), std::min(pill.width(), std::max(0, column(1) - kPillPadding)), pill.height());
  x += column(1);

  // Columns 2 to 4.
  photos_->setVisible(hasPhotos);
  noPhotos_->setVisible(!hasPhotos);
  if (hasPhotos) {
    photos_->move(x, centreY(photos_->height()));
  } else {
    noPhotos_->setGeometry(x, centreY(noPhotos_->sizeHint().height()), column(2), noPhotos_->sizeHint().height());
  }
  x += column(2);

  waiting_->setVisible(waiting);
  selections_->setVisible(hasSelections);
  noSelections_->setVisible(!waiting && !hasSelections);
  if (waiting) {
    // Starts from the full sentence each time, since the label may hold a version cut for a
    // narrower column.
    elide(waiting_, QStringLiteral("Waiting for customer"), column(3));
    waiting_->setGeometry(x, centreY(waiting_->sizeHint().height()), column(3), waiting_->sizeHint().height());
  } else if (hasSelections) {
    selections_->move(x, centreY(selections_->height()));
  } else {
    noSelections_->setGeometry(x, centreY(noSelections_->sizeHint().height()), column(3), noSelections_->sizeHint().height());
  }
  x += column(3);

  updated_->setText(date);
  // A column of width 0 is one that has been dropped at this row width.
  updated_->setVisible(column(4) > 0);
  updated_->setGeometry(x, centreY(updated_->sizeHint().height()), column(4), updated_->sizeHint().height());
  x += column(4);

  // Column 5: Open, a gap that grows with the column, the menu button.
  open_->move(x, centreY(kButtonHeight));
  menu_->move(x + kOpenWidth + ProjectCardState::actionsGap(widths[5]), centreY(kButtonHeight));
}

// Lays out the stacked form and returns its full height. Measuring and placing share the same
// arithmetic, so the height reported for a width matches the placement at that width; keep changes
// to y outside the apply branches.
int ProjectCard::compactHeight(int width, bool apply) {
  const int left = kPaddingX;
  const int inner = std::max(0, width - 2 * kPaddingX);
  int y = kPaddingY;

  const int nameHeight = name_->sizeHint().height();
  const int subtitleHeight = subtitle_->sizeHint().height();
  const int headHeight = std::max(ProjectThumbnail::kHeight, nameHeight + subtitleHeight);
  if (apply) {
    thumbnail_->move(left, y + (headHeight - ProjectThumbnail::kHeight) / 2);
    const int namesX = left + ProjectThumbnail::kWidth + kNamesGap;
    const int namesWidth = std::max(0, inner - ProjectThumbnail::kWidth - kNamesGap);
    const int namesTop = y + (headHeight - nameHeight - subtitleHeight) / 2;
    elide(name_, qs(state_.project.projectName), namesWidth);
    elide(subtitle_, qs(state_.subtitle()), namesWidth);
    name_->setGeometry(namesX, namesTop, namesWidth, nameHeight);
    subtitle_->setGeometry(namesX, namesTop + nameHeight, namesWidth, subtitleHeight);
  }
  y += headHeight + kCompactGap;

  // The wrapping line: pill, photos, selections, updated.
  const bool hasPhotos = state_.photosText().has_value();
  // The waiting note and the dashes have no place in this form, so a missing value simply leaves
  // no item in the line.
  const bool hasSelections = state_.summary() && state_.selectionsText().has_value();
  std::vector<QWidget*> items{pill_};
  if (hasPhotos) items.push_back(photos_);
  if (hasSelections) items.push_back(selections_);
  items.push_back(updated_);
  int x = 0;
  int lineHeight = 0;
  for (QWidget* item : items) {
    // The pill and the date are measured by size hint because the table form may have given them a
    // column's width. The other two keep the size that place() gave them.
    QSize size = item == pill_ ? pill_->sizeHint() : item == updated_ ? updated_->sizeHint() : item->size();
    size.setWidth(std::min(size.width(), inner));
    // With 300 pixels inside, items 120, 60 and 140 wide start at 0 and 144; the third would start
    // at 228 and end at 368, so it opens a new line. The x > 0 test keeps an item as wide as the
    // row from leaving an empty line above itself.
    if (x > 0 && x + size.width() > inner) {
      y += lineHeight + kWrapGapY;
      x = 0;
      lineHeight = 0;
    }
    if (apply) item->setGeometry(left + x, y, size.width(), size.height());
    x += size.width() + kWrapGapX;
    lineHeight = std::max(lineHeight, size.height());
  }
  y += lineHeight + kCompactGap;

  if (apply) {
    photos_->setVisible(hasPhotos);
    selections_->setVisible(hasSelections);
    noPhotos_->hide();
    noSelections_->hide();
    waiting_->hide();
    updated_->show();
    // The buttons are aligned to the right: with 400 pixels inside, the menu starts 358 from the
    // left padding and Open at 250, which leaves the gap of 8 between them.
    const int menuX = left + inner - kButtonHeight;
    menu_->move(menuX, y);
    open_->move(menuX - kCompactButtonsGap - kOpenWidth, y);
  }
  // The extra pixel leaves room for the dividing line that paintEvent draws along the bottom edge.
  y += kButtonHeight + kPaddingY + 1;
  return y;
}

void ProjectCard::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter painter(this);
  if (hovered_) painter.fillRect(rect(), faint(theme.scheme.primary, theme.brightness == Brightness::dark ? 0.10 : 0.05));
  // The last row has no neighbour below, so it gets no line.
  if (!isLast_) painter.fillRect(QRect(0, height() - 1, width(), 1), faint(theme.surfaces.line, 0.6));
}

void ProjectCard::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QWidget::enterEvent(event);
}

void ProjectCard::leaveEvent(QEvent* event) {
  hovered_ = false;
  // Forgets the press, so a release after the pointer has left does not count as a tap.
  pressed_ = false;
  update();
  QWidget::leaveEvent(event);
}

void ProjectCard::mousePressEvent(QMouseEvent* event) {
  // A press of another button resets the flag, so a mixed sequence of buttons does not open the
  // project.
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void ProjectCard::mouseReleaseEvent(QMouseEvent* event) {
  // A tap needs a left press and a left release, both on the row; dragging off before letting go
  // cancels it.
  const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (tap) emit openRequested();
}

// Builds the menu, waits for a choice and reports it. The row can be destroyed while the menu is
// open, so a QPointer watches it across the wait.
QCoro::Task<> ProjectCard::openMenu() {
  QPointer<ProjectCard> self(this);
  const QString id = qs(state_.project.projectId);
  std::vector<kit::WinMenuItem> items;
  for (const ProjectMenuEntry& entry : state_.menuEntries()) {
    // An entry without an action stands for a divider.
    if (!entry.action) {
      items.push_back(kit::winMenuDivider(this));
      continue;
    }
    const kit::MenuColors menuColours = kit::menuColors(this);
    const QColor iconColour = entry.danger ? menuColours.error : menuColours.onSurface;
    kit::WinMenuItem item =
        kit::winMenuItem(this, kit::tintedIcon(kIcons, qs(entry.icon), iconColour), qs(entry.label), *entry.action);
    item.danger(entry.danger);
    if (*entry.action == ProjectMenuAction::deleteProject) item.key(QStringLiteral("delete-project-") + id);
    items.push_back(std::move(item));
  }
  // The lower left corner of the button in screen coordinates, so the menu opens beneath it.
  const QPoint anchor = menu_->mapToGlobal(QPoint(0, menu_->height()));
  const auto chosen = co_await kit::showWinMenu<ProjectMenuAction>(this, anchor, std::move(items));
  // self must be tested before any member is touched. An empty choice means there is nothing to
  // report.
  if (!self || !chosen) co_return;
  // Read after the wait, so the signal carries the summary as it is now and not as it was when the
  // menu opened. It is sent as a copy because setState may replace the original.
  const ProjectSummary* summary = state_.summary();
  emit menuChosen(*chosen, summary ? std::optional(*summary) : std::nullopt);
}

// ---- header ------------------------------------------------------------------------------

ProjectTableHeader::ProjectTableHeader(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  const Theme& theme = themeOf(this);
  for (int i = 0; i < ProjectTableColumns::kCount; ++i) {
    titles_[i] = plainLabel(this);
    titles_[i]->setFont(theme.text.labelLarge.font());
    titles_[i]->setForegroundRole(QPalette::PlaceholderText);  // the palette's muted text follows the theme
  }
}

// The 24 is the 12 pixels on either side that resizeEvent leaves free.
QSize ProjectTableHeader::sizeHint() const { return {ProjectTableColumns::fullInnerWidth + 24, kHeight}; }

void ProjectTableHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Uses the same widths and rounding as the rows, so equal inner widths give equal column edges.
  const auto edges = columnEdges(ProjectTableColumns::widths(width() - 24));
  int x = 12;
  for (int i = 0; i < ProjectTableColumns::kCount; ++i) {
    const int w = edges[static_cast<std::size_t>(i) + 1] - edges[static_cast<std::size_t>(i)];
    QLabel* title = titles_[i];
    title->setVisible(w > 0);
    // Cut from the full title each time, so a title shortened earlier grows back when the column
    // widens.
    elide(title, qs(ProjectTableColumns::kTitles[static_cast<std::size_t>(i)]), w);
    title->setGeometry(x, 0, w, kHeight);
    x += w;
  }
}

}  // namespace sorvia::ui
