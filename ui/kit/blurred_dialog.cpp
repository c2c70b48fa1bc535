#include "ui/kit/blurred_dialog.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include "ui/kit/animation.h"
#include "ui/kit/overlay_host.h"

namespace sorvia::kit {

using namespace std::chrono_literals;

namespace {
constexpr double kBlurSigma = 2.5;
constexpr int kDimAlpha = 102;  // 40 % black
constexpr auto kFade = 200ms;

bool inside(const QWidget* widget, const QWidget* ancestor) {
  return widget && ancestor && (widget == ancestor || ancestor->isAncestorOf(widget));
}

bool takesTab(const QWidget* widget) {
  return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(widget->window());
}

// One pass of a separable blur along rows (horizontal) or columns, with weights in 1/65536.
// Each line is copied into a buffer padded with its end pixels, so the inner loop has no
// bounds to check.
void blurPass(const QImage& from, QImage& to, const std::vector<std::uint32_t>& kernel, bool horizontal) {
  const int radius = static_cast<int>(kernel.size() / 2);
  const int length = horizontal ? from.width() : from.height();
  const int lines = horizontal ? from.height() : from.width();
  const auto stride = static_cast<qsizetype>(from.bytesPerLine() / 4);
  const auto* source = reinterpret_cast<const QRgb*>(from.constBits());
  auto* target = reinterpret_cast<QRgb*>(to.bits());
  const qsizetype step = horizontal ? 1 : stride;
  std::vector<QRgb> line(static_cast<size_t>(length + 2 * radius));
  for (int l = 0; l < lines; ++l) {
    const qsizetype start = horizontal ? l * stride : l;
    for (int i = 0; i < length; ++i) line[static_cast<size_t>(i + radius)] = source[start + i * step];
    std::fill(line.begin(), line.begin() + radius, line[static_cast<size_t>(radius)]);
    std::fill(line.end() - radius, line.end(), line[static_cast<size_t>(radius + length - 1)]);
    for (int i = 0; i < length; ++i) {
      std::uint32_t a = 1u << 15, r = 1u << 15, g = 1u << 15, b = 1u << 15;  // rounded
      const QRgb* window = line.data() + i;
      for (size_t k = 0; k < kernel.size(); ++k) {
        const QRgb p = window[k];
        const std::uint32_t weight = kernel[k];
        a += weight * qAlpha(p);
        r += weight * qRed(p);
        g += weight * qGreen(p);
        b += weight * qBlue(p);
      }
      target[start + i * step] = qRgba(static_cast<int>(r >> 16), static_cast<int>(g >> 16), static_cast<int>(b >> 16), static_cast<int>(a >> 16));
    }
  }
}
}  // namespace

QImage gaussianBlur(const QImage& image, double sigma) {
  if (image.isNull() || sigma <= 0) return image;
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> exact(static_cast<size_t>(2 * radius + 1));
  double sum = 0;
  for (int k = -radius; k <= radius; ++k) {
    const double weight = std::exp(-(k * k) / (2 * sigma * sigma));
    exact[static_cast<size_t>(k + radius)] = weight;
    sum += weight;
  }
  // Fixed-point weights that add up to exactly one, so flat areas stay exactly as they were.
  std::vector<std::uint32_t> kernel(exact.size());
  std::uint32_t total = 0;
  for (size_t i = 0; i < exact.size(); ++i) {
    kernel[i] = static_cast<std::uint32_t>(std::lround(exact[i] / sum * 65536.0));
    total += kernel[i];
  }
  kernel[static_cast<size_t>(radius)] += 65536u - total;
  // Premultiplied, so transparent pixels do not bleed their colour.
  QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage across(source.size(), source.format());
  QImage result(source.size(), source.format());
  blurPass(source, across, kernel, true);
  blurPass(across, result, kernel, false);
  result.setDevicePixelRatio(image.devicePixelRatio());
  return result;
}

QImage blurBackdrop(const QImage& snapshot, double sigma) {
  if (snapshot.isNull()) return snapshot;
  // At half size the blur costs a quarter; the halving and the smooth enlarging add about
  // 0.5 and 0.4 pixels of blur of their own, which the blur at half size leaves out.
  const double dpr = snapshot.devicePixelRatio();
  const double full = sigma * dpr;
  const double rest = std::sqrt(std::max(0.0, full * full - 0.5 * 0.5 - 0.4 * 0.4));
  QImage half = snapshot.scaled(std::max(1, snapshot.width() / 2), std::max(1, snapshot.height() / 2), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
  half.setDevicePixelRatio(1);
  QImage blurred = gaussianBlur(half, rest / 2).scaled(snapshot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  blurred.setDevicePixelRatio(dpr);
  return blurred;
}

BlurredDialog::BlurredDialog(QWidget* context, bool barrierDismissible)
    : dismissible_(barrierDismissible), caller_(context), focusBefore_(QApplication::focusWidget()) {
  setFocusPolicy(Qt::StrongFocus);
  hide();
  // Under the views already there, and hidden, until it appears: it holds the window's
  // shortcuts from now on.
  setParent(OverlayHost::of(context->window()));

  // The caller going away closes the dialog; nobody is left to read the answer.
  connect(context, &QObject::destroyed, this, [this] { finish(std::nullopt); });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { confineFocus(now); });
  qApp->installEventFilter(this);
  appearWhenClear();
}

void BlurredDialog::appearWhenClear() {
  if (closing_ || appeared_) return;
  // A dialog that follows another waits until that one has faded out: its snapshot would
  // otherwise hold the other's backdrop, twice dimmed, and hide what changed beneath.
  auto* host = qobject_cast<OverlayHost*>(parentWidget());
  if (host) {
    for (QObject* child : host->children()) {
      auto* leaving = qobject_cast<BlurredDialog*>(child);
      if (leaving && leaving != this && leaving->closing_) {
        connect(leaving, &QObject::destroyed, this, &BlurredDialog::appearWhenClear, Qt::UniqueConnection);
        return;
      }
    }
  }
  appeared_ = true;
  QWidget* covered = host ? host->parentWidget() : window();
  backdrop_ = QPixmap::fromImage(blurBackdrop(covered->grab().toImage(), kBlurSigma));
  if (host) {
    host->insert(this);
    host->setModal(this, true);
  } else {
    show();
  }
  focusFirst();

  if (const int ms = scaledMs(kFade); ms > 0) {
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(ms);
    fade->setEndValue(1.0);
    connect(fade, &QAbstractAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  }
}

BlurredDialog::~BlurredDialog() {
  // Focus moves while the widget part goes; this part is gone by then.
  disconnect(qApp, nullptr, this, nullptr);
  result_.resolve(std::nullopt);
}

void BlurredDialog::setContent(QWidget* content) {
  content_ = content;
  content->setParent(this);
  content->show();
  centre();
  focusFirst();
}

void BlurredDialog::focusFirst() {
  QWidget* content = content_;
  if (!content) {
    setFocus(Qt::OtherFocusReason);
    return;
  }
  for (QWidget* w = content->nextInFocusChain(); w != content; w = w->nextInFocusChain()) {
    if (inside(w, content) && takesTab(w)) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  setFocus(Qt::OtherFocusReason);
}

void BlurredDialog::close(QVariant value) { finish(std::move(value)); }

void BlurredDialog::dismiss() { finish(std::nullopt); }

void BlurredDialog::finish(std::optional<QVariant> value) {
  if (closing_) return;
  closing_ = true;
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The page comes back to a screen reader as the fade-out begins, as it does to the pointer.
  if (auto* host = qobject_cast<OverlayHost*>(parentWidget())) host->setModal(this, false);
  // Before the answer, so that a dialog the answer opens finds the focus where it was.
  if (focusBefore_) focusBefore_->setFocus(Qt::OtherFocusReason);
  result_.resolve(caller_ ? std::move(value) : std::nullopt);
  auto removeSelf = [this] {
    if (auto* host = qobject_cast<OverlayHost*>(parentWidget())) host->remove(this);
    else deleteLater();
  };
  const int ms = scaledMs(kFade);
  if (ms <= 0 || !appeared_) {
    removeSelf();
    return;
  }
  auto* effect = new QGraphicsOpacityEffect(this);
  setGraphicsEffect(effect);
  auto* fade = new QPropertyAnimation(effect, "opacity", this);
  fade->setDuration(ms);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  connect(fade, &QAbstractAnimation::finished, this, removeSelf);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void BlurredDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(rect(), backdrop_);
  painter.fillRect(rect(), QColor(0, 0, 0, kDimAlpha));
}

void BlurredDialog::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (content_ && content_->geometry().contains(event->position().toPoint())) return;
  if (dismissible_) dismiss();
}

void BlurredDialog::keyPressEvent(QKeyEvent* event) {
  event->accept();
  if (event->key() == Qt::Key_Escape && dismissible_) dismiss();
}

void BlurredDialog::resizeEvent(QResizeEvent*) { centre(); }

bool BlurredDialog::focusNextPrevChild(bool next) {
  if (!content_) return true;
  QWidget* from = QApplication::focusWidget();
  if (!inside(from, content_)) from = content_;
  for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w != from;
       w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
    if (inside(w, content_) && w != content_ && takesTab(w)) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      break;
    }
  }
  return true;
}

void BlurredDialog::centre() {
  if (!content_) return;
  QSize size = content_->sizeHint().expandedTo(content_->minimumSizeHint()).expandedTo(content_->minimumSize()).boundedTo(content_->maximumSize());
  if (content_->hasHeightForWidth()) size.setHeight(content_->heightForWidth(size.width()));
  size = size.boundedTo(this->size());
  content_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

bool BlurredDialog::eventFilter(QObject* watched, QEvent* event) {
  // The window's shortcuts belong to what lies under the dialog; they wait until it closes.
  if (!closing_ && OverlayHost::isShortcutBeneath(this, watched, event)) return true;
  return QWidget::eventFilter(watched, event);
}

void BlurredDialog::confineFocus(QWidget* now) {
  // Views above the dialog (a menu it opened, a later dialog) keep their own focus.
  if (appeared_ && !closing_ && OverlayHost::isBeneath(this, now)) focusFirst();
}

Deferred<std::optional<QVariant>> openBlurredDialog(QWidget* context, const std::function<QWidget*(BlurredDialog&)>& builder,
                                                    bool barrierDismissible) {
  auto* dialog = new BlurredDialog(context, barrierDismissible);
  auto result = dialog->result();
  if (QWidget* content = builder(*dialog); content && !dialog->content()) dialog->setContent(content);
  return result;
}

}  // namespace sorvia::kit
