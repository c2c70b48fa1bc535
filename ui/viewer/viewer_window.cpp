/*
 * Fills a window supplied by the caller with a single page of photos or a line of text.
 * showPhotoViewerWindow loads the photos first, themes the application if it is a QApplication,
 * and then builds the page. With photos, the page passes them and quit on to the viewer; without
 * any, it keeps quit for its own key handling. A helper object, a child of the window, waits for
 * the show event and shrinks the window if its frame reaches beyond the work area.
 */
#include "ui/viewer/viewer_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/kit/clock.h"
#include "ui/kit/message_bar.h"
#include "ui/theme/style_sheet.h"
#include "ui/theme/theme.h"
#include "ui/viewer/viewer_overlay.h"

namespace sorvia::ui {

PhotoViewerPage::PhotoViewerPage(ViewerHandOff handOff, std::function<void()> quit, QWidget* parent) : QWidget(parent) {
  setObjectName("photo-viewer-page");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (handOff.photos.empty()) {
    auto* text = new QLabel(QString::fromUtf8(kNoPhotoText), this);
    text->setObjectName("viewer-empty");
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179); background: transparent;"));
    layout->addWidget(text);
    // Set in this branch alone, which is what makes keyPressEvent act on Esc. The page also takes
    // the focus here, since no viewer exists to receive the key.
    quit_ = std::move(quit);
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
    return;
  }
  auto* viewer = new PhotoViewerOverlay(std::move(handOff.photos), handOff.index, std::nullopt, false, this);
  viewer->onClose = std::move(quit);
  layout->addWidget(viewer);
}

void PhotoViewerPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(0xFF0E0E12));
}

void PhotoViewerPage::keyPressEvent(QKeyEvent* event) {
  if (quit_ && event->key() == Qt::Key_Escape) {
    event->accept();
    quit_();
    return;
  }
  QWidget::keyPressEvent(event);
}

namespace {

// The window was opened over the work area; where the desktop adds a frame around it, the frame
// takes its share, so the whole window stays inside the work area.
class FrameFit : public QObject {
 public:
  explicit FrameFit(QWidget& window) : QObject(&window), window_(window) { window.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Show) {
      // The zero timer puts fit off until control is back in the event loop, after the show event
      // has been handled. With this as context, the call is dropped if the filter is destroyed
      // first.
      QTimer::singleShot(0, this, [this] { fit(); });
    }
    return false;
  }

 private:
  // The margins are the frame's thickness on each side. With a work area of 1920 x 1040 at 0,0 and
  // a frame of 8 left, right and below and 30 on top, the client area becomes 1904 x 1002 at 8,30.
  // Equal rectangles mean there is no frame to make room for.
  void fit() {
    const QScreen* screen = window_.screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window_.frameGeometry();
    const QRect client = window_.geometry();
    if (frame == client || area.contains(frame)) return;
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    window_.setGeometry(area.marginsRemoved(margins));
  }

  QWidget& window_;
};

}  // namespace

void showPhotoViewerWindow(const std::vector<std::string>& arguments, QWidget& window, std::function<void()> quit,
                           const std::filesystem::path& folder) {
  if (!quit) quit = [] { QCoreApplication::exit(0); };
  ViewerHandOff handOff = loadHandOff(arguments, folder);
  if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    const Theme& theme = buildTheme(Brightness::dark);
    application->setPalette(themePalette(theme));
    application->setStyleSheet(themeStyleSheet(theme));
  }
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PhotoViewerPage(std::move(handOff), std::move(quit), &window));
  new kit::MessageBar(&window, kit::systemClock());
  new FrameFit(window);
}

}  // namespace sorvia::ui
