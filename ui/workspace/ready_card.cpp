/*
 * Builds the card for a finished package: a cover, a heading with send and share buttons, a check
 * button, and a band with the access code. The constructor creates the widgets once; setProps
 * later swaps the data and callbacks, which the click handlers read from props_ when clicked.
 * Cover and code are read on a pool, each under a generation number by which late results are
 * dropped. The card's width picks the side-by-side or stacked form; the band's form also depends
 * on how wide the code is, so a newly read code lays the card out again.
 */
#include "ui/workspace/ready_card.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "assets/assets.h"
#include "core/package/crypto/access_code.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/kit/image_cache.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/pool.h"
#include "ui/projects/page_parts.h"

namespace sorvia::ui {

namespace {

// A card of 639 px takes the narrow form, one of 640 the wide form.
constexpr int kNarrowBelow = 640;
constexpr int kPadding = 24;
constexpr int kNarrowBottom = 16;
constexpr int kNarrowPhotoHeight = 190;
constexpr int kCoverDecodeWidth = 640;
constexpr int kPhotoRadius = 14;
constexpr int kRoundButton = 28;
constexpr int kPicture = 52;
constexpr int kCheckHeight = 40;
// Below this the access-code notice beside the code would read a word a line.
constexpr int kNoticeMinWidth = 240;
// The rule across a wide card lies this far above photo height, from the card's top edge: 13 px
// above the row of the check button, which ends a column as high as the photo.
constexpr int kRuleAbovePhotoHeight = 29;

QColor withAlpha(QRgb rgb, double alpha) {
  QColor colour(rgb);
  colour.setAlphaF(alpha);
  return colour;
}

// Scales to device pixels and then records the ratio, so the picture stays sharp and still
// measures side in layout units: 28 at a ratio of 2 holds 56 pixels. A picture that is not square
// ends up shorter on one side. The result is null when the file cannot be loaded.
QPixmap picture(const QString& name, int side, double dpr) {
  QPixmap source(assets::imagePath(name));
  if (source.isNull()) return {};
  QPixmap scaled = source.scaled(QSize(side, side) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  scaled.setDevicePixelRatio(dpr);
  return scaled;
}

// A white link symbol on a black disc, drawn rather than bundled.
QPixmap linkPicture(int side, double dpr) {
  QPixmap pixmap(QSize(side, side) * dpr);
  // Set before the painter is opened, so that all the drawing below is in layout units and not in
  // device pixels.
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawEllipse(QRectF(0, 0, side, side));
  // The symbol is drawn lying flat around the centre of the disc, and the rotation turns its right
  // end upwards.
  painter.translate(side / 2.0, side / 2.0);
  painter.rotate(-45);
  QPen pen(Qt::white, side * 0.09);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // For a side of 28, w is 8.4 and h 5.6: the left ring runs from -9.24 to -0.84, the right one
  // mirrors it, and the bar from -2.94 to 2.94 bridges the gap between them.
  const double w = side * 0.30, h = side * 0.20, r = h / 2;
  painter.drawRoundedRect(QRectF(-w - w * 0.1, -h / 2, w, h), r, r);
  painter.drawRoundedRect(QRectF(w * 0.1, -h / 2, w, h), r, r);
  painter.drawLine(QPointF(-w * 0.35, 0), QPointF(w * 0.35, 0));
  return pixmap;
}

}  // namespace

// The cover in a rounded box; a photo icon while there is none or it cannot be read.
class ReadyCardPhoto : public QWidget {
 public:
  explicit ReadyCardPhoto(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("stage-cover")); }
  // A null image is allowed and brings the icon back.
  void setImage(QImage image) {
    image_ = std::move(image);
    update();
  }
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kPhotoRadius, kPhotoRadius);
    painter.setClipPath(shape);
    // Filled before the picture, which need not cover the box: at a height of 190 a 640 × 480
    // cover is 253 px wide, and in a box of 500 this colour shows for about 123 px on either side.
    painter.fillRect(rect(), theme.brightness == Brightness::dark ? QColor(theme.scheme.surfaceContainerHigh)
                                                                  : QColor(0xC9, 0xD1, 0xDB));
    if (!image_.isNull()) {
      // Scaled to the box's height, centred, the sides cut off where it is wider.
      const double scale = double(height()) / image_.height();
      const QSizeF size(image_.width() * scale, height());
      const QRectF target((width() - size.width()) / 2, 0, size.width(), size.height());
      painter.drawImage(target, image_);
      return;
    }
    const int side = 40;
    const QPixmap icon = kit::renderIcon(assets::kIconFolder, QStringLiteral("photo_library_outlined"),
                                         QSize(side, side), QColor(theme.scheme.onSurfaceVariant), devicePixelRatioF());
    painter.drawPixmap(QPoint((width() - side) / 2, (height() - side) / 2), icon);
  }

 private:
  QImage image_;
};

// The band with the access code; its lower corners follow the card's.
class ReadyCardCodeBand : public QWidget {
 public:
  explicit ReadyCardCodeBand(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("access-code-band")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = theme.metrics.cardRadius;
    QPainterPath shape;
    const QRectF box(rect());
    shape.moveTo(box.topLeft());
    shape.lineTo(box.topRight());
    shape.lineTo(box.right(), box.bottom() - r);
    shape.quadTo(box.bottomRight(), QPointF(box.right() - r, box.bottom()));
    shape.lineTo(box.left() + r, box.bottom());
    shape.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - r));
    shape.closeSubpath();
    // The upper corners are square because the band joins the card's body there.
    painter.fillPath(shape, withAlpha(theme.scheme.primary, 0.20));
  }
};

// Goes by the file name's ending alone, in upper or lower case; the file is not opened.
bool isEncryptedPackage(const QString& path) { return path.endsWith(QStringLiteral(".qvet"), Qt::CaseInsensitive); }

// Gives the form and the photo's size for a card width. 600 is narrow, with a photo of 552 × 190;
// 800 is wide, with 228 × 160. In the wide form the clamp holds the photo at 220 × 154 up to a
// card of about 772 and at 340 × 238 from about 1193 on. A narrow card under 48 px gets a photo
// width of 0, not a negative one.
ReadyCardGeometry readyCardGeometry(int width) {
  if (width < kNarrowBelow) return {true, QSize(std::max(0, width - 2 * kPadding), kNarrowPhotoHeight)};
  const double photoWidth = std::clamp(width * 0.285, 220.0, 340.0);
  // Rounded, so that 340 × 0.7 is 238 and not a hair below it.
  return {false, QSize(static_cast<int>(std::lround(photoWidth)), static_cast<int>(std::lround(photoWidth * 0.7)))};
}

// Runs on a pool thread, so it works from its arguments and touches no widget. No value means
// there is nothing to show: either the package is not encrypted, in which case the store is not
// asked, or the store holds no code.
std::optional<QString> readShownAccessCode(const QString& projectFolder, bool encryptedPackage) {
  if (!encryptedPackage) return std::nullopt;
  // Built from UTF-16, so folder names outside ASCII do not depend on the system's narrow
  // encoding.
  const std::filesystem::path folder(projectFolder.toStdU16String());
  const std::optional<std::string> code = AccessCodeStore::forProjectDirectory(folder).read();
  if (!code) return std::nullopt;
  return QString::fromStdString(formatAccessCode(*code));
}

ReadyToSendCard::ReadyToSendCard(ReadyToSendCardProps props, QWidget* parent)
    : QFrame(parent), props_(std::move(props)) {
  setObjectName(QStringLiteral("ready-card"));
  setProperty("variant", QStringLiteral("card"));
  const Theme& theme = themeOf(this);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* body = new QWidget(this);
  // The padding is set on body_ and not on outer, so the band added to outer further down reaches
  // the card's edges.
  body_ = new QVBoxLayout(body);
  body_->setSpacing(0);
  top_ = new QBoxLayout(QBoxLayout::LeftToRight);
  top_->setSpacing(kPadding);
  body_->addLayout(top_);
  outer->addWidget(body);

  photo_ = new ReadyCardPhoto(body);
  top_->addWidget(photo_, 0, Qt::AlignTop);

  column_ = new QWidget(body);
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setContentsMargins(0, 0, 0, 0);
  columnLayout_->setSpacing(0);
  auto* headingRow = new QHBoxLayout;
  headingRow->setSpacing(12);
  TextStyle headingStyle = theme.text.headlineMedium;
  headingStyle.size = 40;
  headingStyle.weight = 700;
  heading_ = styledLabel(QStringLiteral("Ready to send"), headingStyle, column_);
  heading_->setObjectName(QStringLiteral("ready-heading"));
  heading_->setAccessibleName(QStringLiteral("Ready to send"));
  picture_ = new QLabel(column_);
  picture_->setObjectName(QStringLiteral("ready-picture"));
  picture_->setFixedSize(kPicture, kPicture);
  headingRow->addWidget(heading_);
  headingRow->addWidget(picture_);
  headingRow->addStretch(1);
  columnLayout_->addLayout(headingRow);
  columnLayout_->addSpacing(12);

  auto* sendRow = new QWidget(column_);
  auto* flow = new kit::FlowLayout(sendRow, 12, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  send_ = new QPushButton(QStringLiteral("Send to customer"), sendRow);
  send_->setObjectName(QStringLiteral("send-to-customer"));
  send_->setProperty("variant", QStringLiteral("filled"));
  // The chevron follows the text.
  send_->setLayoutDirection(Qt::RightToLeft);
  connect(send_, &QPushButton::clicked, this, [this] {
    if (props_.onSend) props_.onSend();
  });
  flow->addWidget(send_);
  // Makes one round share button, adds it to the flow and returns it so that applyLook can set its
  // icon. Unlike the send button, these stay enabled without a handler; a click then does nothing.
  auto round = [this, sendRow, flow](const QString& key, const QString& tip, ShareChannel channel) {
    auto* button = new QToolButton(sendRow);
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFixedSize(kRoundButton, kRoundButton);
    button->setIconSize(QSize(kRoundButton, kRoundButton));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; background: transparent; }"));
    connect(button, &QToolButton::clicked, this, [this, channel] {
      if (props_.onShare) props_.onShare(channel);
    });
    flow->addWidget(button);
    return button;
  };
  shareLink_ = round(QStringLiteral("share-link"), QStringLiteral("Copy link"), ShareChannel::link);
  shareTelegram_ = round(QStringLiteral("share-telegram"), QStringLiteral("Share on Telegram"), ShareChannel::telegram);
  shareWhatsapp_ = round(QStringLiteral("share-whatsapp"), QStringLiteral("Share on WhatsApp"), ShareChannel::whatsapp);
  columnLayout_->addWidget(sendRow);

  // The column layout owns this spacer; the pointer is kept because applyGeometry switches it
  // between a fixed gap and one that grows.
  checkGap_ = new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Fixed);
  columnLayout_->addItem(checkGap_);
  check_ = new QPushButton(QStringLiteral("Check for customer selection"), column_);
  check_->setObjectName(QStringLiteral("check-selection-stage"));
  check_->setFixedHeight(kCheckHeight);
  // Lower than the buttons' usual least height, which would draw it past its bottom edge: the
  // style's heights count inside the 1 px edge.
  check_->setStyleSheet(QStringLiteral("QPushButton { min-height: %1px; max-height: %1px; }").arg(kCheckHeight - 2));
  connect(check_, &QPushButton::clicked, this, [this] {
    if (props_.onCheck) props_.onCheck();
  });
  columnLayout_->addWidget(check_, 0, Qt::AlignLeft);
  top_->addWidget(column_, 1);

  band_ = new ReadyCardCodeBand(this);
  bandLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, band_);
  bandLayout_->setContentsMargins(kPadding, 16, kPadding, 16);
  bandLayout_->setSpacing(0);
  TextStyle codeStyle = theme.text.headlineMedium;
  codeStyle.size = 44;
  codeStyle.weight = 700;
  codeStyle.letterSpacing = 1.5;
  codeLabel_ = styledLabel(QString(), codeStyle, band_);
  codeLabel_->setObjectName(QStringLiteral("access-code-value"));
  // The code is shown letter for letter; with automatic detection, text that looked like markup
  // would be rendered as such.
  codeLabel_->setTextFormat(Qt::PlainText);
  codeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  copy_ = new QPushButton(QStringLiteral("Copy Code"), band_);
  copy_->setObjectName(QStringLiteral("access-code-copy"));
  copy_->setProperty("variant", QStringLiteral("text"));
  copy_->setIconSize(QSize(26, 26));
  connect(copy_, &QPushButton::clicked, this, &ReadyToSendCard::copyCode);
  notice_ = new QWidget(band_);
  notice_->setObjectName(QStringLiteral("access-code-notice"));
  auto* noticeRow = new QHBoxLayout(notice_);
  noticeRow->setContentsMargins(0, 0, 0, 0);
  noticeRow->setSpacing(8);
  noticeIcon_ = new QLabel(notice_);
  noticeIcon_->setFixedSize(26, 26);
  TextStyle noticeStyle = theme.text.bodySmall;
  noticeStyle.weight = 700;
  QLabel* noticeText = styledLabel(QStringLiteral("Give this access code to your customer, separately from the package "
                                                  "file or link. Without it the package cannot be opened."),
                                   noticeStyle, notice_);
  noticeText->setWordWrap(true);
  noticeRow->addWidget(noticeIcon_, 0, Qt::AlignTop);
  noticeRow->addWidget(noticeText, 1);
  bandLayout_->addWidget(codeLabel_);
  bandLayout_->addWidget(copy_);
  bandLayout_->addWidget(notice_, 1);
  // Stays hidden until readCode has found a code, so a card without one shows no empty band.
  band_->hide();
  outer->addWidget(band_);

  // The widgets must all exist by now. The first applyGeometry runs with an empty code label;
  // readCode repeats it when its result is in.
  applyLook();
  applyActions();
  applyGeometry(width());
  loadCover();
  readCode();
}

void ReadyToSendCard::setProps(ReadyToSendCardProps props) {
  // Worked out before props_ is overwritten, as it needs the old values. With the same folder and
  // the same kind of package the shown code stays and the store is not read again.
  const bool reread =
      props.projectFolder != props_.projectFolder || props.encryptedPackage != props_.encryptedPackage;
  props_ = std::move(props);
  applyActions();
  // Called without a test here, because loadCover itself compares the path with the one it last
  // took up.
  loadCover();
  if (reread) readCode();
}

void ReadyToSendCard::readCode() {
  // Each read gets its own number. If folder A starts read 1 and a switch to folder B starts read
  // 2, a late result of read 1 finds the counter at 2 and is dropped, so B never shows A's code.
  const std::uint64_t generation = ++codeGeneration_;
  // Copied for the pool thread, since props_ belongs to the UI thread and may be replaced while
  // the read runs.
  const QString folder = props_.projectFolder;
  const bool encrypted = props_.encryptedPackage;
  kit::runOnPool(
      this, [folder, encrypted] { return readShownAccessCode(folder, encrypted); },
      [this, generation](std::optional<QString> code) {
        if (generation != codeGeneration_) return;
        code_ = std::move(code);
        // Must come before applyGeometry, which measures this label to place the notice.
        codeLabel_->setText(code_.value_or(QString()));
        band_->setVisible(code_.has_value());
        applyGeometry(width());  // the code's width decides where the notice goes
        // Sent after each current read, also when no code was found or the code is the same as
        // before.
        emit codeChanged();
      },
      [](std::exception_ptr) {});
}

void ReadyToSendCard::loadCover() {
  if (coverLoaded_ == props_.coverPath) return;
  // Remembers the path that was asked for, not one that was decoded, so a cover that cannot be
  // read is not tried again until the path changes.
  coverLoaded_ = props_.coverPath;
  // Counted up before the test for a missing path, so that removing the cover also drops a decode
  // still under way; otherwise the old picture would come back.
  const std::uint64_t generation = ++coverGeneration_;
  if (!props_.coverPath) {
    photo_->setImage({});
    return;
  }
  const QString path = *props_.coverPath;
  // The old picture stays until the new one is decoded; one that cannot be read shows the icon.
  kit::runOnPool(
      this, [path] { return kit::decodeAtWidth(path, kCoverDecodeWidth); },
      [this, generation](QImage image) {
        if (generation == coverGeneration_) photo_->setImage(std::move(image));
      },
      [this, generation](std::exception_ptr) {
        if (generation == coverGeneration_) photo_->setImage({});
      });
}

// Without a relay the check button is hidden; with one but no handler it is shown disabled. The
// send button stays visible and is only disabled.
void ReadyToSendCard::applyActions() {
  send_->setEnabled(static_cast<bool>(props_.onSend));
  check_->setVisible(props_.relayAvailable);
  check_->setEnabled(static_cast<bool>(props_.onCheck));
}

// Theme colours and the pixel ratio are baked into these pictures, so a change of theme needs them
// made again; changeEvent calls this for that.
void ReadyToSendCard::applyLook() {
  const Theme& theme = themeOf(this);
  const double dpr = devicePixelRatioF();
  picture_->setPixmap(picture(QStringLiteral("package_ready.png"), kPicture, dpr));
  shareLink_->setIcon(QIcon(linkPicture(kRoundButton, dpr)));
  shareTelegram_->setIcon(QIcon(picture(QStringLiteral("share_telegram.png"), kRoundButton, dpr)));
  shareWhatsapp_->setIcon(QIcon(picture(QStringLiteral("share_whatsapp.png"), kRoundButton, dpr)));
  send_->setIcon(kit::tintedIcon(assets::kIconFolder, QStringLiteral("chevron_right"), QColor(theme.scheme.onPrimary)));
  check_->setIcon(kit::tintedIcon(assets::kIconFolder, QStringLiteral("mail_outline"), QColor(theme.scheme.primary)));
  copy_->setIcon(kit::tintedIcon(assets::kIconFolder, QStringLiteral("content_copy"), QColor(theme.scheme.primary)));
  noticeIcon_->setPixmap(kit::renderIcon(assets::kIconFolder, QStringLiteral("info_outline"), QSize(26, 26),
                                         withAlpha(theme.scheme.error, 0.78), dpr));
  QColor code(theme.scheme.onSurface);
  code.setAlphaF(0.78);
  // HexArgb keeps the alpha in the colour's name; the plain name would drop it and the code would
  // be drawn at full strength.
  codeLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(code.name(QColor::HexArgb)));
}

// Tells whether code, button and notice fit side by side. With a code of 300 px and a button of
// 140, a card of 1000 leaves 1000 - 48 - 300 - 8 - 140 - 24 = 480 for the notice, which is enough;
// a card of 700 leaves 180, so the notice goes below. The 8 and the 24 must match the gaps set in
// applyGeometry.
bool ReadyToSendCard::bandInRow(int width) const {
  if (readyCardGeometry(width).narrow) return false;
  // The notice fills what the code and its button leave; too little of it and it reads one
  // word a line, so it goes under them instead.
  const int room = width - 2 * kPadding - codeLabel_->sizeHint().width() - 8 - copy_->sizeHint().width() - 24;
  return room >= kNoticeMinWidth;
}

// Brings the layouts into the form for a width. Photo size and column height are set on each call,
// but directions, margins and the band's items only when their form changes.
void ReadyToSendCard::applyGeometry(int width) {
  const ReadyCardGeometry next = readyCardGeometry(width);
  const bool row = bandInRow(width);
  // Compared before geometry_ is overwritten below. placed_ is false on the first call only, which
  // makes that call set up both forms whatever the fields hold.
  const bool formChanged = !placed_ || next.narrow != geometry_.narrow;
  const bool bandChanged = !placed_ || row != bandRow_;
  placed_ = true;
  geometry_ = next;
  bandRow_ = row;
  if (geometry_.narrow) {
    // As wide as the card's inside, whatever that is: the photo never holds the card wider.
    photo_->setMinimumSize(0, geometry_.photo.height());
    // Lifts the limit that setFixedSize put on the width in the wide form; without it the photo
    // would keep its old width after the card turns narrow.
    photo_->setMaximumSize(QWIDGETSIZE_MAX, geometry_.photo.height());
    photo_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  } else {
    photo_->setFixedSize(geometry_.photo);
    photo_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  if (formChanged) {
    if (geometry_.narrow) {
      top_->setDirection(QBoxLayout::TopToBottom);
      top_->setSpacing(16);
      body_->setContentsMargins(kPadding, kPadding, kPadding, kNarrowBottom);
      checkGap_->changeSize(0, 16, QSizePolicy::Minimum, QSizePolicy::Fixed);
    } else {
      top_->setDirection(QBoxLayout::LeftToRight);
      top_->setSpacing(kPadding);
      body_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
      // Here the gap grows with the column, which line by line pushes the check button to the
      // bottom, level with the photo's lower edge.
      checkGap_->changeSize(0, 16, QSizePolicy::Minimum, QSizePolicy::Expanding);
    }
  }
  // Gives the growing gap its room: in the wide form the column is at least as tall as the photo.
  // The stacked form has no such need.
  column_->setMinimumHeight(geometry_.narrow ? 0 : geometry_.photo.height());
  if (bandChanged) {
    // In a row: code, 8, button, 24, the notice filling the rest. Stacked: code, button, 8,
    // notice. The items go, the widgets they held stay.
    bandLayout_->setDirection(bandRow_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    while (QLayoutItem* item = bandLayout_->takeAt(0)) delete item;
    bandLayout_->addWidget(codeLabel_);
    bandLayout_->addSpacing(bandRow_ ? 8 : 0);
    // Stacked, the button is held to the left at its own width; without an alignment it would
    // stretch across the band.
    bandLayout_->addWidget(copy_, 0, bandRow_ ? Qt::Alignment() : Qt::AlignLeft);
    bandLayout_->addSpacing(bandRow_ ? 24 : 8);
    bandLayout_->addWidget(notice_, 1);
  }
  // The layout does not notice changeSize on a spacer it already holds, so its cached sizes have
  // to be thrown away by hand.
  columnLayout_->invalidate();
  // The rule drawn in paintEvent depends on the photo's height and on the form, so it has to be
  // drawn again too.
  update();
}

// Copies the code as it is shown, in the form formatAccessCode gave it. Without a message bar the
// code is still copied, just without a notice.
void ReadyToSendCard::copyCode() {
  if (!code_) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(*code_);
  if (kit::MessageBar* bar = kit::MessageBar::of(this)) {
    bar->hideMessage();
    bar->showMessage(QStringLiteral("Access code copied."), std::chrono::seconds(4));
  }
}

void ReadyToSendCard::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Lays out again only when the width leads to another result, so resizing within one form, with
  // the photo's size unchanged, costs no layout work.
  if (readyCardGeometry(width()) != geometry_ || bandInRow(width()) != bandRow_) applyGeometry(width());
}

void ReadyToSendCard::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  // The rule parts the send row from the check button's row; with no such row it would cross
  // empty space, and left of the photo it would run through the card's margin.
  if (geometry_.narrow || !check_->isVisibleTo(this)) return;
  const Theme& theme = themeOf(this);
  QPainter painter(this);
  // With a photo 238 px high the rule lies at 209. The photo starts below the 24 px padding and
  // ends at 262, so the check button's row starts at 222, 13 px under the rule.
  const int y = geometry_.photo.height() - kRuleAbovePhotoHeight;
  // The column's left edge is taken in the card's coordinates, as body lies between the two; from
  // there the rule runs to the card's right edge, across the padding.
  const int left = column_->mapTo(this, QPoint(0, 0)).x();
  painter.fillRect(QRect(left, y, width() - left, 1), withAlpha(theme.scheme.outlineVariant, 0.70));
}

void ReadyToSendCard::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) applyLook();
}

}  // namespace sorvia::ui
