/*
 * Takes a project's selections from arrival to arrangement: it imports them from a file or the
 * relay mailbox, matches them to the open review round, and starts the arrange, undo and editor
 * flows. State sits in the members and listeners hear of it through changed(). refresh reads in a
 * fixed order, rounds, selections, round answer, arrangement state, because later steps use what
 * earlier ones stored. Imports run while holding the project's mailbox turn. A wait can outlive
 * the workflow, so coroutines test a QPointer before touching members again.
 */
#include "ui/workspace/selection_workflow.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include <QDebug>

#include "core/account/sorvia_exception.h"
#include "core/arrange/finish_draft.h"
#include "core/relay/selection_relay.h"
#include "ui/kit/pool.h"
#include "ui/projects/summary_loader.h"
#include "ui/workspace/arrange_flows.h"
#include "ui/workspace/mailbox_turns.h"
#include "ui/workspace/pooled.h"

namespace sorvia::ui {

namespace {

// One opener serves the whole process. It is created empty on first use, and until setEditorOpener
// fills it openEditor has nothing to open unless the workflow has its own onOpenEditor_.
EditorOpener& editorOpener() {
  static EditorOpener opener;
  return opener;
}

// An exception_ptr can be read only by rethrowing it. It must not be null, which rethrow_exception
// does not allow; the callers pass the exception they are just handling.
std::string failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown failure";
  }
}

// Runs one import job. While another job of the project runs (fresh false), waits for it and
// starts again, so one project's stores are never written by two jobs at once.
QCoro::Task<SelectionImportStoreResult> runImport(SelectionImports imports, std::string bytes, std::string projectId,
                                                  std::string sourceFilename) {
  for (;;) {
    // The bytes are copied on each pass, because a start that met another job has to be repeated
    // with the same content.
    const JobStart started = imports.importBytes(bytes, projectId, sourceFilename);
    const std::shared_ptr<kit::Job> job = started.job;
    auto finishing = job->whenFinished();
    co_await finishing;
    // The job that was waited for belongs to someone else, so its error and result are ignored.
    if (!started.fresh) continue;
    if (auto error = job->error()) std::rethrow_exception(error);
    const auto* result = job->result<SelectionImportStoreResult>();
    // The pointer is into the job, which the local shared_ptr keeps alive until the result is
    // copied out.
    if (!result) throw std::logic_error("the import job gave no import result");
    co_return *result;
  }
}

// The failure's message, or the status's when there is none.
std::string importProblemText(const SelectionImportStoreResult& result) {
  if (result.failure) return importFailureMessage(*result.failure);
  return importStatusMessage(result.status);
}

// A missing finish time counts as the earliest; on equal times the first in list order wins.
std::optional<ArrangementInfo> newestOf(const std::vector<ArrangementInfo>& arrangements,
                                        const std::string& submissionId, ArrangementState state) {
  // Points into the caller's list and is copied on return. The strict comparison keeps the earlier
  // entry on a tie: with finish times 10:00, 12:00, 12:00 the second entry is returned.
  const ArrangementInfo* newest = nullptr;
  for (const auto& arrangement : arrangements) {
    if (arrangement.state != state || arrangement.submissionId != submissionId) continue;
    const Timestamp finished = arrangement.finishedAt.value_or(Timestamp::min());
    if (!newest || finished > newest->finishedAt.value_or(Timestamp::min())) newest = &arrangement;
  }
  if (!newest) return std::nullopt;
  return *newest;
}

// The status line by the first rule that applies.
std::optional<std::string> statusText(const ImportedSelection& selection,
                                      const std::vector<ArrangementInfo>& arrangements, const DraftRecord& draft) {
  auto any = [&](auto test) { return std::any_of(arrangements.begin(), arrangements.end(), test); };
  // The list holds this selection's arrangements alone, and one active entry outranks the rest: an
  // undone and an active arrangement together read as completed.
  if (any([](const ArrangementInfo& a) { return a.state == ArrangementState::active; })) return "Arrangement completed";
  if (any([](const ArrangementInfo& a) { return isUnsettled(a.state); })) return "Needs attention";
  if (any([](const ArrangementInfo& a) { return a.state == ArrangementState::undone; })) return "Arrangement undone";
  // The draft decides the line just for pages the photographer arranges. A selection that is not
  // intact fails this test and, without arrangements, ends with no status at all.
  if (arrangedByPhotographer(selection)) {
    switch (draft.state) {
      case DraftState::ready:
        return "Arrangement ready";
      case DraftState::incomplete:
        return "Pages need finishing";
      case DraftState::none:
        return "No arrangement yet";
    }
  }
  if (!selection.intact) return std::nullopt;
  return "Arrangement ready";
}

std::string roundWaitingText(std::int64_t round, std::string_view then) {
  return "Waiting for your customer's correction (round " + std::to_string(round) + "). " + std::string(then);
}

}  // namespace

void setEditorOpener(EditorOpener opener) { editorOpener() = std::move(opener); }

// Needs the review answer ids that loadRounds collects, so rounds have to be read before this is
// asked. A customer-finished selection changes to the photographer's side once its id is known as
// an answer; one that is not intact does not qualify, whatever its mode.
bool arrangedByPhotographer(const ImportedSelection& selection) {
  return selection.intact && (selection.submission.submissionMode == SubmissionMode::photographerFinish ||
                              reviewAnswerSubmissionIds().contains(selection.submission.submissionId));
}

// Loads nothing; the lists stay empty until refresh runs. Without relay access a mailbox check
// returns at once, and without arrange services the arrange, undo, own-choice and output
// operations do.
SelectionWorkflow::SelectionWorkflow(SelectionImports imports, Project project, std::optional<RelayAccess> relay,
                                     std::optional<ArrangeServices> arrange, QObject* parent)
    : QObject(parent), imports_(std::move(imports)), project_(std::move(project)), relay_(std::move(relay)),
      arrange_(std::move(arrange)) {}

SelectionWorkflow::~SelectionWorkflow() = default;

// Built on the first call and then kept, so the returned reference stays good for the workflow's
// life. With relay access the editor's services also publish and withdraw review rounds through
// the mailbox; without it they are the plain arrange services. It stays empty when there are none.
const std::optional<ArrangeServices>& SelectionWorkflow::editorServices() {
  if (editorServices_ || !arrange_) return editorServices_;
  if (!relay_) {
    editorServices_ = arrange_;
    return editorServices_;
  }
  editorServices_ = arrange_->withReviewSync(relay_->publishReview, relay_->withdrawReview);
  return editorServices_;
}

void SelectionWorkflow::notify() {
  if (!disposed_) Q_EMIT changed();
}

// The three fields change together before the one signal, so a listener does not see a new outcome
// beside the old text or selection.
void SelectionWorkflow::show(ImportOutcome outcome, std::string text, std::optional<ImportedSelection> selection) {
  if (disposed_) return;
  outcome_ = outcome;
  outcomeText_ = std::move(text);
  outcomeSelection_ = std::move(selection);
  notify();
}

std::optional<ImportedSelection> SelectionWorkflow::latestSelection() const {
  if (selections_.empty()) return std::nullopt;
  // The list is oldest first, so the last entry is the latest.
  return selections_.back();
}

std::optional<ArrangementInfo> SelectionWorkflow::newestActive() const {
  const auto latest = latestSelection();
  if (!latest) return std::nullopt;
  // Looks at the latest selection alone; an arrangement still active for an older one is not
  // offered to undoNewest.
  return newestOf(arrangements_, latest->submission.submissionId, ArrangementState::active);
}

bool SelectionWorkflow::hasOwnChoice() const {
  const auto& own = ownChoiceSubmissionIds();
  return std::any_of(selections_.begin(), selections_.end(),
                     [&](const ImportedSelection& s) { return own.contains(s.submission.submissionId); });
}

// Attention items cover the whole list of selections, while the fields filled after the early
// return describe the latest one. It reads what the last loads left in the members and does no
// reading from disk itself.
SelectionFacts SelectionWorkflow::facts() const {
  SelectionFacts facts;
  std::vector<SelectionHealth> health;
  health.reserve(selections_.size());
  for (const auto& selection : selections_) {
    const auto& id = selection.submission.submissionId;
    const auto draft = drafts_.find(id);
    // A selection without a draft record counts as undamaged; if its state could not be read, it
    // gets an item of its own in the next loop.
    health.push_back({id, selection.intact, draft != drafts_.end() && draft->second.damaged});
  }
  facts.attention = attentionItems(arrangements_, health, project_.projectName);
  for (const auto& selection : selections_) {
    const auto& id = selection.submission.submissionId;
    if (stateErrors_.count(id)) facts.attention.push_back({selection_texts::arrangementStateUnreadable, id});
  }
  facts.arranging = arrangingId_.has_value();
  facts.copying = copying_;
  if (selections_.empty()) return facts;

  const ImportedSelection& last = selections_.back();
  const std::string& id = last.submission.submissionId;
  LatestSelection latest;
  latest.submissionId = id;
  latest.mode = last.submission.submissionMode;
  const auto draft = drafts_.find(id);
  const ClassifiedCounts counts =
      classifiedCounts(last.submission, draft != drafts_.end() ? draft->second.bin : BinnedIds());
  latest.selected = counts.selected;
  latest.rejected = counts.rejected;
  latest.intact = last.intact;
  if (draft != drafts_.end()) {
    latest.draftState = draft->second.state;
    latest.unassigned = draft->second.unassigned;
  }
  facts.latest = latest;
  if (const auto active = newestOf(arrangements_, id, ArrangementState::active)) {
    facts.arranged = ArrangedFacts{active->arrangedPath, active->present, active->finishedAt};
  }
  if (const auto undone = newestOf(arrangements_, id, ArrangementState::undone)) {
    facts.undone = UndoneFacts{undone->undonePath, undone->keepUntil};
  }
  facts.count = static_cast<int>(selections_.size());
  return facts;
}

// Brings the members up to date with the stores. Rounds come first because the answer step needs
// the open round and the arrange state needs the known answer ids.
QCoro::Task<> SelectionWorkflow::refresh() {
  QPointer<SelectionWorkflow> self(this);
  auto rounds = loadRounds();
  co_await rounds;
  if (!self) co_return;
  try {
    auto listing = imports_.list(project_.projectId);
    auto listed = co_await listing;
    if (!self || disposed_) co_return;
    selections_ = std::move(listed);
    // Listeners can draw the list now, before the slower arrangement state is loaded.
    notify();
  } catch (...) {
    // A failed listing keeps the previous selections, and the remaining steps go on with them.
    if (!self) co_return;
    qWarning() << "Listing the selections failed:" << failureText(std::current_exception()).c_str();
  }
  auto answering = answerFromReceived();
  co_await answering;
  if (!self) co_return;
  auto loading = loadArrangeState();
  co_await loading;
  if (!self) co_return;
  notify();
}

// Reads the review rounds and fills the id sets for own choices and review answers, which
// arrangedByPhotographer and the own-choice checks consult. A failed read is logged and leaves the
// earlier open round in place.
QCoro::Task<> SelectionWorkflow::loadRounds() {
  if (!arrange_ || !arrange_->reviewStore) co_return;
  QPointer<SelectionWorkflow> self(this);
  try {
    auto store = std::make_shared<ReviewRoundStore>(arrange_->reviewStore(project_));
    auto reading = pooled([store] {
      for (const auto& id : store->ownChoiceIds()) ownChoiceSubmissionIds().add(id);
      return store->list();
    });
    const std::vector<ReviewRoundRecord> rounds = co_await reading;
    if (!self) co_return;
    // Cleared only after the read succeeded, and refilled without a wait in between, so nobody
    // sees a gap. Were several rounds open, the last in the list would be kept.
    openRound_.reset();
    for (const auto& round : rounds) {
      if (round.status == ReviewRoundStatus::open) openRound_ = round;
      if (round.answeredSubmissionId) reviewAnswerSubmissionIds().add(*round.answeredSubmissionId);
    }
  } catch (...) {
    if (!self) co_return;
    qWarning() << "Reading the review rounds failed:" << failureText(std::current_exception()).c_str();
  }
}

// Matches the open round with a selection that is already in the list, for instance one whose
// matching failed right after its import.
QCoro::Task<> SelectionWorkflow::answerFromReceived() {
  if (!openRound_ || !arrange_ || !arrange_->reviewStore) co_return;
  QPointer<SelectionWorkflow> self(this);
  const ReviewRoundRecord round = *openRound_;
  const auto& own = ownChoiceSubmissionIds();
  std::vector<const ImportedSelection*> candidates;
  // A candidate must be intact, come from the customer, belong to the round's project and package,
  // and be submitted no earlier than the round was created.
  for (const auto& selection : selections_) {
    const auto& submission = selection.submission;
    if (selection.intact && !own.contains(submission.submissionId) && submission.projectId == round.projectId &&
        submission.packageId == round.packageId && submission.submittedAt >= round.createdAt) {
      candidates.push_back(&selection);
    }
  }
  if (candidates.empty()) co_return;
  // The first reply answers the round. For a round created at 10:00 with selections from 09:50,
  // 10:30 and 11:15, the 09:50 one is no candidate and the 10:30 one is chosen.
  const auto earliest = std::min_element(candidates.begin(), candidates.end(), [](auto* a, auto* b) {
    return a->submission.submittedAt < b->submission.submittedAt;
  });
  // Copied because the candidates point into selections_, which another refresh may replace during
  // the waits below.
  const ImportedSelection chosen = **earliest;
  auto answering = answerRound(chosen);
  co_await answering;
  if (!self) co_return;
  // Read again so that openRound_ and the answer ids reflect the match before the arrangement
  // state is loaded.
  auto rereading = loadRounds();
  co_await rereading;
  if (!self) co_return;
  notify();
}

// A failure is logged and not passed on, so the import that led here still counts. While the round
// stays open, answerFromReceived can try again on a later refresh.
QCoro::Task<> SelectionWorkflow::answerRound(ImportedSelection selection) {
  if (!arrange_ || !arrange_->reviewStore) co_return;
  try {
    auto store = std::make_shared<ReviewRoundStore>(arrange_->reviewStore(project_));
    auto matching = pooledWrite([store, submission = selection.submission] { store->matchAnswer(submission); });
    co_await matching;
  } catch (...) {
    qWarning() << "Answering the review round failed:" << failureText(std::current_exception()).c_str();
  }
}

// Gathers arrangements, drafts, status lines and the output folder's presence in locals, then
// replaces the members in one go. Failing to list the arrangements or to read the output folder
// gives up the whole load and leaves the previous state; a failure in one selection is recorded
// for that selection alone.
QCoro::Task<> SelectionWorkflow::loadArrangeState() {
  if (!arrange_) co_return;
  QPointer<SelectionWorkflow> self(this);
  // An older load that ends after a newer one would put back what the disk held before.
  const std::uint64_t generation = ++loadsAsked_;
  // A copy, since selections_ may be replaced while the loop below is waiting.
  const std::vector<ImportedSelection> selections = selections_;
  std::vector<ArrangementInfo> arrangements;
  std::map<std::string, std::string> statusTexts;
  std::map<std::string, DraftRecord> drafts;
  std::map<std::string, std::string> stateErrors;
  bool outputMissing = false;
  try {
    auto listing = arrange_->listArrangements(project_);
    arrangements = co_await listing;
    if (!self) co_return;
  } catch (...) {
    if (self) qWarning() << "Listing the arrangements failed:" << failureText(std::current_exception()).c_str();
    co_return;
  }
  for (const auto& selection : selections) {
    const std::string& id = selection.submission.submissionId;
    std::vector<ArrangementInfo> own;
    std::copy_if(arrangements.begin(), arrangements.end(), std::back_inserter(own),
                 [&](const ArrangementInfo& a) { return a.submissionId == id; });
    // One selection's unreadable state must not hide the state of every other one.
    try {
      DraftRecord draft;
      // The issued package is read for these selections because validating a draft needs it.
      // Without a draft or without the package record, the draft's state is left at its default.
      if (arrangedByPhotographer(selection)) {
        auto reading = arrange_->readIssuedPackage(project_, selection);
        const std::optional<IssuedPackageRecord> record = co_await reading;
        if (!self) co_return;
        auto store = std::make_shared<FinishDraftStore>(arrange_->draftStore(project_));
        auto checking = pooled([store, selection, record] {
          DraftRecord result;
          const DraftLoad load = store->load(selection);
          // A damaged draft gives no bin and no state; the flag reaches the user through the
          // attention items in facts().
          if (load.status == DraftLoadStatus::damaged) {
            result.damaged = true;
            return result;
          }
          if (load.draft) result.bin = BinnedIds(load.draft->bin().begin(), load.draft->bin().end());
          if (load.draft && record) {
            const DraftReport report = validateFinishDraft(selection, *record, *load.draft);
            // One problem in the report is enough to make the draft incomplete, and
            // arrangeSelection then opens the editor instead of arranging.
            result.state = report.problems.empty() ? DraftState::ready : DraftState::incomplete;
            result.unassigned = static_cast<int>(report.unassigned.size());
          }
          return result;
        });
        draft = co_await checking;
        if (!self) co_return;
      } else if (selection.intact) {
        // The customer's pages may have been reworked in the editor too; only its bin is read.
        auto store = std::make_shared<FinishDraftStore>(arrange_->draftStore(project_));
        auto reading = pooled([store, selection] {
          DraftRecord result;
          if (const DraftLoad load = store->load(selection); load.draft) {
            result.bin = BinnedIds(load.draft->bin().begin(), load.draft->bin().end());
          }
          return result;
        });
        draft = co_await reading;
        if (!self) co_return;
      }
      drafts[id] = draft;
      // No text means no entry, and the tile then shows no status line.
      if (auto text = statusText(selection, own, draft)) statusTexts[id] = std::move(*text);
    } catch (...) {
      if (!self) co_return;
      const std::string text = failureText(std::current_exception());
      qWarning() << "Reading the arrangement state of" << id.c_str() << "failed:" << text.c_str();
      stateErrors[id] = text;
    }
  }
  try {
    auto reading = arrange_->outputFolder(project_);
    const std::optional<std::string> folder = co_await reading;
    if (!self) co_return;
    // A project with no folder chosen yet is not reported as missing its output.
    if (folder) {
      auto probing = arrange_->isDirectory(*folder);
      outputMissing = !co_await probing;
      if (!self) co_return;
    }
  } catch (...) {
    if (self) qWarning() << "Reading the output folder failed:" << failureText(std::current_exception()).c_str();
    co_return;
  }
  // If load 4 ends after load 5 was asked for, loadsAsked_ is 5 and load 4 drops its results here.
  if (disposed_ || generation != loadsAsked_) co_return;
  arrangements_ = std::move(arrangements);
  statusTexts_ = std::move(statusTexts);
  drafts_ = std::move(drafts);
  stateErrors_ = std::move(stateErrors);
  outputMissing_ = outputMissing;
  // Counts loads that were published, not those that failed or were overtaken.
  ++loadCount_;
  notify();
}

// Lets the user pick a file, imports it under the mailbox turn, refreshes and shows the outcome.
// importing_ is set before the first wait, so a second press returns at the guard, and the paths
// out below clear it while the workflow lives.
QCoro::Task<> SelectionWorkflow::importSelection(QWidget* parent) {
  // During a relay check it waits for the mailbox's turn below, which the check holds.
  if (importing_ || disposed_) co_return;
  QPointer<SelectionWorkflow> self(this);
  importing_ = true;
  notify();
  std::optional<PickedSelectionFile> picked;
  try {
    auto picking = imports_.pickFile(parent);
    picked = co_await picking;
  } catch (...) {
    if (!self) co_return;
    show(ImportOutcome::problem, selection_texts::unreadableFile);
    importing_ = false;
    notify();
    co_return;
  }
  if (!self) co_return;
  // Cancelling is no outcome; the one shown before stays as it was.
  if (!picked) {
    importing_ = false;
    notify();
    co_return;
  }
  SelectionImportStoreResult result;
  std::exception_ptr failure;
  try {
    // The turn is taken after the dialog, so an open dialog does not keep others from the
    // project's mailbox.
    auto taking = MailboxTurns::instance().take(project_.projectId);
    MailboxTurns::Turn turn = co_await taking;
    if (!self) co_return;
    try {
      auto running = runImport(imports_, std::move(picked->bytes), project_.projectId, picked->name);
      result = co_await running;
    } catch (...) {
      if (!self) co_return;
      show(ImportOutcome::problem, selection_texts::importFailed);
      importing_ = false;
      notify();
      co_return;
    }
    if (!self) co_return;
    // Matched to the open round straight away, while the turn is still held, so the refresh below
    // already reads the answered round.
    if (result.status == SelectionImportStatus::imported && result.selection) {
      auto answering = answerRound(*result.selection);
      co_await answering;
      if (!self) co_return;
    }
    // Gives the turn back before the refresh, so that others waiting for this project are not held
    // up by the reading.
    turn = MailboxTurns::Turn();
    auto refreshing = refresh();
    co_await refreshing;
    if (!self) co_return;
    // Shown after the refresh, so the outcome appears when the tiles are already up to date.
    if (result.status == SelectionImportStatus::imported) {
      show(ImportOutcome::received, selection_texts::received, result.selection);
    } else if (result.status == SelectionImportStatus::alreadyImported) {
      show(ImportOutcome::already, selection_texts::already, result.selection);
    } else {
      show(ImportOutcome::problem, importProblemText(result));
    }
  } catch (...) {
    if (!self) co_return;
    failure = std::current_exception();
  }
  // The failure is held back until the flag is cleared; thrown earlier, it would leave the
  // workflow importing for good.
  importing_ = false;
  notify();
  if (failure) std::rethrow_exception(failure);
}

// Gives an empty text for no failure. Server errors show their own message, while the details of
// an unknown error go to the log and the user sees a general sentence.
std::string checkFailureText(const std::exception_ptr& failure) {
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const RelayUnavailable&) {
    return selection_texts::noAccessCode;
  } catch (const SorviaException& error) {
    return error.message();
  } catch (...) {
    qWarning() << "Checking for a selection failed:" << failureText(std::current_exception()).c_str();
    return selection_texts::checkFailed;
  }
}

// Lets a caller tell a missing access code from a real failure; selection_check treats the former
// as nothing received.
bool isRelayUnavailable(const std::exception_ptr& failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const RelayUnavailable&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Does nothing while an import or another check is running. With silent set, a failure is not
// shown but can still be read from checkFailure.
QCoro::Task<> SelectionWorkflow::checkForCustomerSelection(bool silent) {
  if (!relay_ || checking_ || importing_ || disposed_) co_return;
  QPointer<SelectionWorkflow> self(this);
  checking_ = true;
  notify();
  auto checking = runCheck(silent);
  co_await checking;
  if (!self) co_return;
  // runCheck keeps its failures to itself, so the flag is cleared after a failed check too.
  checking_ = false;
  notify();
}

// Collects the mailbox and, for a new item, imports it, answers the round and then acknowledges
// it. Acknowledging removes the item from the mailbox, so it must come last: if something fails
// before it, the next check finds the item again, sees it as already imported and acknowledges it
// then.
QCoro::Task<> SelectionWorkflow::runCheck(bool silent) {
  QPointer<SelectionWorkflow> self(this);
  // Cleared first, so a failure read afterwards belongs to this check.
  checkFailure_ = nullptr;
  try {
    int received = 0;
    int refused = 0;
    std::optional<ImportedSelection> newest;
    {
      // From the collect to the last acknowledgement, so no other party imports or
      // acknowledges these items too.
      auto taking = MailboxTurns::instance().take(project_.projectId);
      const MailboxTurns::Turn turn = co_await taking;
      if (!self || disposed_) co_return;
      auto collecting = relay_->collect(project_);
      const std::vector<InboxItem> items = co_await collecting;
      if (!self) co_return;
      for (const auto& item : items) {
        auto importing = runImport(imports_, item.payload, project_.projectId,
                                   "customer_selection_" + std::to_string(item.id) + ".json");
        const SelectionImportStoreResult result = co_await importing;
        if (!self) co_return;
        if (result.status == SelectionImportStatus::imported && result.selection) {
          newest = result.selection;
          auto answering = answerRound(*result.selection);
          co_await answering;
          if (!self) co_return;
          auto acknowledging = relay_->acknowledge(project_.projectId, item.id);
          co_await acknowledging;
          if (!self) co_return;
          ++received;
        } else if (result.status == SelectionImportStatus::alreadyImported) {
          auto acknowledging = relay_->acknowledge(project_.projectId, item.id);
          co_await acknowledging;
          if (!self) co_return;
        } else {
          ++refused;  // stays in the mailbox for the next check
        }
      }
    }
    // When the mailbox was empty or held known items alone, nothing changed, and the previous
    // outcome stays on screen.
    if (received > 0 || refused > 0) {
      auto refreshing = refresh();
      co_await refreshing;
      if (!self) co_return;
    }
    // A new selection outranks a refusal: one imported and two refused items show as received,
    // with the last imported one as the outcome's selection.
    if (received > 0) {
      show(ImportOutcome::received, selection_texts::received, newest);
    } else if (refused > 0) {
      show(ImportOutcome::problem, selection_texts::relayRefused);
    }
  } catch (...) {
    if (!self) co_return;
    // Kept for a silent check as well, because its caller has no other way to learn of the
    // failure.
    checkFailure_ = std::current_exception();
    if (!silent) show(ImportOutcome::problem, checkFailureText(checkFailure_));
  }
}

// Arranges a selection, or opens the editor when its pages are the photographer's and not ready.
// An open review round blocks both, since the customer's correction is still awaited. The message
// or error flag of the flow is stored for the panel, and an exception is passed on to the caller
// after the state has been tidied.
QCoro::Task<> SelectionWorkflow::arrangeSelection(QWidget* screen, ImportedSelection selection) {
  if (!arrange_ || arrangingId_ || disposed_) co_return;
  if (openRound_) {
    setArrangeResult(roundWaitingText(openRound_->round, "Open Arrange Pages and take the round back to arrange now."),
                     true);
    co_return;
  }
  const std::string id = selection.submission.submissionId;
  const bool photographer = arrangedByPhotographer(selection);
  if (photographer) {
    // Judged by the last loaded state; a missing record, as after a failed read, also leads to the
    // editor.
    const auto draft = drafts_.find(id);
    if (draft == drafts_.end() || draft->second.state != DraftState::ready) {
      auto opening = openEditor(screen, std::move(selection));
      co_await opening;
      co_return;
    }
  }
  QPointer<SelectionWorkflow> self(this);
  // The screen can be closed during the reads below, and then no flow is started.
  QPointer<QWidget> shown(screen);
  // Set before the first wait, so a second arrange call returns at the guard.
  arrangingId_ = id;
  arrangeMessage_.reset();
  notify();
  std::exception_ptr failure;
  ArrangeFlowResult result;
  try {
    auto reading = arrange_->readIssuedPackage(project_, selection);
    const std::optional<IssuedPackageRecord> record = co_await reading;
    if (!self) co_return;
    DraftPages pages;
    // Customer-finished pages may have been reworked in the editor, so the draft is asked for them
    // too. Finding none is an error just for the photographer's pages; for the customer's, the
    // flow gets no pages.
    if (photographer || selection.submission.submissionMode == SubmissionMode::completeItMyself) {
      auto store = std::make_shared<FinishDraftStore>(arrange_->draftStore(project_));
      auto loading = pooled([store, selection]() -> DraftPages {
        const DraftLoad load = store->load(selection);
        if (!load.draft) return std::nullopt;
        std::vector<std::vector<std::string>> pages;
        for (const auto& page : load.draft->pages()) pages.push_back(*page);
        return pages;
      });
      pages = co_await loading;
      if (!self) co_return;
    }
    if (!record) {
      result.message = QString::fromStdString(selection_texts::packageMissing);
    } else if (photographer && !pages) {
      result.message = QString::fromStdString(selection_texts::pagesUnreadable);
    } else if (shown) {
      // The row says so only once the photographer confirmed and the copying starts.
      auto running = runArrangeFlowWithStart(shown, *record, pages, project_, selection, *arrange_, [self, id] {
        // The flow may call this after the workflow is gone, so it checks first. The line it sets
        // is temporary and is replaced by the load at the end.
        if (!self) return;
        self->statusTexts_[id] = "Arranging\u2026";
        self->copying_ = true;
        self->notify();
      });
      result = co_await running;
      if (!self) co_return;
    }
  } catch (...) {
    if (!self) co_return;
    failure = std::current_exception();
  }
  arrangingId_.reset();
  copying_ = false;
  if (failure) {
    // No message is stored for an exception, because the caller receives the exception itself.
    arrangeMessage_.reset();
    arrangeIsError_ = true;
  } else {
    arrangeMessage_ = result.message ? std::optional(result.message->toStdString()) : std::nullopt;
    arrangeIsError_ = !result.ok;
  }
  notify();
  // Runs after a failure too, since some copying may have happened and the temporary status line
  // has to go.
  auto loading = loadArrangeState();
  co_await loading;
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> SelectionWorkflow::openEditor(QWidget* screen, ImportedSelection selection) {
  // This call also fills editorServices_, which is dereferenced below.
  if (!editorServices()) co_return;
  QPointer<SelectionWorkflow> self(this);
  // A handler set on this workflow replaces the shared opener entirely, and in that case the state
  // is not loaded again here.
  if (onOpenEditor_) {
    auto opening = onOpenEditor_(screen, std::move(selection));
    co_await opening;
    co_return;
  }
  if (!editorOpener()) co_return;
  auto opening = editorOpener()(screen, project_, std::move(selection), *editorServices_);
  co_await opening;
  if (!self || disposed_) co_return;
  // The draft may have changed in the editor, and with it the status line and the next arrange
  // action.
  auto loading = loadArrangeState();
  co_await loading;
}

// Does nothing when the latest selection has no active arrangement. The arrangement is a copy, so
// a reload during the dialog does not change which one is undone.
QCoro::Task<> SelectionWorkflow::undoNewest(QWidget* screen) {
  const auto newest = newestActive();
  if (!arrange_ || !newest || disposed_) co_return;
  QPointer<SelectionWorkflow> self(this);
  auto undoing = runUndoFlow(screen, *newest, project_, *arrange_);
  const ArrangeFlowResult result = co_await undoing;
  if (!self) co_return;
  auto taking = takeUndoResult(result);
  co_await taking;
}

QCoro::Task<> SelectionWorkflow::takeUndoResult(ArrangeFlowResult result) {
  if (disposed_) co_return;
  if (result.message) {
    setArrangeResult(result.message->toStdString(), !result.ok);
  } else {
    // Kept, or only explained: what the last flow said is no longer the latest word.
    arrangeMessage_.reset();
    arrangeIsError_ = false;
    notify();
  }
  // Loaded with or without a message, so the arrangement state matches the disk after the flow.
  auto loading = loadArrangeState();
  co_await loading;
}

// Opens the editor on a selection the photographer makes in the customer's place. An intact own
// choice is reused; otherwise one is built from the latest issued package, imported like a
// received file, marked as own choice and then opened. An open review round has to be taken back
// first.
QCoro::Task<> SelectionWorkflow::chooseForCustomer(QWidget* screen) {
  // A second press while the first runs would make a second own-choice document.
  if (!arrange_ || arrangingId_ || choosing_ || disposed_) co_return;
  if (openRound_) {
    setArrangeResult(roundWaitingText(openRound_->round, "Take the round back in Arrange Pages first."), true);
    co_return;
  }
  const auto& own = ownChoiceSubmissionIds();
  // Walks from newest to oldest, so the latest intact own choice is the one reopened.
  for (auto it = selections_.rbegin(); it != selections_.rend(); ++it) {
    if (it->intact && own.contains(it->submission.submissionId)) {
      auto opening = openEditor(screen, *it);
      co_await opening;
      co_return;
    }
  }
  QPointer<SelectionWorkflow> self(this);
  QPointer<QWidget> shown(screen);
  choosing_ = true;
  // Has to run on each way out from here while the workflow lives, or choosing_ would block later
  // presses.
  auto finished = [&] {
    choosing_ = false;
    notify();
  };
  std::optional<ImportedSelection> chosen;
  try {
    std::optional<SelectionImportStoreResult> result;
    {
      auto taking = MailboxTurns::instance().take(project_.projectId);
      const MailboxTurns::Turn turn = co_await taking;
      if (!self) co_return;
      std::optional<IssuedPackageRecord> record;
      try {
        auto reading = arrange_->latestIssuedPackage(project_);
        record = co_await reading;
        if (!self) co_return;
        if (record) {
          auto store = std::make_shared<ReviewRoundStore>(arrange_->reviewStore(project_));
          auto building = pooled([store, record] { return store->buildOwnChoiceSubmission(*record).toFileBytes(); });
          std::string bytes = co_await building;
          if (!self) co_return;
          auto importing = runImport(imports_, std::move(bytes), project_.projectId, "your_own_choice.json");
          result = co_await importing;
          if (!self) co_return;
        }
      } catch (...) {
        if (!self) co_return;
        qWarning() << "Starting the own choice failed:" << failureText(std::current_exception()).c_str();
        show(ImportOutcome::problem, selection_texts::ownChoiceFailed);
        finished();
        co_return;
      }
      if (!record) {
        show(ImportOutcome::problem, selection_texts::createPackageFirst);
        finished();
        co_return;
      }
      // An already imported document counts as stored, so a repeated attempt still gets marked and
      // opened.
      const bool stored = (result->status == SelectionImportStatus::imported ||
                           result->status == SelectionImportStatus::alreadyImported) &&
                          result->selection;
      if (!stored) {
        show(ImportOutcome::problem, importProblemText(*result));
        finished();
        co_return;
      }
      chosen = result->selection;
      const std::string id = chosen->submission.submissionId;
      auto store = std::make_shared<ReviewRoundStore>(arrange_->reviewStore(project_));
      // Marked while the turn is held and before the refresh. Unmarked, the document would pass
      // for the customer's: answerFromReceived could take it as a reply, and its title would say
      // it was sent by the customer.
      auto marking = pooledWrite([store, id] { store->markOwnChoice(id); });
      co_await marking;
      if (!self) co_return;
      ownChoiceSubmissionIds().add(id);
    }
    auto refreshing = refresh();
    co_await refreshing;
    if (!self) co_return;
  } catch (...) {
    if (!self) co_return;
    // Reached when taking the turn, marking or refreshing fails; the flag is cleared before the
    // caller gets the exception.
    finished();
    throw;
  }
  finished();
  // With the screen gone there is nowhere to open the editor. The choice is stored by now, and the
  // next call finds it in the list.
  if (!shown || disposed_) co_return;
  auto opening = openEditor(shown, *chosen);
  co_await opening;
}

QCoro::Task<> SelectionWorkflow::changeOutput(QWidget* screen) {
  if (!arrange_ || disposed_) co_return;
  QPointer<SelectionWorkflow> self(this);
  auto choosing = chooseOutputFolder(screen, project_, *arrange_, true);
  const std::optional<std::string> folder = co_await choosing;
  // No folder means the choice was cancelled, and the state stays as loaded.
  if (!self || !folder || disposed_) co_return;
  // Checks the new folder, which can clear the missing-output notice.
  auto loading = loadArrangeState();
  co_await loading;
}

// An arrange error may have been about the old source folder, so a change of folder removes it. A
// message of success stays, and so does an error when other project fields change.
void SelectionWorkflow::setProject(Project project) {
  const bool folderChanged = project.sourceFolder != project_.sourceFolder;
  project_ = std::move(project);
  if (folderChanged && arrangeMessage_ && arrangeIsError_) {
    arrangeMessage_.reset();
    arrangeIsError_ = false;
    notify();
  }
}

void SelectionWorkflow::setArrangeResult(std::string message, bool isError) {
  arrangeMessage_ = std::move(message);
  arrangeIsError_ = isError;
  notify();
}

// Drops the outcome with its selection and text; the arrange message is separate and stays.
void SelectionWorkflow::dismissOutcome() {
  outcome_.reset();
  outcomeSelection_.reset();
  outcomeText_.clear();
  notify();
}

// Ends all reporting but does not delete the object. Running coroutines go on to their next check,
// and show and notify do nothing from here on.
void SelectionWorkflow::dispose() {
  disposed_ = true;
  disconnect(this, &SelectionWorkflow::changed, nullptr, nullptr);
}

}  // namespace sorvia::ui
