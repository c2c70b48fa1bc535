#pragma once
// The frame the account dialogs share: 400 pixels wide, a title, the content and a row of two
// actions at the end; it scrolls when the window is too small and stays centred in its dialog as
// its content changes. Drawn with the account controls.

#include <QScrollArea>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace sorvia::kit {
class BlurredDialog;
}

namespace sorvia::ui {

class AccountDialogFrame : public QScrollArea {
  Q_OBJECT
 public:
  AccountDialogFrame(kit::BlurredDialog& dialog, const QString& key, const QString& title);

  QWidget* body() const { return inner_; }
  void setTitle(const QString& title);
  void addRow(QWidget* row, Qt::Alignment alignment = {});
  // The text action, then the filled one.
  void finishActions(QPushButton* text, QPushButton* filled);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void recentre();
  void paintInTheme();

  QWidget* inner_;
  QVBoxLayout* column_;
  QHBoxLayout* actions_;
  QLabel* title_;
};

// A text button with its key.
QPushButton* accountTextButton(const QString& text, const QString& key, QWidget* parent);

}  // namespace sorvia::ui
