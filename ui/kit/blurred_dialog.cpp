#include "ui/kit/blurred_dialog.h"

#include <chrono>
#include <cmath>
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

// One pass of a separable blur along rows (horizontal) or columns.
void blurPass(const QImage& from, QImage& to, const std::vector<double>& kernel, bool horizontal) {
  const int radius = static_cast<int>(kernel.size() / 2);
  const int w = from.width();
  const int h = from.height();
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<QRgb*>(to.scanLine(y));
    for (int x = 0; x < w; ++x) {
      double a = 0, r = 0, g = 0, b = 0;
      for (int k = -radius; k <= radius; ++k) {
        const int sx = horizontal ? std::clamp(x + k, 0, w - 1) : x;
        const int sy = horizontal ? y : std::clamp(y + k, 0, h - 1);
        const QRgb p = reinterpret_cast<const QRgb*>(from.constScanLine(sy))[sx];
        const double weight = kernel[static_cast<size_t>(k + radius)];
        a += weight * qAlpha(p);
        r += weight * qRed(p);
        g += weight * qGreen(p);
        b += weight * qBlue(p);
      }
      out[x] = qRgba(static_cast<int>(std::lround(r)), static_cast<int>(std::lround(g)), static_cast<int>(std::lround(b)),
                     static_cast<int>(std::lround(a)));
    }
  }
}
}  // namespace

QImage gaussianBlur(const QImage& image, double sigma) {
  if (image.isNull() || sigma <= 0) return image;
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> kernel(static_cast<size_t>(2 * radius + 1));
  double sum = 0;
  for (int k = -radius; k <= radius; ++k) {
    const double weight = std::exp(-(k * k) / (2 * sigma * sigma));
    kernel[static_cast<size_t>(k + radius)] = weight;
    sum += weight;
  }
  for (auto& weight : kernel) weight /= sum;
  // Premultiplied, so transparent pixels do not bleed their colour.
  QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage across(source.size(), source.format());
  QImage result(source.size(), source.format());
  blurPass(source, across, kernel, true);
  blurPass(across, result, kernel, false);
  result.setDevicePixelRatio(image.devicePixelRatio());
  return result;
}

BlurredDialog::BlurredDialog(QWidget* context, bool barrierDismissible)
    : dismissible_(barrierDismissible), caller_(context), focusBefore_(QApplication::focusWidget()) {
  QWidget* window = context->window();
  backdrop_ = QPixmap::fromImage(gaussianBlur(window->grab().toImage(), kBlurSigma));
  setFocusPolicy(Qt::StrongFocus);
  OverlayHost::of(window)->insert(this);

  // The caller going away closes the dialog; nobody is left to read the answer.
  connect(context, &QObject::destroyed, this, [this] { finish(std::nullopt); });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { confineFocus(now); });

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

BlurredDialog::~BlurredDialog() { result_.resolve(std::nullopt); }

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
  result_.resolve(caller_ ? std::move(value) : std::nullopt);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (focusBefore_) focusBefore_->setFocus(Qt::OtherFocusReason);
  auto removeSelf = [this] {
    if (auto* host = qobject_cast<OverlayHost*>(parentWidget())) host->remove(this);
    else deleteLater();
  };
  const int ms = scaledMs(kFade);
  if (ms <= 0) {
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

void BlurredDialog::confineFocus(QWidget* now) {
  if (closing_ || !now || now->window() != window()) return;
  // Views above the dialog (a menu it opened, a later dialog) keep their own focus.
  if (inside(now, parentWidget())) return;
  focusFirst();
}

Deferred<std::optional<QVariant>> openBlurredDialog(QWidget* context, const std::function<QWidget*(BlurredDialog&)>& builder,
                                                    bool barrierDismissible) {
  auto* dialog = new BlurredDialog(context, barrierDismissible);
  auto result = dialog->result();
  if (QWidget* content = builder(*dialog); content && !dialog->content()) dialog->setContent(content);
  return result;
}

}  // namespace sorvia::kit
