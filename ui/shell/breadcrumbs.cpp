/*
 * Builds a page header's trail as a row of crumbs with chevrons between them. Each crumb paints
 * its own label, and one with a callback also takes focus and reacts to the pointer and to keys;
 * mouse and keyboard both end in tap, which runs the callback and reports what it throws. The
 * trail is fixed at construction, so a different one needs a new widget.
 */
#include "ui/shell/breadcrumbs.h"

#include <exception>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "assets/assets.h"
#include "ui/kit/icons.h"
#include "ui/shell/shell_failure.h"
#include "ui/shell/shell_metrics.h"
#include "ui/theme/theme.h"

namespace sorvia::ui {

namespace m = shell_metrics;

namespace {

// One crumb: plain text, or a link that is underlined in the primary colour under the pointer.
class CrumbButton : public QWidget {
 public:
  CrumbButton(Crumb crumb, bool isLast, QWidget* parent) : QWidget(parent), crumb_(std::move(crumb)) {
    QFont font = theme().text.titleSmall.font();
    font.setWeight(static_cast<QFont::Weight>(crumbWeight(isLast)));
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // From here on only links are set up: a plain crumb gets no key, hand cursor, focus or hover
    // events.
    if (!crumb_.onTap) return;
    setObjectName(crumbKey(crumb_));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Without this attribute Qt sends no HoverEnter and HoverLeave, on which event relies.
    setAttribute(Qt::WA_Hover);
  }

  bool hovered() const { return hovered_; }

  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    // paintEvent takes off both paddings, so the extra 1 leaves the label one spare pixel before
    // it is elided.
    return {metrics.horizontalAdvance(crumb_.label) + 2 * m::kCrumbPaddingX + 1,
            metrics.height() + 2 * m::kCrumbPaddingY};
  }
  // A crumb may shrink down to its ellipsis.
  QSize minimumSizeHint() const override {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QChar(0x2026)) + 2 * m::kCrumbPaddingX, sizeHint().height()};
  }

 protected:
  bool event(QEvent* event) override {
    if (crumb_.onTap && (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)) {
      // Only the look changes here; the event still goes on to QWidget.
      hovered_ = event->type() == QEvent::HoverEnter;
      update();
    }
    return QWidget::event(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    // Releasing outside the crumb does nothing, so a press can be taken back by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
  }

  void keyPressEvent(QKeyEvent* event) override {
    // Keys on a plain crumb, and other keys on a link, go on to QWidget.
    if (crumb_.onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                         event->key() == Qt::Key_Space)) {
      tap();
      return;
    }
    QWidget::keyPressEvent(event);
  }

  void paintEvent(QPaintEvent*) override {
    const Theme& look = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
      painter.setPen(QPen(QColor::fromRgba(look.scheme.primary), 1));
      painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m::kCrumbRadius, m::kCrumbRadius);
    }
    QFont font = this->font();
    // Underlined for painting only; the widget's own font stays as it is, so the measured size
    // does not change under the pointer.
    font.setUnderline(hovered_);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(hovered_ ? look.scheme.primary : look.scheme.onSurface));
    const QRect text = rect().adjusted(m::kCrumbPaddingX, 0, -m::kCrumbPaddingX, 0);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(crumb_.label, Qt::ElideRight, text.width()));
  }

 private:
  const Theme& theme() const { return buildTheme(brightnessOf(palette())); }

  void tap() {
    if (!crumb_.onTap) return;
    try {
      // A copy: the tap may take this crumb's page away.
      const auto onTap = crumb_.onTap;
      onTap();
    } catch (const std::exception& error) {
      reportShellFailure(this, error);
    }
  }

  Crumb crumb_;
  bool hovered_ = false;
};

class Chevron : public QWidget {
 public:
  explicit Chevron(QWidget* parent) : QWidget(parent) { setFixedSize(m::kChevron, m::kChevron); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = buildTheme(brightnessOf(palette()));
    const QPixmap icon = kit::renderIcon(assets::kIconFolder, QStringLiteral("chevron_right"),
                                         size(), QColor::fromRgba(theme.scheme.onSurfaceVariant), devicePixelRatioF());
    if (!icon.isNull()) QPainter(this).drawPixmap(0, 0, icon);
  }
};

}  // namespace

Breadcrumbs::Breadcrumbs(std::vector<Crumb> crumbs, QWidget* parent) : QWidget(parent), crumbs_(std::move(crumbs)) {
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  // Must read crumbs_, as the parameter has been moved from.
  setAccessibleName(breadcrumbsAccessibleName(crumbs_));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(m::kChevronGap);
  for (std::size_t index = 0; index < crumbs_.size(); ++index) {
    // A chevron goes before every crumb but the first: three crumbs get two chevrons, and the
    // crumb at index 2 is the last, with the heavier weight.
    if (index > 0) row->addWidget(new Chevron(this), 0, Qt::AlignVCenter);
    row->addWidget(new CrumbButton(crumbs_[index], index + 1 == crumbs_.size(), this), 0, Qt::AlignVCenter);
  }
}

}  // namespace sorvia::ui
