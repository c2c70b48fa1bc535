#pragma once
// Everything that happens to a project after its package was made: the selections received
// for it (from a file or the relay mailbox), the correction round they answer, the arrangement
// state of each, and the arrange, undo, editor and own-choice steps. The workspace page owns
// one while it is open; the project list makes a short-lived one per project for a silent
// inbox check. No widget: the screens read the fields and call the operations.
//
// A project's mailbox is worked by one workflow at a time (see MailboxTurns), so the list's
// check and an open workspace never import or acknowledge the same items twice.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/arrange/catalog.h"
#include "core/project/project.h"
#include "core/review/review_round_store.h"
#include "core/selection/import_store.h"
#include "ui/workspace/arrange_flows.h"
#include "ui/projects/summary_loader.h"
#include "ui/workspace/arrange_services.h"
#include "ui/workspace/selection_imports.h"
#include "ui/workspace/selection_relay_access.h"
#include "ui/workspace/view_state.h"

namespace sorvia::ui {

enum class ImportOutcome { received, already, problem };

// The page-arrangement state of one selection.
struct DraftRecord {
  bool damaged = false;
  DraftState state = DraftState::none;
  int unassigned = 0;
  BinnedIds bin;  // the photos set aside in the editor

  bool operator==(const DraftRecord&) const = default;
};

namespace selection_texts {
inline const std::string received = "Customer selection received.";
inline const std::string already = "Already imported. This selection was imported before; nothing changed.";
inline const std::string unreadableFile = "That file couldn't be read.";
inline const std::string importFailed = "The selection couldn't be imported. Please try again.";
inline const std::string relayRefused =
    "A selection from your customer arrived but couldn't be imported. Ask them to send it again.";
inline const std::string noAccessCode =
    "This project was sent without an access code, so selections cannot arrive automatically. Use \"Import customer "
    "selection\" with the file your customer sends.";
inline const std::string checkFailed = "Couldn't check for a selection. Please try again.";
inline const std::string packageMissing =
    "The package this selection was made for can't be found, so it can't be arranged.";
inline const std::string pagesUnreadable = "The page arrangement could not be read.";
inline const std::string createPackageFirst = "Create the project package first, then choose photos for your customer.";
inline const std::string ownChoiceFailed = "Your choice couldn't be started. Please try again.";
inline const std::string arrangementStateUnreadable =
    "The arrangement state of this selection couldn't be read, so it is shown without it.";
}  // namespace selection_texts

// What a relay check that failed tells the photographer: the workspace shows it, and the
// project list's silent run reports it for the run. Never throws.
std::string checkFailureText(const std::exception_ptr& failure);
// The project was sent without an access code: no mailbox to read, rather than a failed read.
bool isRelayUnavailable(const std::exception_ptr& failure);

// Opens the page editor of one selection over screen and settles when it has closed. The
// program sets it once the editor exists; the workflow's own onOpenEditor comes first.
using EditorOpener =
    std::function<QCoro::Task<>(QWidget* screen, Project project, ImportedSelection selection, ArrangeServices services)>;
void setEditorOpener(EditorOpener opener);

// Intact, and made for the photographer to finish: photographerFinish mode or an answer to a
// correction round.
bool arrangedByPhotographer(const ImportedSelection& selection);

class SelectionWorkflow : public QObject {
  Q_OBJECT

 public:
  using OpenEditor = std::function<QCoro::Task<>(QWidget* screen, ImportedSelection selection)>;

  // relay absent: the shell has no account service; arrange absent: the project list's check.
  SelectionWorkflow(SelectionImports imports, Project project, std::optional<RelayAccess> relay,
                    std::optional<ArrangeServices> arrange = std::nullopt, QObject* parent = nullptr);
  SelectionWorkflow(const SelectionWorkflow&) = delete;
  SelectionWorkflow& operator=(const SelectionWorkflow&) = delete;
  ~SelectionWorkflow() override;

  const Project& project() const { return project_; }
  // The record after the owner saved a change (a new photo folder, a completion): later
  // flows use it. A failed flow's message goes with the photo folder it may have been about.
  void setProject(Project project);
  const SelectionImports& imports() const { return imports_; }
  const std::optional<RelayAccess>& relay() const { return relay_; }
  const std::optional<ArrangeServices>& arrange() const { return arrange_; }
  // Computed at first use: arrange itself, or with the relay a copy that publishes and
  // withdraws correction rounds through it.
  const std::optional<ArrangeServices>& editorServices();

  // Set by the workspace page before its first refresh, to open its inline editor.
  void setOnOpenEditor(OpenEditor open) { onOpenEditor_ = std::move(open); }

  bool checking() const { return checking_; }
  bool importing() const { return importing_; }
  const std::optional<ReviewRoundRecord>& openRound() const { return openRound_; }
  // Oldest first, the store's order.
  const std::vector<ImportedSelection>& selections() const { return selections_; }
  const std::vector<ArrangementInfo>& arrangements() const { return arrangements_; }
  // By submission id.
  const std::map<std::string, std::string>& statusTexts() const { return statusTexts_; }
  const std::map<std::string, DraftRecord>& drafts() const { return drafts_; }
  // Submission ids whose arrangement state could not be read at the last load; their status
  // and draft are left out and an attention item says why.
  const std::map<std::string, std::string>& stateErrors() const { return stateErrors_; }
  const std::optional<ImportOutcome>& outcome() const { return outcome_; }
  // Why the last relay check failed, also when it was silent; nothing when it got through.
  const std::exception_ptr& checkFailure() const { return checkFailure_; }
  const std::string& outcomeText() const { return outcomeText_; }
  const std::optional<ImportedSelection>& outcomeSelection() const { return outcomeSelection_; }
  const std::optional<std::string>& arrangingId() const { return arrangingId_; }
  const std::optional<std::string>& arrangeMessage() const { return arrangeMessage_; }
  bool arrangeIsError() const { return arrangeIsError_; }
  bool outputMissing() const { return outputMissing_; }
  int loadCount() const { return loadCount_; }
  bool disposed() const { return disposed_; }

  std::optional<ImportedSelection> latestSelection() const;
  // The latest selection's active arrangement that finished last.
  std::optional<ArrangementInfo> newestActive() const;
  bool hasOwnChoice() const;
  SelectionFacts facts() const;

  QCoro::Task<> refresh();
  QCoro::Task<> loadArrangeState();
  // parent: where the file dialog opens.
  QCoro::Task<> importSelection(QWidget* parent);
  QCoro::Task<> checkForCustomerSelection(bool silent = false);
  QCoro::Task<> arrangeSelection(QWidget* screen, ImportedSelection selection);
  QCoro::Task<> openEditor(QWidget* screen, ImportedSelection selection);
  QCoro::Task<> undoNewest(QWidget* screen);
  QCoro::Task<> chooseForCustomer(QWidget* screen);
  QCoro::Task<> changeOutput(QWidget* screen);
  void setArrangeResult(std::string message, bool isError);
  // An undo flow has ended (from the stage card, the history or the panel): its message
  // replaces the last one, and one without a message clears it; then the state reloads.
  QCoro::Task<> takeUndoResult(ArrangeFlowResult result);
  void dismissOutcome();
  void dispose();

 Q_SIGNALS:
  void changed();

 private:
  void notify();
  void show(ImportOutcome outcome, std::string text, std::optional<ImportedSelection> selection = std::nullopt);
  QCoro::Task<> loadRounds();
  QCoro::Task<> answerFromReceived();
  QCoro::Task<> answerRound(ImportedSelection selection);
  QCoro::Task<> runCheck(bool silent);

  SelectionImports imports_;
  Project project_;
  std::optional<RelayAccess> relay_;
  std::optional<ArrangeServices> arrange_;
  std::optional<ArrangeServices> editorServices_;
  OpenEditor onOpenEditor_;

  bool checking_ = false;
  std::exception_ptr checkFailure_;
  bool importing_ = false;
  bool choosing_ = false;  // an own choice is being made
  std::optional<ReviewRoundRecord> openRound_;
  std::vector<ImportedSelection> selections_;
  std::vector<ArrangementInfo> arrangements_;
  std::map<std::string, std::string> statusTexts_;
  std::map<std::string, DraftRecord> drafts_;
  std::map<std::string, std::string> stateErrors_;
  std::optional<ImportOutcome> outcome_;
  std::string outcomeText_;
  std::optional<ImportedSelection> outcomeSelection_;
  std::optional<std::string> arrangingId_;
  std::optional<std::string> arrangeMessage_;
  bool arrangeIsError_ = false;
  bool outputMissing_ = false;
  int loadCount_ = 0;
  std::uint64_t loadsAsked_ = 0;  // the newest load's number; only it stores its result
  bool copying_ = false;  // the confirmed arrangement's copy runs
  bool disposed_ = false;
};

}  // namespace sorvia::ui
