#pragma once
// The pieces the account pages and dialogs are built from, so that they look and behave alike:
// titled cards in a column, label and value rows, a row of actions and a one-line notice. Rows,
// actions and cards switch to their narrow forms while their window is narrow.

#include <optional>
#include <vector>

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/util/time.h"
#include "ui/theme/theme.h"

class QAbstractButton;
class QBoxLayout;
class QFrame;
class QLabel;
class QLayout;

namespace sorvia::ui {

// Below this window width (logical pixels) the account views use their narrow forms.
inline constexpr int kNarrowScreenWidth = 600;
constexpr bool isNarrowWidth(int windowWidth) { return windowWidth < kNarrowScreenWidth; }
// Whether the window holding context is narrow.
bool isNarrowScreen(const QWidget* context);

// The theme with taller buttons for the account area and the account dialogs.
inline constexpr int kAccountButtonMinHeight = 48;
Theme withAccountControls(const Theme& theme);
// Gives root's buttons the account controls' sizes, with extra rules of root's own. Only sizes go
// into root's style sheet, so colours keep following the application's theme.
void useAccountControls(QWidget* root, const QString& extraRules = {});

// "1 Mar 2026": the local date, day without a leading zero, English month, full year.
QString formatAccountDate(Timestamp time);

// The theme that context is drawn in now.
const Theme& accountThemeOf(const QWidget* context);

// A widget that lays itself out again whenever its window crosses the narrow width.
class NarrowAware : public QWidget {
  Q_OBJECT
 public:
  explicit NarrowAware(QWidget* parent = nullptr);
  bool narrow() const { return narrow_; }

 protected:
  // Called once at first and then on every change.
  virtual void applyNarrow(bool narrow) = 0;
  // Subclasses call it at the end of their constructor.
  void followWindow();
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
  bool narrow_ = false;
  bool applied_ = false;
};

// The cards one under the other, 16 pixels apart.
class AccountGrid : public QWidget {
  Q_OBJECT
 public:
  explicit AccountGrid(const std::vector<QWidget*>& cards, QWidget* parent = nullptr);
};

// A bordered box: the title, an optional muted description, then its content.
class AccountCard : public NarrowAware {
  Q_OBJECT
 public:
  AccountCard(const QString& title, const std::optional<QString>& description, const std::vector<QWidget*>& content,
              QWidget* parent = nullptr);

 protected:
  void applyNarrow(bool narrow) override;

 private:
  QFrame* box_;
};

// A label and its value: side by side with the label in a column of its own, or stacked when
// narrow. The value can be selected and copied.
class AccountRow : public NarrowAware {
  Q_OBJECT
 public:
  AccountRow(const QString& label, const QString& value, QWidget* parent = nullptr);
  QLabel* valueLabel() const { return value_; }

 protected:
  void applyNarrow(bool narrow) override;

 private:
  QLabel* label_;
  QLabel* value_;
};

// Buttons in a wrapping row, or one under the other as wide as the card when narrow.
class AccountActions : public NarrowAware {
  Q_OBJECT
 public:
  explicit AccountActions(const std::vector<QAbstractButton*>& buttons, QWidget* parent = nullptr);

 protected:
  void applyNarrow(bool narrow) override;

 private:
  std::vector<QPointer<QAbstractButton>> buttons_;
};

// An icon and a message in the success colour, or the danger colour for an error. A key names
// the message label, so tests and other views find the message by it.
class AccountNotice : public QWidget {
  Q_OBJECT
 public:
  AccountNotice(const QString& message, bool error, const QString& key = {}, QWidget* parent = nullptr);
  QLabel* messageLabel() const { return message_; }
  bool isError() const { return error_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void paintInTheme();

  bool error_;
  QLabel* icon_;
  QLabel* message_;
};

// Wrapping plain text, for lines that may show user or server text; with a style, in that style.
QLabel* accountText(const QString& text, QWidget* parent = nullptr);
QLabel* accountText(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

}  // namespace sorvia::ui
