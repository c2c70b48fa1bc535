/*
 * Draws the dark full-window photo viewer and turns keys, clicks, drags and wheel turns into calls
 * on one PhotoViewerState, which the overlay owns and the picture and filmstrip share by
 * reference. Changes come back through the state's callbacks: onChanged runs rebuild(), which
 * refills the labels, lets the picture load the photo now shown and lays everything out, while
 * onShown fetches the neighbours and centres the strip. Images arrive later through CachedImage
 * objects, whose changed signal leads to a repaint. The state's list must hold at least one photo,
 * since its current entry is read without a check.
 */
#include "ui/viewer/viewer_overlay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "assets/assets.h"
#include "ui/editor/key_modifiers.h"
#include "ui/kit/animation.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/icons.h"
#include "ui/kit/overlay_host.h"
#include "ui/theme/theme.h"

namespace sorvia::ui {

using namespace std::chrono_literals;

namespace {

constexpr QRgb kBackground = 0xFF0E0E12;
constexpr QRgb kAmber = 0xFFFACC15;
constexpr std::int64_t kCacheBudget = 256ll * 1024 * 1024;
constexpr int kRoundIcon = 26;
constexpr int kRoundPadding = 12;
// Comes to 26 + 2 * 12 = 50. place() uses it to centre the side buttons and to keep the right one
// inside the window, so it must match the fixed size the button gives itself.
constexpr int kRoundSize = kRoundIcon + 2 * kRoundPadding;
constexpr int kSide = 24;
// Kept free on both sides of the caption, clear of the side buttons, which end 16 + 50 = 66 px
// from the edge. The caption has its full 640 px from a window width of 832 up; at 700 it shrinks
// to 700 - 192 = 508.
constexpr int kCaptionSide = 96;
constexpr int kCaptionBottom = 124;
constexpr int kCaptionMaxWidth = 640;
constexpr int kButtonEdge = 16;
constexpr int kMissingIcon = 64;

QColor white(double opacity) {
  QColor colour(Qt::white);
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

QColor black(double opacity) {
  QColor colour(Qt::black);
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

QFont pixelFont(const QFont& base, int pixels) {
  QFont font = base;
  font.setPixelSize(pixels);
  return font;
}

QPixmap iconPixmap(const QString& name, int size, const QColor& colour, double dpr) {
  return kit::renderIcon(assets::kIconFolder, name, QSize(size, size), colour, dpr);
}

QLabel* plainLabel(QWidget* parent, const QColor& colour, const QFont& font) {
  auto* label = new QLabel(parent);
  // Page texts come from the photo data; with QLabel's automatic format, markup in them would be
  // rendered instead of shown as written.
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  label->setFont(font);
  // The window's style sheet must not recolour text on the dark surface.
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
  return label;
}

// A circle of black at 40 % around a white icon, with its tooltip.
class RoundButton : public QAbstractButton {
 public:
  RoundButton(const QString& iconName, bool mirrored, const QString& tooltip, const QString& key, QWidget* parent)
      : QAbstractButton(parent), iconName_(iconName), mirrored_(mirrored) {
    setObjectName(key);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    // A button with the focus would take Space for itself; without it the keys stay with the
    // overlay, where they step through the photos.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kRoundSize, kRoundSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(black(isDown() ? 0.55 : 0.4));
    painter.drawEllipse(rect());
    QPixmap picture = iconPixmap(iconName_, kRoundIcon, Qt::white, devicePixelRatioF());
    // One chevron serves both directions.
    if (mirrored_) picture = picture.transformed(QTransform().scale(-1, 1));
    painter.drawPixmap(QRect(kRoundPadding, kRoundPadding, kRoundIcon, kRoundIcon), picture);
  }

 private:
  QString iconName_;
  bool mirrored_;
};

// A gradient band from black at 80 % on one edge to transparent on the other.
class GradientBand : public QWidget {
 public:
  GradientBand(bool fromTop, QWidget* parent) : QWidget(parent), fromTop_(fromTop) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Stop 0 lies on the dark edge, so the line runs from 0 down to height() for a top band and
    // the other way for a bottom one.
    QLinearGradient gradient(0, fromTop_ ? 0 : height(), 0, fromTop_ ? height() : 0);
    gradient.setColorAt(0, black(0.8));
    gradient.setColorAt(1, black(0));
    painter.fillRect(rect(), gradient);
  }

 private:
  bool fromTop_;
};

// Lays text out in at most `lines` lines of width, the last one cut with an ellipsis.
QStringList wrapped(const QString& text, const QFont& font, int width, int lines) {
  // Lays out one line more than allowed to learn whether text is left over. With a limit of 3, a
  // fourth valid line sets more, and the third is then replaced by everything from its own start,
  // cut to the width.
  QStringList out;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int lastStart = 0;
  bool more = false;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // A line gets its extent only from its width, so this has to come before textStart() and
    // textLength() are read and before the next createLine().
    line.setLineWidth(width);
    if (out.size() == lines) {
      more = true;
      break;
    }
    lastStart = line.textStart();
    out << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  // more is set only once out holds `lines` entries, so back() needs a limit of at least 1.
  // simplified() turns line breaks in the rest into spaces, since the result is drawn as a single
  // line.
  if (more) out.back() = QFontMetrics(font).elidedText(text.mid(lastStart).simplified(), Qt::ElideRight, width);
  return out;
}

}  // namespace

// The caption box: a note icon and up to three lines of the customer's text.
class ViewerCaption : public QWidget {
 public:
  explicit ViewerCaption(QWidget* parent) : QWidget(parent) {
    setObjectName("viewer-caption");
    // Presses, drags and wheel turns over the caption go to whatever lies under it, so the box
    // does not block panning or zooming.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    font_ = pixelFont(QApplication::font(), 15);
  }

  void setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    update();
  }
  QString text() const { return text_; }

  // The box's height at width.
  int heightAt(int width) const {
    // Wraps with the same font, text width and line limit as paintEvent(); if the two differed,
    // the text would not fit its box. With a line spacing of 18, one line gives 24 + max(20, 18) =
    // 44 and three give 24 + 54 = 78.
    const int lines = static_cast<int>(wrapped(text_, font_, textWidth(width), kLines).size());
    return kPadV * 2 + std::max(kIcon, lines * QFontMetrics(font_).lineSpacing());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(black(0.8));
    painter.drawRoundedRect(rect(), 10, 10);
    painter.drawPixmap(QRect(kPadH, kPadV, kIcon, kIcon),
                       iconPixmap(QStringLiteral("sticky_note_2_outlined"), kIcon, white(0.7), devicePixelRatioF()));
    painter.setFont(font_);
    painter.setPen(Qt::white);
    const QFontMetrics metrics(font_);
    int y = kPadV;
    for (const QString& line : wrapped(text_, font_, textWidth(width()), kLines)) {
      painter.drawText(QRect(kPadH + kIcon + kGap, y, textWidth(width()), metrics.lineSpacing()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
      y += metrics.lineSpacing();
    }
  }

 private:
  static constexpr int kPadH = 16;
  static constexpr int kPadV = 12;
  static constexpr int kIcon = 20;
  static constexpr int kGap = 12;
  static constexpr int kLines = 3;
  // What is left beside the icon: 640 gives 640 - 32 - 20 - 12 = 576. The floor of 1 keeps a zero
  // or negative width out of the text layout in a very narrow window.
  static int textWidth(int width) { return std::max(1, width - 2 * kPadH - kIcon - kGap); }

  QString text_;
  QFont font_;
};

// Made on first use and shared by every overlay that gets no cache through its Options. The
// QPointer turns null when the cache is destroyed, so the next call builds a new one instead of
// returning a dead object. Overlays keep a plain reference, so the cache must outlive them.
kit::ImageCache& viewerImageCache() {
  static QPointer<kit::ImageCache> cache;
  if (!cache) cache = new kit::ImageCache(kCacheBudget, kit::decodeAtWidth, QCoreApplication::instance());
  return *cache;
}

// Folds keys of the same meaning into one command: Right, Space and Page Down all become right.
// Modifiers are not looked at here; the callers pass or test them separately, so Z arrives as z
// with or without Ctrl. Equal counts as zoom in because on many keyboards Plus is the same key
// with Shift.
ViewerKey viewerKeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Up: return ViewerKey::up;
    case Qt::Key_Down: return ViewerKey::down;
    case Qt::Key_Z: return ViewerKey::z;
    case Qt::Key_Y: return ViewerKey::y;
    case Qt::Key_Escape: return ViewerKey::escape;
    case Qt::Key_Right:
    case Qt::Key_Space:
    case Qt::Key_PageDown: return ViewerKey::right;
    case Qt::Key_Left:
    case Qt::Key_Backspace:
    case Qt::Key_PageUp: return ViewerKey::left;
    case Qt::Key_Home: return ViewerKey::home;
    case Qt::Key_End: return ViewerKey::end;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return ViewerKey::zoomIn;
    case Qt::Key_Minus: return ViewerKey::zoomOut;
    case Qt::Key_0: return ViewerKey::zoomReset;
    default: return ViewerKey::other;
  }
}

namespace {

// Whether the state would take the key, without taking it: culling keys need hooks.
bool wouldHandle(const PhotoViewerState& state, const QKeyEvent* event) {
  // Has to agree with what PhotoViewerState::key() takes: a key claimed here is withheld from the
  // window's shortcuts, even if the state then declines it. Z and Y are claimed only with Ctrl and
  // with culling hooks present, and Up and Down only with the hooks.
  const ViewerKey key = viewerKeyOf(event->key());
  switch (key) {
    case ViewerKey::other: return false;
    case ViewerKey::up:
    case ViewerKey::down: return state.culling();
    case ViewerKey::z:
    case ViewerKey::y: return state.culling() && keyModifiersOf(event->modifiers()).ctrl;
    default: return true;
  }
}

}  // namespace

PhotoViewerOverlay::PhotoViewerOverlay(std::vector<ViewerPhoto> photos, int initialIndex,
                                       std::optional<ViewerCulling> culling, bool showClose, QWidget* parent)
    : PhotoViewerOverlay(std::move(photos), initialIndex, std::move(culling), showClose, Options{}, parent) {}

// state_ must exist before build(), which asks it about culling and hands it to the picture and
// the strip. The callbacks are attached after build() because rebuild() touches widgets made
// there. Options left out fall back to the shared cache, the system clock and the desktop's
// double-click interval; a picture width of 0 or less is worked out from the screen on first use.
PhotoViewerOverlay::PhotoViewerOverlay(std::vector<ViewerPhoto> photos, int initialIndex,
                                       std::optional<ViewerCulling> culling, bool showClose, Options options,
                                       QWidget* parent)
    : QWidget(parent),
      state_(std::move(photos), initialIndex, std::move(culling)),
      cache_(options.cache ? *options.cache : viewerImageCache()),
      clock_(options.clock ? *options.clock : kit::systemClock()),
      doubleTap_(options.doubleTap.value_or(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval()))),
      pictureWidth_(options.pictureWidth),
      precache_(options.precache) {
  setObjectName("photo-viewer");
  setAccessibleName("photo viewer");
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_NoMousePropagation);
  setAutoFillBackground(false);
  build(showClose);
  state_.onChanged = [this] { rebuild(); };
  state_.onClose = [this] {
    // Looked up at the moment of the call, so the opener may set the public callback after
    // construction, as openPhotoViewer does, or leave it empty.
    if (onClose) onClose();
  };
  state_.onIndexChanged = [this](int index) {
    if (onIndexChanged) onIndexChanged(index);
  };
  state_.onShown = [this] {
    precacheNeighbours();
    strip_->centre(true);
  };
  // Shortcuts of the window beneath wait while the viewer is up.
  qApp->installEventFilter(this);
  // The state was built before onChanged was attached, so the first photo has to be put up by
  // hand.
  rebuild();
}

// The picture and the strip are child widgets, deleted by QWidget's destructor after state_ is
// already gone. Their own destruction must therefore not use the reference to the state they hold.
PhotoViewerOverlay::~PhotoViewerOverlay() {
  // The state's callbacks reach into this widget; nothing may call them from here on.
  state_.onChanged = nullptr;
  state_.onClose = nullptr;
  state_.onIndexChanged = nullptr;
  state_.onShown = nullptr;
}

// Creates the widgets once; rebuild() later fills and hides them, and place() positions them.
// hint_ and done_ are made together and only with culling hooks, close_ only on request, so code
// elsewhere has to test them before use.
void PhotoViewerOverlay::build(bool showClose) {
  const QFont base = QApplication::font();
  const Theme& theme = buildTheme(Brightness::dark);

  picture_ = new ViewerPicture(state_, cache_, clock_, doubleTap_, this);

  topBar_ = new GradientBand(true, this);
  auto* bar = new QHBoxLayout(topBar_);
  bar->setContentsMargins(kSide, 0, kSide, 0);
  bar->setSpacing(0);
  name_ = new kit::ElidedLabel({}, topBar_);
  name_->setObjectName("viewer-name");
  name_->setFont(pixelFont(base, 16));
  QPalette namePalette = name_->palette();
  namePalette.setColor(QPalette::WindowText, Qt::white);
  name_->setPalette(namePalette);
  // Preferred lets a long name give way and be elided when the bar is tight, while the stretch
  // behind the labels, not the name, takes the spare width.
  name_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  position_ = plainLabel(topBar_, white(0.7), base);
  position_->setObjectName("viewer-position");
  page_ = plainLabel(topBar_, white(0.7), base);
  page_->setObjectName("viewer-page");
  highlight_ = new QLabel(topBar_);
  highlight_->setObjectName("viewer-highlight");
  highlight_->setPixmap(iconPixmap(QStringLiteral("star"), 22, QColor::fromRgba(kAmber), devicePixelRatioF()));
  creation_ = new QLabel(topBar_);
  creation_->setObjectName("viewer-creation");
  creation_->setPixmap(iconPixmap(QStringLiteral("auto_awesome"), 20, QColor::fromRgba(kAmber), devicePixelRatioF()));
  fit_ = new QPushButton(QStringLiteral("Fit to window"), topBar_);
  fit_->setObjectName("viewer-fit");
  fit_->setFocusPolicy(Qt::NoFocus);
  fit_->setCursor(Qt::PointingHandCursor);
  fit_->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; padding: 6px 12px; }"
                                     "QPushButton:hover { background: rgba(255, 255, 255, 30); border-radius: 6px; }"));
  connect(fit_, &QPushButton::clicked, this, [this] { state_.resetZoom(); });

  bar->addWidget(name_, 0);
  bar->addSpacing(12);
  bar->addWidget(position_);
  bar->addSpacing(12);
  bar->addWidget(page_);
  bar->addSpacing(12);
  bar->addWidget(highlight_);
  bar->addSpacing(8);
  bar->addWidget(creation_);
  bar->addStretch(1);
  bar->addWidget(fit_);
  if (showClose) {
    close_ = new RoundButton(QStringLiteral("close"), false, QStringLiteral("Close (Esc)"), QStringLiteral("viewer-close"),
                             topBar_);
    connect(close_, &QAbstractButton::clicked, this, [this] {
      if (onClose) onClose();
    });
    bar->addSpacing(8);
    bar->addWidget(close_);
  }

  if (state_.culling()) {
    hint_ = plainLabel(this, white(0.7), theme.text.bodySmall.font());
    hint_->setObjectName("viewer-hint");
    hint_->setText(QStringLiteral("↑ Keep    ↓ Reject    Ctrl+Z Undo    Ctrl+Y Redo"));
    hint_->setAlignment(Qt::AlignRight);
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    done_ = plainLabel(this, Qt::white, theme.text.bodyMedium.font());
    done_->setObjectName("viewer-done");
    done_->setAlignment(Qt::AlignRight);
    done_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Over a bright photo white text vanishes; a dark backing keeps the keys readable.
    for (QLabel* label : {hint_, done_}) {
      label->setStyleSheet(label->styleSheet() +
                           QStringLiteral(" background: rgba(0, 0, 0, 150); border-radius: 8px; padding: 5px 10px;"));
    }
  }

  caption_ = new ViewerCaption(this);

  previous_ = new RoundButton(QStringLiteral("chevron_right"), true, QStringLiteral("Previous (←)"),
                              QStringLiteral("viewer-prev"), this);
  // The index is not checked here; rebuild() hides this button while hasPrevious() is false, and
  // the next button likewise by hasNext().
  connect(previous_, &QAbstractButton::clicked, this, [this] { state_.go(state_.index() - 1); });
  next_ = new RoundButton(QStringLiteral("chevron_right"), false, QStringLiteral("Next (→)"),
                          QStringLiteral("viewer-next"), this);
  connect(next_, &QAbstractButton::clicked, this, [this] { state_.go(state_.index() + 1); });

  strip_ = new ViewerFilmstrip(state_, cache_, this);
}

// Runs at construction and on each change the state reports, a zoom included. follow() returns
// early when the photo is the same, so such a change costs a repaint and not a load. place() comes
// last because the caption's height and the widths of the hint and message depend on the texts
// just set.
void PhotoViewerOverlay::rebuild() {
  const ViewerPhoto& photo = state_.photo();
  name_->setText(qs(photo.name));
  position_->setText(qs(state_.positionText()));
  page_->setVisible(photo.page.has_value());
  page_->setText(qs(photo.page.value_or("")));
  highlight_->setVisible(photo.highlight);
  creation_->setVisible(photo.creation);
  fit_->setVisible(state_.zoomed());
  if (done_) {
    done_->setVisible(state_.message().has_value());
    done_->setText(qs(state_.message().value_or("")));
  }
  caption_->setVisible(photo.caption.has_value());
  caption_->setText(qs(photo.caption.value_or("")));
  previous_->setVisible(state_.hasPrevious());
  next_->setVisible(state_.hasNext());
  picture_->follow(pictureWidth());
  picture_->update();
  strip_->update();
  kit::accessibleItemsChanged(strip_);
  place();
}

// Sets every child's geometry by hand from the overlay's current size. It runs from rebuild(),
// resizeEvent() and showEvent(), so it must work at any size, also before the first show; the
// max(0, ...) guards keep tiny windows from giving negative sizes.
void PhotoViewerOverlay::place() {
  const int w = width();
  const int h = height();
  picture_->setGeometry(0, static_cast<int>(viewer::kTopBar), w,
                        std::max(0, h - static_cast<int>(viewer::kTopBar + viewer::kBottomBand)));
  topBar_->setGeometry(0, 0, w, static_cast<int>(viewer::kTopBar));
  if (hint_) {
    // Right-aligned, each as wide as its text, so the backing hugs it.
    const int room = std::max(0, w - 2 * kSide);
    const auto placeRight = [&](QLabel* label, int top) {
      const QSize size = label->sizeHint();
      const int width = std::min(size.width(), room);
      label->setGeometry(w - kSide - width, top, width, size.height());
    };
    placeRight(hint_, 72);
    // bottom() is the last row inside the rectangle, so a hint 28 px high covers rows 72 to 99 and
    // the message starts at row 104.
    placeRight(done_, hint_->geometry().bottom() + 5);
  }
  // isHidden() and not isVisible(): the first call comes from the constructor, when isVisible() is
  // still false for every child, and the caption would get no geometry.
  if (!caption_->isHidden()) {
    const int captionWidth = std::max(0, std::min(kCaptionMaxWidth, w - 2 * kCaptionSide));
    const int captionHeight = caption_->heightAt(captionWidth);
    caption_->setGeometry((w - captionWidth) / 2, h - kCaptionBottom - captionHeight, captionWidth, captionHeight);
  }
  const int buttonY = (h - static_cast<int>(viewer::kBottomBand) - kRoundSize) / 2;
  previous_->move(kButtonEdge, buttonY);
  next_->move(w - kButtonEdge - kRoundSize, buttonY);
  strip_->setGeometry(0, h - static_cast<int>(viewer::kStripHeight), w, static_cast<int>(viewer::kStripHeight));
  // Stacking: the picture at the bottom, the bars and buttons above it.
  picture_->lower();
}

// The longer side of the screen in device pixels, so a 1920 x 1080 screen at ratio 1.5 gives 2880.
// The first call comes from rebuild() in the constructor, and the value then stays for the
// overlay's life, even on another screen. A positive width from the options is used as it is.
int PhotoViewerOverlay::pictureWidth() {
  if (pictureWidth_ <= 0) {
    // Decoded once for the screen: a resize of the window never decodes the photo again.
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize size = shownOn ? shownOn->geometry().size() : QSize(1920, 1080);
    pictureWidth_ = static_cast<int>(std::lround(std::max(size.width(), size.height()) * (shownOn ? shownOn->devicePixelRatio() : 1.0)));
  }
  return pictureWidth_;
}

void PhotoViewerOverlay::precacheNeighbours() {
  if (!precache_) return;
  // Asks for the same path and width that follow() will load, so that a step to a neighbour can
  // use the image decoded here. Photos without a path are skipped.
  for (int position : state_.neighbours()) {
    if (const auto path = picturePath(state_.at(position))) cache_.prefetch(qs(*path), pictureWidth());
  }
}

// Names the thumbnail under a point in overlay coordinates, for example viewer-thumb-3, or gives
// an empty string where there is none. The number is a position in the state's current list, not
// the photo's number, so it can name another photo once the list changes.
QString PhotoViewerOverlay::keyAt(QPoint point) const {
  const int item = strip_->itemAt(strip_->mapFrom(this, point));
  return item < 0 ? QString() : QStringLiteral("viewer-thumb-%1").arg(item);
}

// The reverse of keyAt(): checks the prefix, the number and the list's bounds, then moves the
// strip's rectangle into overlay coordinates. An item scrolled out of view still gets a rectangle,
// which then lies outside the strip.
QRect PhotoViewerOverlay::rectForKey(const QString& key) const {
  static const QString prefix = QStringLiteral("viewer-thumb-");
  if (!key.startsWith(prefix)) return {};
  bool ok = false;
  const int item = key.mid(prefix.size()).toInt(&ok);
  if (!ok || item < 0 || item >= state_.count()) return {};
  return strip_->itemRect(item).translated(strip_->pos());
}

double PhotoViewerOverlay::filmstripOffset() const { return strip_->offset(); }

bool PhotoViewerOverlay::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Keys the viewer takes reach it as key presses, never as a shortcut of the window.
    auto* key = static_cast<QKeyEvent*>(event);
    if (wouldHandle(state_, key)) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

bool PhotoViewerOverlay::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the application and so sees events of every object; the visibility test
  // comes first, so a hidden viewer holds back no shortcut.
  if (isVisible() && kit::OverlayHost::isShortcutBeneath(this, watched, event)) return true;
  return QWidget::eventFilter(watched, event);
}

void PhotoViewerOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(kBackground));
}

void PhotoViewerOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  state_.setOverlaySize(size());
  place();
  precacheNeighbours();
  // The strip is centred without animation exactly once, by whichever comes first: a resize while
  // visible or showEvent(). Later resizes then keep the place the user has scrolled to, as far as
  // the new width allows.
  if (!centred_ && isVisible()) {
    centred_ = true;
    strip_->centre(false);
  }
}

void PhotoViewerOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  state_.setOverlaySize(size());
  place();
  precacheNeighbours();
  // Keys reach keyPressEvent() only while the overlay has the focus, so it is taken on every show
  // and not just the first.
  setFocus(Qt::OtherFocusReason);
  if (!centred_) {
    centred_ = true;
    strip_->centre(false);
  }
}

void PhotoViewerOverlay::keyPressEvent(QKeyEvent* event) {
  // The repeat flag goes along so that the state can tell a held key from a new press. A key it
  // declines goes to the base class, which leaves it to the parent widget.
  if (state_.key(viewerKeyOf(event->key()), keyModifiersOf(event->modifiers()), event->isAutoRepeat())) {
    event->accept();
  } else {
    QWidget::keyPressEvent(event);
  }
}

// The surface takes every pointer event, so nothing under the viewer reacts.
void PhotoViewerOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void PhotoViewerOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void PhotoViewerOverlay::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void PhotoViewerOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

// Tab must not carry the focus to the editor hidden beneath.
bool PhotoViewerOverlay::focusNextPrevChild(bool) { return true; }

// --- the picture

ViewerPicture::ViewerPicture(PhotoViewerState& state, kit::ImageCache& cache, kit::Clock& clock,
                             std::chrono::milliseconds doubleTap, QWidget* parent)
    : QWidget(parent), state_(state), clock_(clock), doubleTap_(doubleTap), image_(cache, this) {
  setObjectName("viewer-picture");
  setAttribute(Qt::WA_NoMousePropagation);
  connect(&image_, &kit::CachedImage::changed, this, &ViewerPicture::loaded);
}

// Compares photo numbers, not positions: list() maps a position to an index into photos(). When
// the list changes, a photo that moves from position 4 to 3 is not loaded again, while another
// photo arriving at the same position is. A new decode width alone loads nothing.
void ViewerPicture::follow(int decodeWidth) {
  const int shown = state_.list()[static_cast<std::size_t>(state_.index())];
  if (shown == shownPhoto_) return;
  shownPhoto_ = shown;
  width_ = decodeWidth;
  path_ = picturePath(state_.photo());
  // Without a path the missing icon shows at once. image_ may still hold the previous photo's
  // picture, and missing_ is what keeps paintEvent() from drawing it.
  missing_ = !path_;
  if (path_) image_.load(qs(*path_), width_);
  update();
}

// Runs whenever image_ changes. For an unreadable file it asks pictureFallback() for a substitute,
// giving it the path that failed, and the outcome of that load comes back here. The chain ends
// only when pictureFallback() gives none, so it must not keep offering paths without end.
void ViewerPicture::loaded() {
  if (image_.unreadable() && path_) {
    if (const auto fallback = pictureFallback(state_.photo(), *path_)) {
      // Set before load(), so that the next run of loaded() judges the fallback by its own path,
      // however soon the signal comes.
      path_ = fallback;
      image_.load(qs(*path_), width_);
      return;
    }
    missing_ = true;
  } else {
    missing_ = image_.unreadable();
  }
  update();
}

void ViewerPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setClipRect(rect());
  // No image and not missing means the load is still under way: nothing is painted and the
  // overlay's background shows through.
  if (missing_ || image_.current().isNull()) {
    if (missing_) {
      const QRect box((width() - kMissingIcon) / 2, (height() - kMissingIcon) / 2, kMissingIcon, kMissingIcon);
      painter.drawPixmap(box, iconPixmap(QStringLiteral("image_not_supported_outlined"), kMissingIcon, white(0.38),
                                   devicePixelRatioF()));
    }
    return;
  }
  const QImage& image = image_.current();
  const ViewerZoom& zoom = state_.zoom();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Translating before scaling keeps the offset in widget pixels, unaffected by the zoom: a point
  // p lands at offset + scale * p. With scale 2 and offset (-100, -50), the point (100, 50) stays
  // where it is.
  painter.translate(zoom.offset);
  painter.scale(zoom.scale, zoom.scale);
  // Fitted inside the area without cropping, centred.
  const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
  // The bars around the picture are split evenly: a 3000 x 2000 image in a 1200 x 900 area is
  // fitted to 1200 x 800 and starts at y = 50. A smaller image is enlarged to fit in the same way.
  const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  painter.drawImage(target, image);
}

void ViewerPicture::wheelEvent(QWheelEvent* event) {
  event->accept();
  // Only the pointer's position and the direction are passed on, not how far the wheel turned.
  state_.wheel(event->position(), event->angleDelta().y() > 0);
}

void ViewerPicture::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  const QDateTime now = clock_.now();
  // Two presses closer together than doubleTap_ make a double tap, and the second clears
  // lastPress_ so that a third does not make another. With 400 ms, presses at 0, 300 and 500 ms
  // give one double tap at 300, and the press at 500 begins a new pair.
  const bool second = lastPress_ && lastPress_->msecsTo(now) < doubleTap_.count();
  dragFrom_ = event->position();
  dragged_ = false;
  if (second) {
    lastPress_.reset();
    state_.doubleTap(event->position());
  } else {
    lastPress_ = now;
  }
}

void ViewerPicture::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!dragFrom_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPointF delta = event->position() - *dragFrom_;
  // Small movements are held back until the drag distance is reached, so a shaky click does not
  // pan. With a distance of 10, moves to 4 and 8 px do nothing and a move to 12 pans by all 12.
  // From then on every move counts, however small.
  if (!dragged_ && delta.manhattanLength() < QApplication::startDragDistance()) return;
  // A drag is no tap: the next press starts afresh.
  dragged_ = true;
  lastPress_.reset();
  // Moved along with the pointer, so each delta is only the step since the last pan; from the
  // press point the same distance would be added again and again.
  dragFrom_ = event->position();
  state_.pan(delta);
}

void ViewerPicture::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  dragFrom_.reset();
}

// Double taps are counted from presses against the injected clock.
void ViewerPicture::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// --- the filmstrip

ViewerFilmstrip::ViewerFilmstrip(PhotoViewerState& state, kit::ImageCache& cache, QWidget* parent)
    : QWidget(parent), state_(state), cache_(cache) {
  setObjectName("viewer-filmstrip");
  // Without tracking, move events come only while a button is held, and the hand cursor would not
  // appear on hovering over a thumbnail.
  setMouseTracking(true);
  setAttribute(Qt::WA_NoMousePropagation);
  scroll_.setEasingCurve(QEasingCurve::OutQuad);
  connect(&scroll_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setOffset(value.toDouble()); });
  fade_.setStartValue(0.0);
  fade_.setEndValue(1.0);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  kit::installAccessibleItems(this);
  // Starts out as the photo already shown, so the first centre() begins no fade and reports no
  // focus change.
  before_ = state_.list()[static_cast<std::size_t>(state_.index())];
}

// Every change of the offset, by animation, wheel or resize, goes through here and is held to the
// scrollable range. std::clamp needs its bounds in order, so filmstripExtent() must not return a
// negative number.
void ViewerFilmstrip::setOffset(double offset) {
  offset_ = std::clamp(offset, 0.0, filmstripExtent(state_.count(), width()));
  update();
}

void ViewerFilmstrip::centre(bool animate) {
  const double target = ui::filmstripOffset(state_.index(), state_.count(), width());
  // An animation still running would overwrite the new offset with its next value, and start()
  // does nothing while one runs.
  scroll_.stop();
  const int ms = animate ? kit::scaledMs(180ms) : 0;
  const int shown = state_.list()[static_cast<std::size_t>(state_.index())];
  if (shown != before_) {
    shownChanged(before_);
    kit::accessibleItemFocused(this, state_.index());
  }
  before_ = shown;
  // Covers both a caller that wants no animation and a duration that scaledMs() brings down to
  // zero.
  if (ms <= 0) {
    setOffset(target);
    return;
  }
  // Begins at the present offset, wherever an interrupted scroll left it, so quick steps through
  // the photos do not make the strip jump.
  scroll_.setStartValue(offset_);
  scroll_.setEndValue(target);
  scroll_.setDuration(ms);
  scroll_.start();
}

void ViewerFilmstrip::shownChanged(int) {
  // Stopped first because start() has no effect on a running animation; a quick second change then
  // fades from 0 again.
  fade_.stop();
  const int ms = kit::scaledMs(120ms);
  if (ms <= 0) {
    update();
    return;
  }
  fade_.setDuration(ms);
  fade_.start();
}

// Gives a position's rectangle in strip coordinates with the scroll offset taken off, so it can
// lie left or right of the visible part. itemAt() undoes the same sum, and a change to one needs
// the same change in the other.
QRect ViewerFilmstrip::itemRect(int position) const {
  const double x = viewer::kStripPadding + position * viewer::kStripItem - offset_;
  return QRect(static_cast<int>(std::lround(x)), static_cast<int>(viewer::kStripVertical),
               static_cast<int>(viewer::kStripItem), static_cast<int>(viewer::kStripHeight - 2 * viewer::kStripVertical));
}

int ViewerFilmstrip::itemAt(QPoint point) const {
  if (point.y() < viewer::kStripVertical || point.y() >= viewer::kStripHeight - viewer::kStripVertical) return -1;
  const double x = point.x() + offset_ - viewer::kStripPadding;
  // Tested before the conversion below, which cuts toward zero: a point just left of the first
  // item would give something like -0.3 and count as item 0.
  if (x < 0) return -1;
  const int item = static_cast<int>(x / viewer::kStripItem);
  return item < state_.count() ? item : -1;
}

// Keyed by photo number, so a thumbnail stays with its photo when positions shift. The load is
// requested only when the entry is made. A photo without a strip path still gets an entry, which
// stays empty and is painted as a plain tile. The pointer is good until forgetHidden() deletes it.
kit::CachedImage* ViewerFilmstrip::imageFor(int photo) {
  auto found = images_.find(photo);
  if (found != images_.end()) return found->second;
  auto* image = new kit::CachedImage(cache_, this);
  connect(image, &kit::CachedImage::changed, this, qOverload<>(&QWidget::update));
  images_.emplace(photo, image);
  if (const auto path = stripPath(state_.photos()[static_cast<std::size_t>(photo)])) {
    image->load(qs(*path), viewer::kStripDecodeWidth);
  }
  return image;
}

void ViewerFilmstrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient gradient(0, height(), 0, 0);
  gradient.setColorAt(0, black(0.8));
  gradient.setColorAt(1, black(0));
  painter.fillRect(rect(), gradient);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);

  // With no fade running t is 1, which gives the shown item 0.6 + 0.4 = 1, full opacity. Halfway
  // through a fade it stands at 0.8.
  const double t = fade_.state() == QAbstractAnimation::Running ? fade_.currentValue().toDouble() : 1.0;
  const int shown = state_.list()[static_cast<std::size_t>(state_.index())];
  // Only the items in view are made and drawn.
  const int first = std::max(0, static_cast<int>((offset_ - viewer::kStripPadding) / viewer::kStripItem));
  // Both ends are inclusive and take in items cut by the edge. If an item were 64 px wide and the
  // padding 16, an offset of 400 and a width of 800 would give 384 / 64 = 6 for first and 1184 /
  // 64 = 18 for last.
  const int last = std::min(state_.count() - 1,
                            static_cast<int>((offset_ + width() - viewer::kStripPadding) / viewer::kStripItem));
  for (int position = first; position <= last; ++position) {
    const int photo = state_.list()[static_cast<std::size_t>(position)];
    const QRectF item = QRectF(itemRect(position)).adjusted(4, 0, -4, 0);
    double opacity = 0.6;
    if (photo == shown) opacity = 0.6 + 0.4 * t;
    else if (photo == before_ && t < 1.0) opacity = 1.0 - 0.4 * t;
    painter.setOpacity(opacity);
    const QRectF inner = item.adjusted(2, 2, -2, -2);
    kit::CachedImage* image = imageFor(photo);
    QPainterPath clip;
    clip.addRoundedRect(inner, 2, 2);
    if (!image->current().isNull() && !image->unreadable()) {
      const QImage& picture = image->current();
      // Cropped to fill the square.
      const QSizeF cover = QSizeF(picture.size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
      // The overhang is split between both sides: a 3:2 picture over a 60 x 60 square becomes 90 x
      // 60 and starts 15 px left of it, and the clip path cuts off the rest.
      const QRectF target(inner.center() - QPointF(cover.width() / 2, cover.height() / 2), cover);
      painter.save();
      painter.setClipPath(clip);
      painter.drawImage(target, picture);
      painter.restore();
    } else {
      painter.fillPath(clip, white(0.12));
    }
    if (photo == shown) {
      painter.setPen(QPen(Qt::white, 2));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(item.adjusted(1, 1, -1, -1), 3, 3);
    }
  }
  painter.setOpacity(1);
  // Comes after the loop because it deletes images; those just painted lie within the range it
  // keeps.
  forgetHidden(first, last);
}

void ViewerFilmstrip::forgetHidden(int first, int last) {
  constexpr int kKeptAround = 32;
  // The slack avoids a clean-up on every paint. With positions 6 to 18 in view, up to 13 + 64 = 77
  // images may pile up; beyond that, only those at positions 0 to 50 are kept. Images of photos no
  // longer in the list go as well.
  if (static_cast<int>(images_.size()) <= last - first + 1 + 2 * kKeptAround) return;
  std::unordered_set<int> near;
  for (int position = std::max(0, first - kKeptAround); position <= std::min(state_.count() - 1, last + kKeptAround);
       ++position) {
    near.insert(state_.list()[static_cast<std::size_t>(position)]);
  }
  for (auto it = images_.begin(); it != images_.end();) {
    if (near.count(it->first)) {
      ++it;
    } else {
      delete it->second;
      it = images_.erase(it);
    }
  }
}

void ViewerFilmstrip::mousePressEvent(QMouseEvent* event) {
  event->accept();
  const int item = itemAt(event->position().toPoint());
  if (item >= 0 && event->button() == Qt::LeftButton) state_.go(item);
}

void ViewerFilmstrip::mouseMoveEvent(QMouseEvent* event) {
  setCursor(itemAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ViewerFilmstrip::wheelEvent(QWheelEvent* event) {
  event->accept();
  // Touchpads usually report pixels, which are used as they are. A plain wheel gives only an
  // angle, 120 for a usual notch, which becomes 60 px.
  const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
  // The stronger axis wins, so an ordinary vertical wheel also moves this horizontal strip.
  const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
  // A centring scroll still under way would otherwise pull the strip back from where the user
  // turns it.
  scroll_.stop();
  setOffset(offset_ - step);
}

void ViewerFilmstrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The scrollable range depends on the width, so the old offset is put through the clamp again;
  // in a wider strip it may lie past the new end.
  setOffset(offset_);
}

}  // namespace sorvia::ui
