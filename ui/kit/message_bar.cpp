#include "ui/kit/message_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "ui/kit/overlay_host.h"

namespace sorvia::kit {

namespace {
constexpr int kMargin = 16;
constexpr int kMaxWidth = 640;
}  // namespace

MessageBar::MessageBar(QWidget* window, Clock& clock) : QWidget(window), label_(new QLabel(this)), timer_(clock.makeTimer()) {
  setObjectName("message-bar");
  setAttribute(Qt::WA_StyledBackground);
  label_->setObjectName("message-bar-text");
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(true);
  // Drawn in the inverse of the window's colours, so it stands out from any page below.
  label_->setForegroundRole(QPalette::Window);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->addWidget(label_);
  window->installEventFilter(this);
  hide();
}

MessageBar::~MessageBar() = default;

void MessageBar::showMessage(const QString& text, std::chrono::milliseconds duration) {
  hideMessage();
  label_->setText(text);
  place();
  show();
  restack();
  timer_->start(duration, [this] { hideMessage(); });
}

void MessageBar::hideMessage() {
  timer_->stop();
  label_->clear();
  hide();
}

QString MessageBar::text() const { return isHidden() ? QString() : label_->text(); }

MessageBar* MessageBar::of(const QWidget* context) {
  if (!context) return nullptr;
  return context->window()->findChild<MessageBar*>(QString(), Qt::FindDirectChildrenOnly);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && isVisible()) {
    if (event->type() == QEvent::Resize) place();
    // A child made later starts above its older siblings; the message stays over the page.
    if (event->type() == QEvent::ChildAdded) restack();
  }
  return QWidget::eventFilter(watched, event);
}

void MessageBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette().color(QPalette::WindowText));
  painter.drawRoundedRect(rect(), 4, 4);
}

void MessageBar::restack() {
  raise();
  // The overlay raises itself whenever it opens something; a modal dialog covers the bar as it
  // covers the rest of the window.
  auto* overlay = parentWidget()->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly);
  if (overlay && overlay->isVisible()) stackUnder(overlay);
}

void MessageBar::place() {
  const QRect area = parentWidget()->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
  const int width = std::min(kMaxWidth, area.width());
  const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
  setGeometry(area.center().x() - width / 2, area.bottom() + 1 - height, width, height);
}

}  // namespace sorvia::kit
