#pragma once
// The card that lists every selection received for a project, imports a selection file,
// shows the last import's outcome and each usable selection's arrange action; and the
// outcome's box on its own, which the workspace page shows too. Both draw from the project's
// selection workflow, which belongs to the page: the panel keeps no data and never disposes it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include "ui/kit/kept_rows.h"
#include "ui/workspace/arrangements_list.h"
#include "ui/workspace/received_selections_state.h"
#include "ui/workspace/selection_workflow.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace sorvia::ui {

// For an arrangements list's onUndone: the undo flow's message becomes the workflow's arrange
// result, and the workflow loads its arrangement state again.
std::function<void(ArrangeFlowResult)> reportUndoneTo(SelectionWorkflow* workflow);

// What the panel reads of a workflow.
ReceivedSelectionsInput receivedSelectionsInput(const SelectionWorkflow& workflow);

// The outcome of the last import or relay check; empty when there is none. A live region: a
// new outcome is announced, the same one shown again is not.
class ImportOutcomeView : public QWidget {
  Q_OBJECT
 public:
  explicit ImportOutcomeView(QWidget* parent = nullptr);

  void setOutcome(const SelectionWorkflow& workflow);
  void setOutcome(std::optional<ImportOutcome> outcome, std::string text);
  bool isEmpty() const { return !outcome_; }

 private:
  void build();

  std::optional<ImportOutcome> outcome_;
  std::string text_;
  QWidget* box_ = nullptr;
  bool built_ = false;
};

class ReceivedSelectionsPanel : public QFrame {
  Q_OBJECT
 public:
  // screen: where the arrange flows and the editor open; the panel itself when none is given.
  explicit ReceivedSelectionsPanel(SelectionWorkflow* workflow, QWidget* screen = nullptr, QWidget* parent = nullptr);

  const ReceivedSelectionsView& view() const { return view_; }

 private:
  // The parts that stay; rebuild fills them from the workflow.
  void build();
  void rebuild();
  void showSummary(const std::vector<SummaryRow>& rows);
  void showArrangeNote(const ReceivedSelectionsView& view);
  QWidget* tile(const ReceivedTileView& tile, QWidget* parent);
  void showArrangements(bool shown);
  QWidget* screen() { return screen_ ? screen_.data() : this; }

  QPointer<SelectionWorkflow> workflow_;
  QPointer<QWidget> screen_;
  ReceivedSelectionsView view_;
  bool shown_ = false;  // view_ is on screen
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
  QPushButton* import_ = nullptr;
  QLabel* invitation_ = nullptr;
  ImportOutcomeView* outcome_;
  // Built again only when their rows change, so a rebuild keeps focus and hover elsewhere.
  QWidget* summary_ = nullptr;
  QLabel* heading_ = nullptr;
  std::unique_ptr<kit::KeptRows<ReceivedTileView, std::string>> tiles_;
  QWidget* arrangeNote_ = nullptr;
  QLabel* missing_ = nullptr;
  // Kept across rebuilds, so it loads only when the workflow's state was loaded again.
  ArrangementsList* arrangements_ = nullptr;
};

}  // namespace sorvia::ui
