#pragma once
// The workspace page's main column: the attention banner, the last import's outcome, the
// arrange message, the open error, the setup rail, the stage card with the project's status
// pill, the history under it and the other actions. Built from one value alone, region by
// region: a region is built again only when its own part of that value changed, so a control
// elsewhere keeps its focus, its hover and its place on the screen.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "ui/projects/dashboard_status.h"
#include "ui/workspace/selection_workflow.h"
#include "ui/workspace/view_state.h"
#include "ui/workspace/workspace_state.h"

class QVBoxLayout;

namespace sorvia::ui {

class ArrangementsList;
class ImportOutcomeView;
class ProgressBlock;
class ReadyToSendCard;
class StageCard;

// What the ready-to-send card shows; it takes a change of it where it stands.
struct ReadyCardInputs {
  std::optional<std::string> coverPath;
  bool canSend = false;   // no step of the page runs
  bool canCheck = false;  // neither an import nor a relay check runs
  bool relayAvailable = false;
  std::string projectFolder;
  bool encryptedPackage = false;

  bool operator==(const ReadyCardInputs&) const = default;
};

// The stage card, or in its place the ready card with the notices under it, or the empty
// element of an editor stage.
struct StageRegionInputs {
  WorkspaceStage stage{};
  DashboardStatus pill{};
  bool editorStage = false;
  std::optional<SetupCardView> setup;
  std::optional<SelectionCardView> card;
  bool busy = false;  // only where a button follows it: the setup buttons, "Try them again"
  std::optional<std::string> arrangedPath;
  std::optional<std::string> undonePath;
  std::optional<std::string> completedMessage;  // the arranged card's notice once the project is complete
  std::optional<ReadyCardInputs> ready;
  std::optional<NoticeView> stalePackage;
  std::optional<FailedPhotosNotice> failedPhotos;  // under the ready card

  bool operator==(const StageRegionInputs&) const = default;
};

// The latest selection's arrangements under the arranged and undone cards.
struct HistoryRegionInputs {
  std::optional<std::string> submissionId;  // none: no history section
  std::int64_t loadCount = 0;
  bool busy = false;

  bool operator==(const HistoryRegionInputs&) const = default;
};

// Everything the main column is built from, as plain values.
struct MainColumnInputs {
  std::vector<AttentionItem> attention;
  std::optional<ImportOutcome> outcome;
  std::string outcomeText;
  std::optional<std::string> arrangeMessage;
  bool arrangeIsError = false;
  std::optional<std::string> openError;
  std::optional<WorkspaceStage> rail;  // setup stages only
  StageRegionInputs stage;
  HistoryRegionInputs history;
  std::optional<std::vector<OtherActionView>> otherActions;  // none in an editor stage

  bool operator==(const MainColumnInputs&) const = default;
};

// What the column's controls do; each reads what it acts on when it is pressed.
struct MainColumnActions {
  std::function<void()> showDetails;
  std::function<void()> dismissOutcome;
  std::function<void()> cancelRunning;
  std::function<void(ActionKind)> run;
  std::function<void()> chooseFolder;
  std::function<void()> createPreviews;
  // The selection stages' buttons named by their keys: arrange, edit pages, undo.
  std::function<void(const std::string& key)> selectionStep;
  std::function<void(const std::string& path)> openFolder;
  std::function<void()> markComplete;
  std::function<void()> reopen;
  std::function<void()> send;
  std::function<void()> check;
  std::function<void(OtherActionKind)> otherAction;
  std::function<ArrangementsList*(const std::string& submissionId, std::int64_t loadCount, bool busy)> history;
};

class MainColumn : public QWidget {
  Q_OBJECT
 public:
  explicit MainColumn(MainColumnActions actions, QWidget* parent = nullptr);

  // Builds again each region whose inputs differ from what it shows; the progress of a
  // running step and the ready card's props change where they stand.
  void setInputs(const MainColumnInputs& inputs);
  const std::optional<MainColumnInputs>& inputs() const { return shown_; }

 private:
  // Empties a region and fills it again; the control that had the focus there takes it back
  // where the new content has its key.
  void refill(QWidget* region, const std::function<void(QWidget* region, QVBoxLayout* column)>& build);
  QWidget* region(int topGap, int bottomGap);
  void setOutcome(const MainColumnInputs& inputs);
  void buildAttention(QWidget* region, QVBoxLayout* column, const std::vector<AttentionItem>& attention);
  void buildOutcome(QWidget* region, QVBoxLayout* column, const MainColumnInputs& inputs);
  void buildMessages(QWidget* region, QVBoxLayout* column, const MainColumnInputs& inputs);
  void buildStage(QWidget* region, QVBoxLayout* column, const StageRegionInputs& inputs);
  QWidget* setupCard(const StageRegionInputs& inputs, QWidget* parent);
  QWidget* selectionCard(const StageRegionInputs& inputs, QWidget* parent);
  QWidget* carried(StageCard* card, DashboardStatus pill, QWidget* parent);
  QWidget* cardButton(const CardButton& button, bool primary, const StageRegionInputs& inputs, QWidget* parent);
  QWidget* completion(const StageRegionInputs& inputs, QWidget* parent);
  QWidget* readyCard(const ReadyCardInputs& inputs, QWidget* parent);
  QWidget* failedPhotos(const FailedPhotosNotice& failed, bool busy, QWidget* parent);
  void showProgress(const StageRegionInputs& inputs);
  void showHistory(const HistoryRegionInputs& inputs);
  void showOtherActions(const std::optional<std::vector<OtherActionView>>& views);
  std::function<void()> otherTap(const OtherActionView& view);
  void openHistory(bool open);
  void addHistoryList(const HistoryRegionInputs& inputs);

  MainColumnActions actions_;
  std::optional<MainColumnInputs> shown_;
  QWidget* attention_;
  QWidget* outcome_;
  QWidget* messages_;
  QWidget* rail_;
  QWidget* stage_;
  QWidget* history_;
  QWidget* others_;
  QPointer<ImportOutcomeView> outcomeView_;
  QPointer<ReadyToSendCard> ready_;  // kept while it is shown: it reads its access code once
  QPointer<ArrangementsList> historyList_;
  QPointer<QWidget> historyBox_;
  bool historyOpen_ = false;
  bool failedOpen_ = false;  // the failed photos' "Show them" section
};

}  // namespace sorvia::ui
