#pragma once
// The editor's action bar: Select all and the selection chip, then the counts, the current
// page's figures, the rounds and arrangements buttons and the two main actions. It draws the
// action bar's view on every change of the editor; what the four buttons start is its host's.

#include <functional>

#include <QWidget>

#include "ui/editor/action_bar_state.h"
#include "ui/editor/editor_controller.h"

class QBoxLayout;
class QHBoxLayout;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace sorvia::ui {

class ActionBar : public QWidget {
  Q_OBJECT
 public:
  explicit ActionBar(FinishEditorController& editor, QWidget* parent = nullptr);

  // "rounds-button", "send-correction", "arrangements-button", "arrange-photos".
  std::function<void()> onShowRounds;
  std::function<void()> onSendCorrection;
  std::function<void()> onShowArrangements;
  std::function<void()> onArrange;
  // Hands the keyboard back to the gallery after Select all, so the keys act on what it chose.
  std::function<void()> onGalleryFocus;

  bool inOneRow() const { return oneRow_; }
  ActionLines actionLinesNow() const { return lines_placed_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void placeGroups();
  QWidget* count(const QString& key, QLabel*& number, QLabel*& icon);
  void paintIcons();

  FinishEditorController& editor_;
  QBoxLayout* groups_;
  QCheckBox* selectAll_;
  QWidget* chip_;
  QLabel* chipText_;
  // The action group's two lines, each aligned to the end, and its three parts: the counts
  // with the page's figures, the two dialog buttons and the two main actions.
  QWidget* selection_;
  QHBoxLayout* lines_[2];
  QWidget* figures_;
  QWidget* tools_;
  QWidget* mains_;
  ActionLines lines_placed_ = ActionLines::one;
  QWidget* counts_[3];
  QLabel* countNumbers_[3];
  QLabel* countIcons_[3];
  QWidget* divider_;
  QLabel* pageTitle_;
  QLabel* pageFigures_;
  QToolButton* rounds_;
  QToolButton* arrangements_;
  QPushButton* send_;
  QPushButton* arrange_;
  bool oneRow_ = false;
  bool warning_ = false;
};

}  // namespace sorvia::ui
