/*
 * Fills a bare window with the stand-alone photo viewer. The hand-off is loaded first, then the
 * dark theme is applied to the whole application, and last the page is built inside the window.
 * With photos the page hosts the viewer overlay and gives it the quit function; without any it
 * shows a text and handles Escape itself.
 */
#include "ui/editor/viewer_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/editor/viewer_overlay.h"
#include "ui/kit/clock.h"
#include "ui/kit/message_bar.h"
#include "ui/theme/style_sheet.h"
#include "ui/theme/theme.h"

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
    // Kept only on this branch. With photos the quit function goes to the overlay instead and
    // quit_ stays empty, which is how keyPressEvent tells the two cases apart.
    quit_ = std::move(quit);
    setFocusPolicy(Qt::StrongFocus);
    // No child here handles keys, so the page needs the focus itself for Escape to reach it.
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

void showPhotoViewerWindow(const std::vector<std::string>& arguments, QWidget& window, std::function<void()> quit,
                           const std::filesystem::path& folder) {
  // Without a quit function, closing ends the application's event loop with code 0.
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
  // Owned by the window through its parent, so the pointer need not be kept.
  new kit::MessageBar(&window, kit::systemClock());
}

}  // namespace sorvia::ui
