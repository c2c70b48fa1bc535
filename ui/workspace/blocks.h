#pragma once
// The message boxes of every screen (NoticeBlock, ErrorBlock) and the blocks of the
// workspace's main column: the progress of a running step, the stage card with the pill its
// carrier hands down, the setup rail and the attention banner. They draw what they are given
// and own no state; the actions they show are the caller's.

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/workspace/blocks_state.h"
#include "ui/workspace/blocks_tone.h"

class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace sorvia::ui {

class IconCircle;

// A rounded box tinted with one colour: an icon and a message, then extra content below.
class TintedBlock : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRadius = 8;
  static constexpr int kPadding = 12;
  static constexpr int kIconSize = 20;

  QString message() const;
  void setMessage(const QString& message);
  // Extra content below the message row, left-aligned, in the order added.
  void addChild(QWidget* child);

 protected:
  TintedBlock(const QString& message, const QString& icon, Tone tone, QWidget* parent);

  void paintEvent(QPaintEvent* event) override;

 private:
  Tone tone_;
  QLabel* message_;
  QVBoxLayout* children_;
};

class NoticeBlock : public TintedBlock {
  Q_OBJECT
 public:
  // In the warning colour when warning, else the theme's primary colour.
  NoticeBlock(const QString& message, const QString& icon, bool warning, QWidget* parent = nullptr);
  bool isWarning() const { return warning_; }

 private:
  bool warning_;
};

// A failure in the danger colour, announced when shown. A focusable block takes keyboard focus
// from the page that shows it.
class ErrorBlock : public TintedBlock {
  Q_OBJECT
 public:
  explicit ErrorBlock(const QString& message, bool focusable = false, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
};

struct ProgressBlockContent {
  QString title;
  QString semanticsLabel;        // what assistive technology announces for the bar
  std::optional<double> value;   // 0..1; none: indeterminate
  std::function<void()> onCancel;  // set: a "Cancel" button calls it
  QString footnote;
};

class ProgressBlock : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 8;
  static constexpr int kBarHeight = 8;

  explicit ProgressBlock(ProgressBlockContent content, QWidget* parent = nullptr);

  // Keeps the widgets (and the focus on Cancel) while a running step reports progress.
  void setContent(ProgressBlockContent content);
  const ProgressBlockContent& content() const { return content_; }
  bool indeterminate() const;

 private:
  ProgressBlockContent content_;
  QLabel* title_;
  QPushButton* cancel_;
  QProgressBar* bar_;
  QLabel* footnote_;
};

struct StageCardContent {
  QString title;
  std::optional<QString> subtitle;
  QString icon;
  std::vector<QWidget*> body;   // taken over by the card
  QWidget* primary = nullptr;   // taken over by the card
  QWidget* secondary = nullptr;
  Tone accent = Tone::primary;  // a tone, so that a theme change recolours it
};

class StageCard : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kPadding = 24;
  static constexpr int kCircle = 72;
  static constexpr int kCircleIcon = 34;

  explicit StageCard(StageCardContent content, QWidget* parent = nullptr);

  // The pill its carrier hands down, first in the action row; null takes it away.
  void setPill(QWidget* pill);
  QWidget* pill() const { return pill_; }
  bool isWide() const { return wide_; }
  // The row of pill and buttons, absent when there is none of them.
  QWidget* actionRow() const { return actionRow_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeActions();
  void applyWidth(int width);

  IconCircle* circle_;
  QBoxLayout* frame_;  // circle beside or above the text
  QVBoxLayout* column_;
  QPointer<QWidget> pill_;
  QPointer<QWidget> primary_;
  QPointer<QWidget> secondary_;
  QWidget* actionRow_ = nullptr;
  bool wide_ = false;
  bool placed_ = false;
};

// Hands a pill down to the stage card below it; a different pill rebuilds the card's row.
class StageCardPill : public QWidget {
  Q_OBJECT
 public:
  StageCardPill(QWidget* pill, StageCard* card, QWidget* parent = nullptr);

  void setPill(QWidget* pill);
  QWidget* pill() const { return pill_; }
  StageCard* card() const { return card_; }

 private:
  QPointer<QWidget> pill_;
  StageCard* card_;
};

// The four setup steps as dots; the later stages show all four reached.
class SetupRail : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kConnectorWidth = 24;
  static constexpr int kConnectorHeight = 2;
  static constexpr int kBorder = 2;

  explicit SetupRail(WorkspaceStage stage, QWidget* parent = nullptr);

  WorkspaceStage stage() const { return stage_; }
  // "rail-0" to "rail-3" by the dots' places.
  QString keyAt(QPoint point) const;
  QRect rectForKey(const QString& key) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QRect dotRect(int i) const;

  WorkspaceStage stage_;
  std::array<RailDot, 4> dots_;
};

// Why the project needs the photographer's attention; no items take no space.
class AttentionBanner : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRadius = 12;
  static constexpr int kPadding = 16;

  AttentionBanner(const std::vector<AttentionItem>& items, std::function<void()> onDetails, QWidget* parent = nullptr);

  bool isEmpty() const { return empty_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool empty_;
};

}  // namespace sorvia::ui
