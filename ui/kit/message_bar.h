#pragma once
// The window's one bar of short messages at its bottom edge. A new message replaces the one
// shown; each stays for its duration unless replaced. The bar sits above the window's content
// and below its overlay (dialogs, menus), which covers the whole window.

#include <chrono>
#include <memory>

#include <QLabel>
#include <QWidget>

#include "ui/kit/clock.h"

namespace sorvia::kit {

class MessageBar : public QWidget {
  Q_OBJECT
 public:
  // Sits at the bottom of window and follows its size.
  MessageBar(QWidget* window, Clock& clock);
  ~MessageBar() override;

  void showMessage(const QString& text, std::chrono::milliseconds duration = std::chrono::seconds(4));
  void hideMessage();
  QString text() const;

  // The bar of the window holding context, or none.
  static MessageBar* of(const QWidget* context);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();
  void restack();

  QLabel* label_;
  std::unique_ptr<Timer> timer_;
};

}  // namespace sorvia::kit
