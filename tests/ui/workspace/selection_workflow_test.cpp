// The selection workflow against the in-memory records and relay: the relay check and its
// acknowledgements, file imports and their outcomes, one party at a time per project's
// mailbox, a running import job joined instead of doubled, the correction round a selection
// answers, the arrangement state of each selection and the own choice.

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "core/account/sorvia_exception.h"
#include "core/arrange/finish_draft.h"
#include "core/arrange/finish_draft_store.h"
#include "core/relay/selection_relay.h"
#include "core/review/review_round_store.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/testing.h"
#include "ui/workspace/mailbox_turns.h"
#include "ui/workspace/selection_workflow.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::testing;
using kit::settleEvents;

// The data tables hold these two types in columns, and QFETCH reads them back through Qt's
// meta-type system. The macro has to stand at global scope, which is why the names are fully
// qualified despite the using directives above.
Q_DECLARE_METATYPE(std::optional<sorvia::ui::ImportOutcome>)
Q_DECLARE_METATYPE(sorvia::SelectionImportStatus)

namespace {

using Status = SelectionImportStatus;
using State = ArrangementState;

// A fixed instant instead of the wall clock, so that a test can put a selection exactly an hour
// before or two hours after a round or an arrangement.
const Timestamp kT0{std::chrono::seconds(1'800'000'000)};

// The project name comes back word for word in the attention detail checked by
// factsOfTheLatestSelection, so a change here has to be made there too.
Project projectNamed(std::string id) {
  Project p;
  p.projectId = std::move(id);
  p.projectName = "Anna";
  return p;
}
// One id for the builders, the rounds and the workflows. Two workflows made from one bench
// therefore compete for the same mailbox turn, which the waiting tests depend on.
const std::string kProject = "prj_" + std::string(32, 'a');

// Writes the ids into both the stored record and the submission, so the two agree. The package is
// pkg_1, the same one sendRound uses, so with the right time and an intact file such a selection
// can answer that round.
ImportedSelection selectionOf(const std::string& id, SubmissionMode mode = SubmissionMode::completeItMyself,
                              bool intact = true, Timestamp at = kT0) {
  ImportedSelection s;
  s.record.submissionId = id;
  s.record.projectId = kProject;
  s.record.packageId = "pkg_1";
  s.submission.submissionId = id;
  s.submission.projectId = kProject;
  s.submission.packageId = "pkg_1";
  s.submission.submissionMode = mode;
  s.submission.submittedAt = at;
  s.intact = intact;
  // Two selected photos and one rejected: these are the counts 2 and 1 that the facts tests start
  // from. The photos get no ids here; a test that sets photos aside has to assign them first.
  for (const char* kind : {"selected", "selected", "rejected"}) {
    SubmissionPhotoV2 photo;
    photo.classification = kind;
    s.submission.photos.push_back(photo);
  }
  return s;
}

// Leaves the failure reason unset, so a refused or conflicting import is described by its status
// alone unless the test adds a reason, as fileImportOutcomes does.
SelectionImportStoreResult storedAs(Status status, std::optional<ImportedSelection> selection = std::nullopt) {
  SelectionImportStoreResult result;
  result.status = status;
  result.selection = std::move(selection);
  return result;
}

// The payload is built from the id, so item 2 carries {"bytes":2}. That lets relayCheckOutcomes
// prove that each item's own bytes reached the import and were not mixed up with a neighbour's.
InboxItem itemOf(std::int64_t id) { return InboxItem{id, "{\"bytes\":" + std::to_string(id) + "}"}; }

// The path follows from the id: arr_b lies in /out/arr_b, and /out is the output folder the
// attention text names. Without a finish time the arrangement can't count as the newest beside one
// that has it.
ArrangementInfo arrangementOf(std::string id, State state, std::string submissionId,
                              std::optional<Timestamp> finished = std::nullopt) {
  ArrangementInfo a;
  a.id = std::move(id);
  a.state = state;
  a.submissionId = std::move(submissionId);
  a.finishedAt = finished;
  a.arrangedPath = "/out/" + a.id;
  return a;
}

// Lists the ids in the order they were asked for, whether or not the relay then accepted them. An
// acknowledgement that failed and was asked for again appears twice, as in {1, 1, 2}.
std::vector<std::int64_t> acknowledged(const FakeRelay& relay) {
  std::vector<std::int64_t> ids;
  for (const auto& [project, id] : relay.acknowledge.asked()) ids.push_back(id);
  return ids;
}

// A shown window with the screen the flows' dialogs open over.
struct Shown {
  QWidget window;
  // The window owns this widget as its child. The QPointer becomes null if something deletes the
  // widget earlier, so it never dangles.
  QPointer<QWidget> screen = new QWidget(&window);
  Shown() {
    window.resize(900, 700);
    screen->resize(900, 700);
    // The tests click through the window's native handle, which exists only once the window has
    // been created on the platform, so showing it is part of the setup.
    window.show();
  }
};

// One workflow over the fakes; the review and draft stores are real, in a folder of the test.
struct Bench {
  // The order of these members matters. The fakes are built from the folder's path and the job
  // registry, so both must come first. Destruction runs backwards, so the workflows go before the
  // relay, the fakes and the folder they work on.
  QTemporaryDir stores;
  kit::JobRegistry jobs;
  FakeWorkspaceServices fake{jobs, stores.path().toStdString()};
  FakeRelay relay;
  std::vector<std::unique_ptr<SelectionWorkflow>> workflows;
  // Counts the changed signals of each workflow that make() built, not just the first one. Tests
  // compare it before and after a step instead of expecting an absolute number.
  int changes = 0;

  // Gives the listings and the saved output folder standing answers, so a refresh runs to its end
  // without the test's help. Operations without a standing answer stay open until the test answers
  // them, which is how it stops a flow midway. Passing false for withArrange builds a workflow
  // that has no arrange services.
  explicit Bench(bool withArrange = true, bool withRelay = true) {
    fake.listImports.answerAlways({});
    fake.listArrangements.answerAlways({});
    fake.outputFolder.answerAlways(std::nullopt);
    workflows.push_back(make(withArrange, withRelay));
  }
  // Runs while the members are still alive, since they are destroyed only after this body. The
  // listed operations are the ones a test may leave unanswered, and they are settled here before
  // the workflows waiting on them go away.
  ~Bench() {
    failWhatIsOpen(relay.collect, relay.acknowledge, fake.importBytes, fake.pickFile, fake.readIssuedPackage,
                   fake.latestIssuedPackage, fake.isDirectory, fake.pickOutputFolder, fake.preflight);
  }

  // The caller owns the result; only the constructor puts one into workflows. Arrange services and
  // relay access are each left empty when not wanted, which is how a workflow learns that it can't
  // arrange or check.
  std::unique_ptr<SelectionWorkflow> make(bool withArrange = true, bool withRelay = true) {
    std::optional<ArrangeServices> arrange;
    if (withArrange) arrange = fake.arrange();
    std::optional<RelayAccess> access;
    if (withRelay) access = relay.access();
    auto made = std::make_unique<SelectionWorkflow>(fake.imports(), projectNamed(kProject), access, arrange);
    // The lambda holds a pointer to this bench, so a workflow kept outside it has to be destroyed
    // first. A local variable declared after the bench meets that rule.
    QObject::connect(made.get(), &SelectionWorkflow::changed, [this] { ++changes; });
    return made;
  }

  SelectionWorkflow& w() { return *workflows.front(); }
  // Returns a new store object over the same folder with each call, so a test reads what the
  // workflow has written and not a copy held from before.
  ReviewRoundStore reviewStore() { return fake.arrange().reviewStore(projectNamed(kProject)); }

  // Starts a check and answers the collect with items.
  void checkWith(std::vector<InboxItem> items, bool silent = false) {
    // The events have to settle before the answer, because the collect is asked for only once the
    // check has the mailbox's turn. With items given, the check is left waiting at its first
    // import; with none, it has ended.
    w().checkForCustomerSelection(silent);
    settleEvents();
    relay.collect.answer(std::move(items));
    settleEvents();
  }
  // The check fails when no import is waiting. QVERIFY returns only from this helper, so the
  // calling test records the failure and still goes on to its next line.
  void importAnswers(SelectionImportStoreResult result) {
    QVERIFY(fake.importBytes.answer(std::move(result)));
    settleEvents();
  }
  // Answering one acknowledgement can let the workflow go on and ask for another, so events settle
  // after each one. The loop ends when none is open, and after a refused item it does nothing.
  void acknowledgeAll() {
    while (relay.acknowledge.answer()) settleEvents();
  }
  // Lists one selection, "sub_1", whose package is known, and starts arranging it over screen.
  void arrangeOne(QWidget* screen) {
    // The package answer and the listing must be in place before the refresh, since both can be
    // read during it. The folder question has no answer yet, so on return the flow is stopped
    // there, with sub_1 as the selection being arranged.
    fake.readIssuedPackage.answerAlways(IssuedPackageRecord{});
    fake.listImports.answerAlways({selectionOf("sub_1")});
    w().refresh();
    settleEvents();
    w().arrangeSelection(screen, selectionOf("sub_1"));
    settleEvents();
  }
};

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills a
// table, and its partner runs once per row. Each run builds its own Bench, so only program-wide
// state carries over: the mailbox turns, the editor opener and the sets of answer and own choice
// ids.
class SelectionWorkflowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void relayCheckOutcomes_data();
  void relayCheckOutcomes();
  void relayCheckFailures_data();
  void relayCheckFailures();
  void failedImportIsNeverAcknowledged();
  void failedAcknowledgementStopsTheCheck();
  void activityFlagsExcludeEachOther();
  void secondWorkflowWaitsForTheMailboxTurn();
  void checkJoinsARunningImportJob();
  void fileImportOutcomes_data();
  void fileImportOutcomes();
  void fileImportFailures_data();
  void fileImportFailures();
  void importedSelectionAnswersTheOpenRound();
  void refreshAnswersTheRoundFromReceivedSelections();
  void openRoundBlocksArrangingAndOwnChoice();
  void arrangeWithoutWhatItNeeds_data();
  void arrangeWithoutWhatItNeeds();
  void arrangingShowsWhileTheFlowRuns();
  void theRowSaysArrangingOnceConfirmed();
  void undoResults_data();
  void undoResults();
  void undoKeptThroughTheStageCardClearsTheLastMessage();
  void anOlderLoadEndingLastIsDropped();
  void statusTexts_data();
  void statusTexts();
  void unreadableStateStaysWithItsSelection();
  void savedOutputFolderThatIsGone();
  void factsOfTheLatestSelection();
  void setAsidePhotosCountAsRejected_data();
  void setAsidePhotosCountAsRejected();
  void ownChoiceIsMadeOnce();
  void ownChoiceWithoutPackage();
  void existingOwnChoiceIsReopened();
  void editorOpensThroughTheSeams();
  void disposedWorkflowStaysQuiet();
};

void SelectionWorkflowTest::relayCheckOutcomes_data() {
  QTest::addColumn<QList<int>>("statuses");  // one import status per inbox item, ids 1, 2, ...
  QTest::addColumn<QList<int>>("acked");
  QTest::addColumn<std::optional<ImportOutcome>>("outcome");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("listings");  // refreshes after the check

  // The column is a list of int, so the statuses are stored as numbers here and cast back in the
  // test body.
  const int imported = static_cast<int>(Status::imported);
  const int already = static_cast<int>(Status::alreadyImported);
  const int rejected = static_cast<int>(Status::rejected);
  using O = std::optional<ImportOutcome>;
  QTest::newRow("nothing in the inbox") << QList<int>{} << QList<int>{} << O{} << "" << 0;
  // Items stored earlier are acknowledged so that they leave the inbox, yet the check stays quiet:
  // no outcome and no new listing, because nothing changed for the user.
  QTest::newRow("only items imported before") << QList<int>{already, already} << QList<int>{1, 2} << O{} << "" << 0;
  // A good item decides the outcome even when another is refused. Only id 1 is acknowledged; the
  // refused item 2 stays in the mailbox.
  QTest::newRow("one good, one refused")
      << QList<int>{imported, rejected} << QList<int>{1} << O{ImportOutcome::received}
      << QString::fromStdString(selection_texts::received) << 1;
  QTest::newRow("only refused") << QList<int>{rejected} << QList<int>{} << O{ImportOutcome::problem}
                                << QString::fromStdString(selection_texts::relayRefused) << 1;
  // A refusal is still reported beside an item that was stored before. The acknowledgements are
  // {2}: being refused, item 1 is passed over, and that does not stop the check from reaching item
  // 2.
  QTest::newRow("refused and already") << QList<int>{rejected, already} << QList<int>{2} << O{ImportOutcome::problem}
                                       << QString::fromStdString(selection_texts::relayRefused) << 1;
}

void SelectionWorkflowTest::relayCheckOutcomes() {
  QFETCH(QList<int>, statuses);
  QFETCH(QList<int>, acked);
  QFETCH(std::optional<ImportOutcome>, outcome);
  QFETCH(QString, text);
  QFETCH(int, listings);

  // Without arrange services, so the checks on listings and imports see the relay check alone,
  // with no arrangement state loaded after it.
  Bench b(false);
  std::vector<InboxItem> items;
  for (int i = 0; i < statuses.size(); ++i) items.push_back(itemOf(i + 1));
  b.checkWith(items);
  // An empty inbox ends the check as soon as the collect is answered. Otherwise it is now waiting
  // for the first import.
  QCOMPARE(b.w().checking(), !items.empty());
  for (int i = 0; i < statuses.size(); ++i) {
    const auto status = static_cast<Status>(statuses[i]);
    // Only these two statuses mean that the selection is in the store, so only they carry one and
    // only they may lead to an acknowledgement.
    const bool stored = status == Status::imported || status == Status::alreadyImported;
    b.importAnswers(storedAs(status, stored ? std::optional(selectionOf("sub_" + std::to_string(i + 1)))
                                            : std::nullopt));
    // The next import starts only after this item's acknowledgement was answered, so both have to
    // be served inside the loop, item by item.
    b.acknowledgeAll();
  }
  QVERIFY(!b.w().checking());
  QCOMPARE(b.fake.importBytes.asked().size(), static_cast<std::size_t>(statuses.size()));
  // Each request is a tuple of bytes, project and file name. The number in the name counts from 1,
  // so the first item is imported as customer_selection_1.json.
  for (std::size_t i = 0; i < b.fake.importBytes.asked().size(); ++i) {
    const auto& [bytes, projectId, name] = b.fake.importBytes.asked()[i];
    QCOMPARE(bytes, items[i].payload);
    QCOMPARE(projectId, kProject);
    QCOMPARE(name, "customer_selection_" + std::to_string(i + 1) + ".json");
  }
  std::vector<std::int64_t> expectedAcks(acked.begin(), acked.end());
  QCOMPARE(acknowledged(b.relay), expectedAcks);
  QCOMPARE(b.w().outcome(), outcome);
  QCOMPARE(QString::fromStdString(b.w().outcomeText()), text);
  QCOMPARE(static_cast<int>(b.fake.listImports.asked().size()), listings);
  // Applies to the row with one good and one refused item, where the selection offered to the user
  // has to be the good one.
  if (outcome == ImportOutcome::received) QCOMPARE(b.w().outcomeSelection()->submission.submissionId, "sub_1");
}

void SelectionWorkflowTest::relayCheckFailures_data() {
  QTest::addColumn<int>("kind");  // 0 no access code, 1 server, 2 signed out, 3 anything else
  QTest::addColumn<bool>("silent");
  QTest::addColumn<QString>("text");  // empty: no outcome

  QTest::newRow("no access code") << 0 << false << QString::fromStdString(selection_texts::noAccessCode);
  // A SorviaException carries a message meant for the user, which is shown unchanged. Other
  // exceptions are replaced by a general text, so "disk full" never reaches the screen.
  QTest::newRow("server message") << 1 << false << "The server is busy.";
  QTest::newRow("signed out") << 2 << false << "Please sign in to Sorvia first.";
  QTest::newRow("anything else") << 3 << false << QString::fromStdString(selection_texts::checkFailed);
  // The silent rows repeat failures from above and expect no outcome at all: the check ends as
  // usual and the error is not shown.
  QTest::newRow("silent: no access code") << 0 << true << "";
  QTest::newRow("silent: server") << 1 << true << "";
  QTest::newRow("silent: anything else") << 3 << true << "";
}

void SelectionWorkflowTest::relayCheckFailures() {
  QFETCH(int, kind);
  QFETCH(bool, silent);
  QFETCH(QString, text);

  Bench b(false);
  b.w().checkForCustomerSelection(silent);
  settleEvents();
  // Kept as an exception_ptr, so one call below can deliver any of the error types with its real
  // type intact; the workflow picks its message by that type.
  std::exception_ptr error;
  switch (kind) {
    case 0:
      error = std::make_exception_ptr(RelayUnavailable());
      break;
    case 1:
      error = std::make_exception_ptr(SorviaException(SorviaFailureKind::server, "The server is busy."));
      break;
    case 2:
      error = std::make_exception_ptr(SorviaException(SorviaFailureKind::unauthorized, "Please sign in to Sorvia first."));
      break;
    default:
      error = std::make_exception_ptr(std::runtime_error("disk full"));
  }
  b.relay.collect.fail(error);
  settleEvents();
  QVERIFY(!b.w().checking());
  // An empty text in the table stands for no outcome, so the presence of the outcome and its
  // wording are checked from the same column.
  QCOMPARE(b.w().outcome().has_value(), !text.isEmpty());
  QCOMPARE(QString::fromStdString(b.w().outcomeText()), text);
  if (!text.isEmpty()) QCOMPARE(b.w().outcome(), ImportOutcome::problem);
  // The mailbox is free again for the next checker.
  QVERIFY(!MailboxTurns::instance().taken(kProject));
}

// An import that throws is not a refusal: nothing says whether the selection was stored.
// Acknowledging it would take the item out of the mailbox, and the selection could be lost, so the
// list of acknowledgements must stay empty.
void SelectionWorkflowTest::failedImportIsNeverAcknowledged() {
  Bench b(false);
  b.checkWith({itemOf(7)});
  QVERIFY(b.fake.importBytes.fail(std::make_exception_ptr(std::runtime_error("disk full"))));
  settleEvents();
  QVERIFY(acknowledged(b.relay).empty());
  QCOMPARE(b.w().outcome(), ImportOutcome::problem);
  QCOMPARE(b.w().outcomeText(), selection_texts::checkFailed);
  QVERIFY(!b.w().checking());
}

void SelectionWorkflowTest::failedAcknowledgementStopsTheCheck() {
  Bench b(false);
  b.checkWith({itemOf(1), itemOf(2)});
  // The first item is stored at this point, but its acknowledgement is about to fail. It is
  // therefore both in the store and still in the mailbox, the state the second half of the test
  // starts from.
  b.importAnswers(storedAs(Status::imported, selectionOf("sub_1")));
  b.relay.acknowledge.fail(std::make_exception_ptr(SorviaException(SorviaFailureKind::network, "No connection.")));
  settleEvents();
  QCOMPARE(b.fake.importBytes.asked().size(), 1u);  // the second item waits for the next check
  QCOMPARE(b.w().outcomeText(), "No connection.");
  QVERIFY(!b.w().checking());

  // The next check finds the stored one already imported and acknowledges it then.
  b.checkWith({itemOf(1), itemOf(2)});
  b.importAnswers(storedAs(Status::alreadyImported, selectionOf("sub_1")));
  b.acknowledgeAll();
  b.importAnswers(storedAs(Status::imported, selectionOf("sub_2")));
  b.acknowledgeAll();
  // Id 1 was asked for twice, first in the failed attempt and then in the second check, followed
  // by id 2. The helper records requests, not successes.
  QCOMPARE(acknowledged(b.relay), (std::vector<std::int64_t>{1, 1, 2}));
  // The selection offered is the newly stored sub_2, not sub_1, which this check only found again.
  QCOMPARE(b.w().outcomeSelection()->submission.submissionId, "sub_2");
}

void SelectionWorkflowTest::activityFlagsExcludeEachOther() {
  Bench b(false);
  b.w().checkForCustomerSelection();
  settleEvents();
  // A second check on the same workflow is dropped, not queued: the number of collects stays at 1
  // here and also after the first one has ended.
  b.w().checkForCustomerSelection();
  settleEvents();
  QCOMPARE(b.relay.collect.asked().size(), 1u);
  // A file import pressed during the check waits for the mailbox's turn the check holds, then runs.
  b.w().importSelection(nullptr);
  settleEvents();
  QCOMPARE(b.fake.pickFile.asked().size(), 1u);
  b.fake.pickFile.answer(PickedSelectionFile{"sel.json", "{}"});
  settleEvents();
  QVERIFY(b.w().importing());
  // The file is already picked and importing() is true, but the bytes must not be handed over
  // while the check still holds the turn.
  QCOMPARE(b.fake.importBytes.asked().size(), 0u);
  // An empty inbox ends the check and gives the turn back, which lets the waiting file import
  // start within the same settle.
  b.relay.collect.answer({});
  settleEvents();
  QVERIFY(!b.w().checking());
  QCOMPARE(b.fake.importBytes.asked().size(), 1u);
  b.importAnswers(storedAs(Status::imported, selectionOf("sub_1")));
  QVERIFY(!b.w().importing());
  QCOMPARE(b.w().outcome(), std::optional(ImportOutcome::received));

  // The opposite direction: while the file picker is open, both a check and another import are
  // ignored. The collects stay at 1 and the pickers at 2, one for each import that was accepted.
  b.w().importSelection(nullptr);
  settleEvents();
  QVERIFY(b.w().importing());
  b.w().checkForCustomerSelection();
  b.w().importSelection(nullptr);
  settleEvents();
  QCOMPARE(b.relay.collect.asked().size(), 1u);
  QCOMPARE(b.fake.pickFile.asked().size(), 2u);

  // Without relay access there is nothing to ask, so the check ends at once and never shows as
  // running.
  Bench noRelay(false, false);
  noRelay.w().checkForCustomerSelection();
  settleEvents();
  QVERIFY(!noRelay.w().checking());
  QCOMPARE(noRelay.relay.collect.asked().size(), 0u);
}

void SelectionWorkflowTest::secondWorkflowWaitsForTheMailboxTurn() {
  // The list's check and an open workspace over one project's mailbox.
  Bench b(false);
  // Shares the bench's services, relay and project with the first workflow, so the mailbox turn is
  // the only thing that keeps the two apart. It is declared after the bench and therefore
  // destroyed before it.
  auto second = b.make(true);
  b.checkWith({itemOf(1)});
  second->checkForCustomerSelection(true);
  settleEvents();
  QCOMPARE(b.relay.collect.asked().size(), 1u);  // the second waits for the first to finish
  QVERIFY(second->checking());
  b.importAnswers(storedAs(Status::imported, selectionOf("sub_1")));
  // The import is done, but the item is still in the mailbox until it is acknowledged. If the turn
  // passed on now, the second check could collect the same item again.
  QCOMPARE(b.relay.collect.asked().size(), 1u);  // still held until acknowledged
  b.acknowledgeAll();
  QCOMPARE(b.relay.collect.asked().size(), 2u);
  b.relay.collect.answer({});  // the server no longer lists the acknowledged item
  settleEvents();
  QVERIFY(!second->checking());
  // The second check found an empty inbox, so the item was imported once and acknowledged once,
  // although two workflows asked for it.
  QCOMPARE(b.fake.importBytes.asked().size(), 1u);
  QCOMPARE(acknowledged(b.relay), std::vector<std::int64_t>{1});

  // A file import waits for a running check too.
  b.w().checkForCustomerSelection();
  settleEvents();
  second->importSelection(nullptr);
  settleEvents();
  b.fake.pickFile.answer(PickedSelectionFile{"sel.json", "{}"});
  settleEvents();
  // Still the one import from before: the second workflow's file is picked but waits until the
  // first one's check ends, even though the two are separate objects.
  QCOMPARE(b.fake.importBytes.asked().size(), 1u);
  b.relay.collect.answer({});
  settleEvents();
  QCOMPARE(b.fake.importBytes.asked().size(), 2u);
  b.importAnswers(storedAs(Status::alreadyImported, selectionOf("sub_1")));
  QVERIFY(!second->importing());
}

void SelectionWorkflowTest::checkJoinsARunningImportJob() {
  Bench b(false);
  // An import of the project started elsewhere still runs.
  auto other = b.fake.imports().importBytes("{}", kProject, "sel.json");
  // A fresh job is one that this call really started. If it had joined another, the test would not
  // have the foreign job it needs.
  QVERIFY(other.fresh);
  b.checkWith({itemOf(1)});
  QCOMPARE(b.fake.importBytes.asked().size(), 1u);  // not started beside it
  // This answers the foreign job. Its result says nothing about the relay item, so the workflow
  // must not acknowledge on the strength of it and imports the item's own bytes next.
  b.importAnswers(storedAs(Status::imported, selectionOf("sub_1")));
  QCOMPARE(b.fake.importBytes.asked().size(), 2u);  // now its own
  // The item turns out to be stored already, which is enough for the acknowledgement checked
  // below.
  b.importAnswers(storedAs(Status::alreadyImported, selectionOf("sub_1")));
  b.acknowledgeAll();
  QCOMPARE(acknowledged(b.relay), std::vector<std::int64_t>{1});
  QVERIFY(!b.w().checking());
}

void SelectionWorkflowTest::fileImportOutcomes_data() {
  QTest::addColumn<Status>("status");
  QTest::addColumn<bool>("withFailure");
  QTest::addColumn<std::optional<ImportOutcome>>("outcome");
  QTest::addColumn<QString>("text");

  QTest::newRow("imported") << Status::imported << false << std::optional(ImportOutcome::received)
                            << QString::fromStdString(selection_texts::received);
  // Unlike the relay check, which stays quiet about a known selection, a file the user picked gets
  // an answer even when it was imported before.
  QTest::newRow("already") << Status::alreadyImported << false << std::optional(ImportOutcome::already)
                           << QString::fromStdString(selection_texts::already);
  // When the import names a reason, that reason gives the message. The conflict row has none and
  // falls back to the text for its status.
  QTest::newRow("rejected with its failure")
      << Status::rejected << true << std::optional(ImportOutcome::problem)
      << QString::fromStdString(importFailureMessage(SelectionImportFailure::wrongPackage));
  QTest::newRow("conflict by its status") << Status::conflict << false << std::optional(ImportOutcome::problem)
                                          << QString::fromStdString(importStatusMessage(Status::conflict));
}

void SelectionWorkflowTest::fileImportOutcomes() {
  QFETCH(Status, status);
  QFETCH(bool, withFailure);
  QFETCH(std::optional<ImportOutcome>, outcome);
  QFETCH(QString, text);

  Bench b;
  b.w().importSelection(nullptr);
  settleEvents();
  QVERIFY(b.w().importing());
  b.fake.pickFile.answer(PickedSelectionFile{"anna.json", "{\"a\":1}"});
  settleEvents();
  QCOMPARE(b.fake.importBytes.asked().at(0), std::make_tuple(std::string("{\"a\":1}"), kProject, std::string("anna.json")));
  auto result = storedAs(status, status == Status::imported || status == Status::alreadyImported
                                     ? std::optional(selectionOf("sub_1"))
                                     : std::nullopt);
  if (withFailure) result.failure = SelectionImportFailure::wrongPackage;
  // Set before the import is answered, because the refresh follows in the same settle and would
  // otherwise still get the bench's empty list.
  b.fake.listImports.answerAlways({selectionOf("sub_1")});
  b.importAnswers(result);
  QVERIFY(!b.w().importing());
  QCOMPARE(b.w().outcome(), outcome);
  QCOMPARE(QString::fromStdString(b.w().outcomeText()), text);
  // Only the two outcomes with a stored selection offer one. Each row expects an outcome, so
  // comparing with problem is enough here.
  QCOMPARE(b.w().outcomeSelection().has_value(), outcome != ImportOutcome::problem);
  QCOMPARE(b.fake.listImports.asked().size(), 1u);  // refreshed after every import
  QCOMPARE(b.w().selections().size(), 1u);

  // Dismissing clears the kind, the text and the selection together, so no part of the old outcome
  // can be shown with the next one.
  b.w().dismissOutcome();
  QVERIFY(!b.w().outcome());
  QVERIFY(b.w().outcomeText().empty());
  QVERIFY(!b.w().outcomeSelection());
}

void SelectionWorkflowTest::fileImportFailures_data() {
  QTest::addColumn<int>("failAt");  // 0 cancelled, 1 picking, 2 importing
  QTest::addColumn<QString>("text");
  QTest::newRow("cancelled") << 0 << "";
  QTest::newRow("unreadable file") << 1 << QString::fromStdString(selection_texts::unreadableFile);
  QTest::newRow("import failed") << 2 << QString::fromStdString(selection_texts::importFailed);
}

void SelectionWorkflowTest::fileImportFailures() {
  QFETCH(int, failAt);
  QFETCH(QString, text);
  Bench b;
  b.w().importSelection(nullptr);
  settleEvents();
  // An empty answer means the picker was closed without a choice. That is not an error, so the
  // flow ends with no outcome.
  if (failAt == 0) b.fake.pickFile.answer(std::nullopt);
  else if (failAt == 1) b.fake.pickFile.fail(std::make_exception_ptr(std::runtime_error("EIO")));
  else b.fake.pickFile.answer(PickedSelectionFile{"a.json", "{}"});
  settleEvents();
  if (failAt == 2) {
    b.fake.importBytes.fail(std::make_exception_ptr(std::runtime_error("disk full")));
    settleEvents();
  }
  QVERIFY(!b.w().importing());
  // The texts "EIO" and "disk full" are not shown; the message depends on the step that failed,
  // reading the file or importing it.
  QCOMPARE(QString::fromStdString(b.w().outcomeText()), text);
  QCOMPARE(b.w().outcome().has_value(), !text.isEmpty());
  // Nothing was stored in these cases, so the list is not loaded again. A refused import in
  // fileImportOutcomes does refresh, because there the store gave a result.
  QCOMPARE(b.fake.listImports.asked().size(), 0u);
}

namespace {
// An open round 1 of the project's package, created at kT0, in the real store.
void sendRound(ReviewRoundStore store) {
  // Only the creation time and the package decide which selections can answer this round: pkg_1,
  // submitted after kT0. The single photo "a" stands on page 1, so the photos and pages agree. The
  // id is generated, so each call makes a round of its own.
  ReviewRoundFile::CreateArgs args;
  args.basedOnSubmissionId = "sub_old";
  args.createdAt = kT0;
  args.manifestSha256 = std::string(64, 'c');
  args.packageId = "pkg_1";
  args.projectId = kProject;
  args.round = 1;
  args.roundId = generateReviewRoundId();
  args.photos = {{"a", true, false, false, {}}};
  args.pages = {{1, {"a"}}};
  store.send(ReviewRoundFile::create(std::move(args)), "Anna");
}
}  // namespace

void SelectionWorkflowTest::importedSelectionAnswersTheOpenRound() {
  Bench b;
  sendRound(b.reviewStore());
  b.w().refresh();
  settleEvents();
  QVERIFY(b.w().openRound());
  // Submitted an hour after the round was created, for the same package and with an intact file,
  // so it meets the conditions for answering it.
  const auto answer = selectionOf("sub_answer", SubmissionMode::completeItMyself, true, kT0 + std::chrono::hours(1));
  b.checkWith({itemOf(1)});
  b.fake.listImports.answerAlways({answer});
  b.importAnswers(storedAs(Status::imported, answer));
  b.acknowledgeAll();
  // Read from the store and not from the workflow, to show that the answer was saved. The checks
  // below then cover what the workflow and the program-wide set of answer ids report.
  const auto rounds = b.reviewStore().list();
  QCOMPARE(rounds.at(0).status, ReviewRoundStatus::answered);
  QCOMPARE(rounds.at(0).answeredSubmissionId, std::optional<std::string>("sub_answer"));
  QVERIFY(!b.w().openRound());
  QVERIFY(reviewAnswerSubmissionIds().contains("sub_answer"));
  QVERIFY(arrangedByPhotographer(answer));  // an answer is finished by the photographer
}

void SelectionWorkflowTest::refreshAnswersTheRoundFromReceivedSelections() {
  // Received by the project list's check, which has no review store.
  Bench b;
  sendRound(b.reviewStore());
  // Only two of the five can answer the round. One was submitted before it, one belongs to pkg_2,
  // and one was changed, though its +1 h would beat the rest. Of the two left, +2 h comes before
  // +3 h, so sub_earliest is the answer.
  const auto before = selectionOf("sub_before", SubmissionMode::completeItMyself, true, kT0 - std::chrono::hours(1));
  const auto otherPackage = [] {
    auto s = selectionOf("sub_other", SubmissionMode::completeItMyself, true, kT0 + std::chrono::hours(1));
    s.submission.packageId = "pkg_2";
    return s;
  }();
  const auto changed = selectionOf("sub_changed", SubmissionMode::completeItMyself, false, kT0 + std::chrono::hours(1));
  const auto later = selectionOf("sub_later", SubmissionMode::completeItMyself, true, kT0 + std::chrono::hours(3));
  const auto earliest = selectionOf("sub_earliest", SubmissionMode::completeItMyself, true, kT0 + std::chrono::hours(2));
  // The later selection is listed before the earliest one, so taking the first match in the list
  // would give sub_later and fail the test.
  b.fake.listImports.answerAlways({before, otherPackage, changed, later, earliest});
  b.w().refresh();
  settleEvents();
  QCOMPARE(b.reviewStore().list().at(0).answeredSubmissionId, std::optional<std::string>("sub_earliest"));
  QVERIFY(!b.w().openRound());
}

void SelectionWorkflowTest::openRoundBlocksArrangingAndOwnChoice() {
  Bench b;
  sendRound(b.reviewStore());
  // Submitted an hour before the round, so the refresh can't take it as the answer and the round
  // stays open for the checks below.
  b.fake.listImports.answerAlways({selectionOf("sub_old", SubmissionMode::completeItMyself, true, kT0 - std::chrono::hours(1))});
  b.w().refresh();
  settleEvents();
  QVERIFY(b.w().openRound());
  b.w().arrangeSelection(nullptr, b.w().selections().back());
  settleEvents();
  QCOMPARE(b.w().arrangeMessage(),
           std::optional<std::string>("Waiting for your customer's correction (round 1). Open Arrange Pages and take "
                                      "the round back to arrange now."));
  QVERIFY(b.w().arrangeIsError());
  QVERIFY(!b.w().arrangingId());
  // The open round is noticed before the package is read, so nothing of the arrangement has
  // started and no selection is marked as being arranged.
  QCOMPARE(b.fake.readIssuedPackage.asked().size(), 0u);

  // The own choice is held back by the same round but with its own wording, and it too stops
  // before it asks for a package.
  b.w().chooseForCustomer(nullptr);
  settleEvents();
  QCOMPARE(b.w().arrangeMessage(),
           std::optional<std::string>(
               "Waiting for your customer's correction (round 1). Take the round back in Arrange Pages first."));
  QCOMPARE(b.fake.latestIssuedPackage.asked().size(), 0u);
}

void SelectionWorkflowTest::arrangeWithoutWhatItNeeds_data() {
  QTest::addColumn<SubmissionMode>("mode");
  QTest::addColumn<bool>("record");
  QTest::addColumn<QString>("message");  // "editor": the page editor opened instead
  // Pages the photographer has yet to finish are work to do and not an error, so the editor opens
  // and no message is set. The package is not even read.
  QTest::newRow("photographer's pages not finished") << SubmissionMode::photographerFinish << true << "editor";
  QTest::newRow("package record gone") << SubmissionMode::completeItMyself << false
                                       << QString::fromStdString(selection_texts::packageMissing);
}

void SelectionWorkflowTest::arrangeWithoutWhatItNeeds() {
  QFETCH(SubmissionMode, mode);
  QFETCH(bool, record);
  QFETCH(QString, message);

  Bench b;
  const auto selection = selectionOf("sub_1", mode);
  std::vector<std::string> opened;
  // The co_return makes the lambda a coroutine that ends without waiting, so the workflow can go
  // on as if the editor had been closed at once.
  b.w().setOnOpenEditor([&opened](QWidget*, ImportedSelection s) -> QCoro::Task<> {
    opened.push_back(s.submission.submissionId);
    co_return;
  });
  b.fake.readIssuedPackage.answerAlways(record ? std::optional(IssuedPackageRecord{}) : std::nullopt);
  b.w().arrangeSelection(nullptr, selection);
  settleEvents();
  if (message == "editor") {
    QCOMPARE(opened, std::vector<std::string>{"sub_1"});
    QCOMPARE(b.fake.readIssuedPackage.asked().size(), 0u);
    QVERIFY(!b.w().arrangeMessage());
    return;
  }
  QVERIFY(opened.empty());
  QCOMPARE(b.w().arrangeMessage(), std::optional(message.toStdString()));
  QVERIFY(b.w().arrangeIsError());
  QVERIFY(!b.w().arrangingId());
  // The state is loaded once even though the arrangement never began, and the message is still
  // there after that load.
  QCOMPARE(b.w().loadCount(), 1);
}

void SelectionWorkflowTest::arrangingShowsWhileTheFlowRuns() {
  Bench b;
  QWidget window;
  // The test deletes this widget while the flow is waiting. Deleting a child also removes it from
  // its parent, so the window won't delete it a second time.
  QPointer<QWidget> screen = new QWidget(&window);
  b.arrangeOne(screen);
  // The flow asks for the output folder: the arrangement runs, though nothing is copied yet.
  QCOMPARE(b.w().arrangingId(), std::optional<std::string>("sub_1"));
  QCOMPARE(b.w().statusTexts().at("sub_1"), "Arrangement ready");
  QVERIFY(b.w().facts().arranging);
  // Both calls are ignored while sub_1 is being arranged. The package reads stay at 1 and no own
  // choice is begun, so nothing waits to start later.
  b.w().arrangeSelection(screen, selectionOf("sub_2"));  // one at a time
  b.w().chooseForCustomer(screen);
  settleEvents();
  QCOMPARE(b.fake.readIssuedPackage.asked().size(), 1u);
  QCOMPARE(b.fake.latestIssuedPackage.asked().size(), 0u);

  // The screen goes away: the flow stops without a message.
  delete screen;
  // The flow is still waiting for the folder when its screen is gone. Only this answer lets it run
  // on, notice the loss and clear its state.
  b.fake.pickOutputFolder.answer(std::nullopt);
  settleEvents();
  QVERIFY(!b.w().arrangingId());
  QVERIFY(!b.w().arrangeMessage());
  QVERIFY(!b.w().facts().arranging);
  QCOMPARE(b.w().statusTexts().at("sub_1"), "Arrangement ready");  // reloaded
}

void SelectionWorkflowTest::theRowSaysArrangingOnceConfirmed() {
  Bench b;
  Shown shown;
  QWidget& window = shown.window;
  QPointer<QWidget>& screen = shown.screen;
  b.arrangeOne(screen);
  // The flow takes its steps in a fixed order: folder picked, folder saved, preflight, the
  // question, then the copy. Each step is asked for only after the one before was answered, so
  // events settle between the answers.
  b.fake.pickOutputFolder.answer(std::string("/out"));
  settleEvents();
  b.fake.saveOutputFolder.answer();
  settleEvents();
  // The smallest plan with something to copy, one photo on one sheet, so that the flow gets as far
  // as its question.
  ArrangePlan plan;
  plan.selected = 1;
  plan.sheets.resize(1);
  plan.sheets[0].photos.resize(1);
  b.fake.preflight.answer(plan);
  settleEvents();
  // The question is open over the page: the row behind it still says what it said.
  auto* go = window.findChild<QPushButton*>("arrange-go");
  QVERIFY(go);
  QCOMPARE(b.w().statusTexts().at("sub_1"), "Arrangement ready");
  // ... and the stage behind it is not the copy's yet.
  QVERIFY(b.w().facts().arranging);
  QVERIFY(!b.w().facts().copying);
  // The click goes to the native window at the button's centre, in window coordinates, so Qt picks
  // the widget that receives it. A button covered by something else would not get the click.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, go->mapTo(&window, go->rect().center()));
  settleEvents();
  QCOMPARE(b.w().statusTexts().at("sub_1"), "Arranging\u2026");
  QVERIFY(b.w().facts().copying);
  // The copy stays open until this answer, which is what made the "Arranging…" text and the
  // copying flag above observable.
  ArrangeResult done;
  done.outcome = ArrangeOutcome::committed;
  done.copiedCount = 1;
  b.fake.execute.answer(done);
  settleEvents();
  QVERIFY(!b.w().arrangingId());
  QVERIFY(!b.w().facts().copying);
  // The flow can leave a dialog open over the window after the copy. It is dismissed here, before
  // the window and the bench are destroyed.
  for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
}

void SelectionWorkflowTest::undoResults_data() {
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QString>("message");  // empty: the flow ended without one
  QTest::addColumn<QString>("shown");    // empty: nothing
  QTest::addColumn<bool>("isError");
  QTest::newRow("undone") << true << "Undone." << "Undone." << false;
  QTest::newRow("refused") << false << "Can't." << "Can't." << true;
  // "Keep it", or "Why not?" and OK: the arrangement's "Done." is not the latest word any more.
  QTest::newRow("ended without a message") << false << "" << "" << false;
}

void SelectionWorkflowTest::undoResults() {
  QFETCH(bool, ok);
  QFETCH(QString, message);
  QFETCH(QString, shown);
  QFETCH(bool, isError);
  Bench b;
  // Puts an earlier message in place, so that the row without a message shows it being cleared and
  // not merely absent from the start.
  b.w().setArrangeResult("Done. 3 photos were copied into 2 sheet folders.", false);
  const int loads = b.w().loadCount();
  // An empty column becomes no message at all, not an empty one. That is the form in which a flow
  // reports that it ended without a word.
  ArrangeFlowResult result{ok, message.isEmpty() ? std::nullopt : std::optional(message), std::nullopt};
  b.w().takeUndoResult(result);
  settleEvents();
  QCOMPARE(QString::fromStdString(b.w().arrangeMessage().value_or("")), shown);
  QCOMPARE(b.w().arrangeIsError(), isError);
  // The state is loaded again after each of the three results, a refusal included, so the rows
  // show what is on disk and not what the undo was expected to do.
  QCOMPARE(b.w().loadCount(), loads + 1);
}

void SelectionWorkflowTest::undoKeptThroughTheStageCardClearsTheLastMessage() {
  Bench b;
  Shown shown;
  QWidget& window = shown.window;
  QPointer<QWidget>& screen = shown.screen;
  b.fake.listImports.answerAlways({selectionOf("sub_1")});
  // An active arrangement with a finish time, so that undoNewest has something to offer to undo.
  b.fake.listArrangements.answerAlways({arrangementOf("arr_1", State::active, "sub_1", kT0)});
  b.w().refresh();
  settleEvents();
  b.w().setArrangeResult("Done. 3 photos were copied into 2 sheet folders.", false);
  b.w().undoNewest(screen);
  settleEvents();
  // The check has to report that undo is possible before the question with its "undo-keep" button
  // appears.
  b.fake.checkUndo.answer(UndoResult{UndoOutcome::available});
  settleEvents();
  auto* keep = window.findChild<QPushButton*>("undo-keep");
  QVERIFY(keep);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, keep->mapTo(&window, keep->rect().center()));
  // Polls for up to five seconds instead of settling once, because the message is cleared only
  // after the dialog has closed and its answer has come back to the flow.
  QTRY_VERIFY_WITH_TIMEOUT(!b.w().arrangeMessage(), 5000);
  QCOMPARE(b.fake.undo.asked().size(), 0u);
}

void SelectionWorkflowTest::anOlderLoadEndingLastIsDropped() {
  Bench b;
  b.fake.listImports.answerAlways({selectionOf("sub_1")});
  // Two loads wait for the catalog; the older one reads it before the arrangement, the newer after.
  FakeOp<std::vector<ArrangementInfo>, Project> catalog;
  // A copy of the fake services with only the listing replaced. The bench's own listing answers at
  // once, while this one stays open, so the test can decide which load ends first.
  ArrangeServices services = b.fake.arrange();
  services.listArrangements = catalog.member();
  SelectionWorkflow w(b.fake.imports(), projectNamed(kProject), std::nullopt, services);
  w.refresh();
  settleEvents();
  // Answers the load that belongs to the refresh, so that exactly the two loads started next are
  // open.
  QVERIFY(catalog.answer({}));
  settleEvents();
  w.loadArrangeState();
  w.loadArrangeState();
  settleEvents();
  QCOMPARE(catalog.open(), 2);
  const int before = w.loadCount();
  // The newer load ends first, with the arrangement in it. The plain answer that follows then ends
  // the older load, whose empty list is out of date.
  QVERIFY(catalog.answerNewest({arrangementOf("arr_1", State::active, "sub_1", kT0)}));
  settleEvents();
  QVERIFY(catalog.answer({}));
  settleEvents();
  QCOMPARE(w.statusTexts().at("sub_1"), "Arrangement completed");
  QCOMPARE(w.arrangements().size(), 1u);
  // Two loads ended but only one counts. The dropped one leaves the texts, the arrangements and
  // the counter as they were.
  QCOMPARE(w.loadCount(), before + 1);
}

void SelectionWorkflowTest::statusTexts_data() {
  QTest::addColumn<SubmissionMode>("mode");
  QTest::addColumn<bool>("intact");
  QTest::addColumn<QList<int>>("states");  // of its arrangements
  QTest::addColumn<QString>("text");       // "-": none

  const auto m = SubmissionMode::completeItMyself;
  const auto p = SubmissionMode::photographerFinish;
  auto s = [](State st) { return static_cast<int>(st); };
  // The order of precedence is active, then unsettled, then undone. The active one stands last in
  // this row, so a rule that took the first match would fail here.
  QTest::newRow("active wins") << m << true << QList<int>{s(State::undone), s(State::needsAttention), s(State::active)}
                               << "Arrangement completed";
  QTest::newRow("unsettled") << m << true << QList<int>{s(State::undone), s(State::interrupted)} << "Needs attention";
  QTest::newRow("undo interrupted") << m << true << QList<int>{s(State::undoInterrupted)} << "Needs attention";
  QTest::newRow("undone") << m << true << QList<int>{s(State::rolledBack), s(State::undone)} << "Arrangement undone";
  // A rolled back arrangement counts as if there had been none, so the text falls back to what the
  // selection itself allows.
  QTest::newRow("customer's pages") << m << true << QList<int>{s(State::rolledBack)} << "Arrangement ready";
  QTest::newRow("photographer without draft") << p << true << QList<int>{} << "No arrangement yet";
  // A changed file with no arrangement gets no text at all, while the next row shows that an
  // active arrangement is still reported for a changed file.
  QTest::newRow("changed file") << p << false << QList<int>{} << "-";
  QTest::newRow("changed file, arranged") << m << false << QList<int>{s(State::active)} << "Arrangement completed";
}

void SelectionWorkflowTest::statusTexts() {
  QFETCH(SubmissionMode, mode);
  QFETCH(bool, intact);
  QFETCH(QList<int>, states);
  QFETCH(QString, text);

  Bench b;
  const auto selection = selectionOf("sub_1", mode, intact);
  // An active arrangement of another selection is in each listing. If states were not matched by
  // selection id, the other rows would wrongly say completed.
  std::vector<ArrangementInfo> arrangements{arrangementOf("arr_other", State::active, "sub_2")};
  for (int i = 0; i < states.size(); ++i) {
    arrangements.push_back(arrangementOf("arr_" + std::to_string(i), static_cast<State>(states[i]), "sub_1"));
  }
  b.fake.listImports.answerAlways({selection});
  b.fake.listArrangements.answerAlways(arrangements);
  // The rows with photographerFinish read the package record while the state loads. Without a
  // standing answer the load would never end.
  b.fake.readIssuedPackage.answerAlways(std::nullopt);
  b.w().refresh();
  settleEvents();
  const auto& texts = b.w().statusTexts();
  if (text == "-") {
    QVERIFY(!texts.count("sub_1"));
  } else {
    QCOMPARE(QString::fromStdString(texts.at("sub_1")), text);
  }
  QCOMPARE(b.w().loadCount(), 1);
  QCOMPARE(b.w().arrangements().size(), arrangements.size());
}

void SelectionWorkflowTest::unreadableStateStaysWithItsSelection() {
  Bench b;
  const auto good = selectionOf("sub_good");
  // This mode makes the load read the issued package, while sub_good needs no such read. The
  // failure below can therefore only hit this selection.
  const auto broken = selectionOf("sub_broken", SubmissionMode::photographerFinish);
  b.fake.listImports.answerAlways({broken, good});
  b.w().refresh();
  settleEvents();
  b.fake.readIssuedPackage.fail(std::make_exception_ptr(std::runtime_error("issued record damaged")));
  settleEvents();
  // One unreadable selection doesn't abort the load: it counts as finished, and the other
  // selection has its text.
  QCOMPARE(b.w().loadCount(), 1);
  QCOMPARE(b.w().statusTexts().at("sub_good"), "Arrangement ready");
  QVERIFY(!b.w().statusTexts().count("sub_broken"));
  QCOMPARE(b.w().stateErrors().at("sub_broken"), "issued record damaged");
  const auto facts = b.w().facts();
  QCOMPARE(facts.attention.size(), 1u);
  QCOMPARE(facts.attention[0], (AttentionItem{selection_texts::arrangementStateUnreadable, "sub_broken"}));

  // The next load that reads it clears the item.
  b.fake.readIssuedPackage.answerAlways(std::nullopt);
  b.w().loadArrangeState();
  settleEvents();
  QVERIFY(b.w().stateErrors().empty());
  QCOMPARE(b.w().statusTexts().at("sub_broken"), "No arrangement yet");
}

void SelectionWorkflowTest::savedOutputFolderThatIsGone() {
  Bench b;
  b.fake.outputFolder.answerAlways(std::optional<std::string>("/media/usb/albums"));
  b.w().loadArrangeState();
  settleEvents();
  QCOMPARE(std::get<0>(b.fake.isDirectory.asked().at(0)), "/media/usb/albums");
  b.fake.isDirectory.answer(false);
  settleEvents();
  // A folder that was saved but is no longer there is reported as missing, and the load still ends
  // normally.
  QVERIFY(b.w().outputMissing());
  QCOMPARE(b.w().loadCount(), 1);
}

void SelectionWorkflowTest::factsOfTheLatestSelection() {
  Bench b;
  b.fake.listImports.answerAlways(
      {selectionOf("sub_old"), selectionOf("sub_changed", SubmissionMode::completeItMyself, false), selectionOf("sub_new")});
  auto unsettled = arrangementOf("arr_u", State::needsAttention, "sub_old");
  unsettled.detail = "journal unreadable";
  // Three active arrangements belong to sub_new. arr_b finished an hour after arr_a, and arr_c has
  // no finish time, so arr_b is the newest although it is not the last in the list.
  b.fake.listArrangements.answerAlways({arrangementOf("arr_a", State::active, "sub_new", kT0),
                                        arrangementOf("arr_b", State::active, "sub_new", kT0 + std::chrono::hours(1)),
                                        arrangementOf("arr_c", State::active, "sub_new"), unsettled,
                                        arrangementOf("arr_d", State::undone, "sub_new")});
  b.w().refresh();
  settleEvents();
  QCOMPARE(b.w().latestSelection()->submission.submissionId, "sub_new");
  QCOMPARE(b.w().newestActive()->id, "arr_b");
  const auto facts = b.w().facts();
  // The changed selection is counted too, although it is not intact. It also appears as the second
  // attention item below.
  QCOMPARE(facts.count, 3);
  QCOMPARE(facts.latest->selected, 2);
  QCOMPARE(facts.latest->rejected, 1);
  QCOMPARE(facts.arranged->path, std::optional<std::string>("/out/arr_b"));
  QVERIFY(facts.undone.has_value());
  QCOMPARE(facts.attention.size(), 2u);
  // Which project, selection and output folder, and what to do.
  QCOMPARE(facts.attention[0].detail,
           "Project \"Anna\", selection sub_old, output folder /out (arr_u: journal unreadable). Sorvia can't settle "
           "this by itself. Leave the folders as they are and contact support with the arrangement's id.");
  QCOMPARE(facts.attention[1].detail, "sub_changed");
  QVERIFY(!facts.arranging);
}

void SelectionWorkflowTest::setAsidePhotosCountAsRejected_data() {
  QTest::addColumn<SubmissionMode>("mode");
  QTest::addColumn<QStringList>("bin");
  QTest::addColumn<int>("selected");
  QTest::addColumn<int>("rejected");
  const auto p = SubmissionMode::photographerFinish;
  const auto m = SubmissionMode::completeItMyself;
  // Photos 0 and 1 are selected and photo 2 is rejected, so the base is 2 and 1. Setting ph_0
  // aside moves it across, giving 1 and 2. Setting ph_2 aside changes nothing, because it is
  // rejected already.
  QTest::newRow("nothing set aside") << p << QStringList{} << 2 << 1;
  QTest::newRow("a selected one set aside") << p << QStringList{"ph_0"} << 1 << 2;
  QTest::newRow("the customer's own pages reworked") << m << QStringList{"ph_1"} << 1 << 2;
  QTest::newRow("a rejected one counts once") << p << QStringList{"ph_2"} << 2 << 1;
}

void SelectionWorkflowTest::setAsidePhotosCountAsRejected() {
  QFETCH(SubmissionMode, mode);
  QFETCH(QStringList, bin);
  QFETCH(int, selected);
  QFETCH(int, rejected);
  Bench b;
  ImportedSelection selection = selectionOf("sub_1", mode);
  selection.submission.manifestSha256 = std::string(64, 'a');  // a draft file names both
  selection.record.sourceSha256 = std::string(64, 'b');
  // The ids must be there before the draft is made, since the draft names the photos it sets aside
  // by id.
  for (std::size_t i = 0; i < selection.submission.photos.size(); ++i) {
    selection.submission.photos[i].photoId = "ph_" + std::to_string(i);
  }
  FinishDraft::PhotoIds ids;
  for (const QString& id : bin) ids.push_back(id.toStdString());
  // Saves a real draft in the bench's folder, starting from an empty one. It must be on disk
  // before the refresh, which reads it from there to correct the counts.
  b.fake.arrange().draftStore(projectNamed(kProject)).save(selection, *FinishDraft::empty(selection)->binPhotos(ids));
  b.fake.readIssuedPackage.answerAlways(std::nullopt);
  b.fake.listImports.answerAlways({selection});
  b.w().refresh();
  settleEvents();
  QCOMPARE(b.w().facts().latest->selected, selected);
  QCOMPARE(b.w().facts().latest->rejected, rejected);
}

void SelectionWorkflowTest::ownChoiceIsMadeOnce() {
  Bench b;
  IssuedPackageRecord record;
  record.projectId = kProject;
  record.packageId = "pkg_1";
  b.w().chooseForCustomer(nullptr);
  b.w().chooseForCustomer(nullptr);  // a quick second press
  settleEvents();
  QCOMPARE(b.fake.latestIssuedPackage.asked().size(), 1u);
  b.fake.latestIssuedPackage.answer(record);
  settleEvents();
  QCOMPARE(b.fake.importBytes.asked().size(), 1u);
  // An own choice goes through the same import as a customer's file, under a fixed name, so it is
  // stored and listed like any other selection.
  QCOMPARE(std::get<2>(b.fake.importBytes.asked().at(0)), "your_own_choice.json");
  const auto own = selectionOf("sub_own", SubmissionMode::photographerFinish);
  b.fake.listImports.answerAlways({own});
  b.importAnswers(storedAs(Status::imported, own));
  // The mark is kept in two places: a set for the whole program, and the project's review store,
  // from which it can be read again later. Both must name sub_own.
  QVERIFY(ownChoiceSubmissionIds().contains("sub_own"));
  QCOMPARE(b.reviewStore().ownChoiceIds(), std::set<std::string>{"sub_own"});
  QVERIFY(b.w().hasOwnChoice());

  b.w().chooseForCustomer(nullptr);  // a later press opens it again
  settleEvents();
  // The counts stay at 1, so the later press found the existing choice and neither asked for a
  // package nor imported a second one.
  QCOMPARE(b.fake.latestIssuedPackage.asked().size(), 1u);
  QCOMPARE(b.fake.importBytes.asked().size(), 1u);
}

void SelectionWorkflowTest::ownChoiceWithoutPackage() {
  Bench b;
  b.w().chooseForCustomer(nullptr);
  settleEvents();
  b.fake.latestIssuedPackage.answer(std::nullopt);
  settleEvents();
  QCOMPARE(b.w().outcomeText(), selection_texts::createPackageFirst);
  // The first press ended without a package, and this one is accepted again, so a failed attempt
  // does not block the next. Here the lookup throws, and the text differs from the one for a
  // missing package.
  b.w().chooseForCustomer(nullptr);
  settleEvents();
  b.fake.latestIssuedPackage.fail(std::make_exception_ptr(std::runtime_error("EIO")));
  settleEvents();
  QCOMPARE(b.w().outcomeText(), selection_texts::ownChoiceFailed);
}

void SelectionWorkflowTest::existingOwnChoiceIsReopened() {
  Bench b;
  // Marked in the store before anything is loaded, as it would be after a restart, so the refresh
  // has to learn of it from there.
  b.reviewStore().markOwnChoice("sub_mine");
  // The marked selection is not the last in the list, so it must be found by its mark and not by
  // its position.
  b.fake.listImports.answerAlways({selectionOf("sub_mine", SubmissionMode::photographerFinish), selectionOf("sub_c")});
  b.w().refresh();
  settleEvents();
  QVERIFY(b.w().hasOwnChoice());
  std::vector<std::string> opened;
  b.w().setOnOpenEditor([&opened](QWidget*, ImportedSelection s) -> QCoro::Task<> {
    opened.push_back(s.submission.submissionId);
    co_return;
  });
  b.w().chooseForCustomer(nullptr);
  settleEvents();
  QCOMPARE(opened, std::vector<std::string>{"sub_mine"});
  QCOMPARE(b.fake.latestIssuedPackage.asked().size(), 0u);
}

void SelectionWorkflowTest::editorOpensThroughTheSeams() {
  Bench b;
  std::vector<std::string> viaProgram;
  // The opener applies to the whole program and holds a reference to a local list, so it has to be
  // reset before this test ends.
  setEditorOpener([&viaProgram](QWidget*, Project, ImportedSelection s, ArrangeServices services) -> QCoro::Task<> {
    viaProgram.push_back(s.submission.submissionId);
    // With a relay the editor's services publish the rounds through it.
    if (services.publishReview) {
      // The coroutine stays suspended here until the test answers the publishing. Until then the
      // editor counts as open, and the reload that follows its closing can't happen yet.
      auto publishing = services.publishReview(Project{}, 1, std::string("bytes"));
      co_await publishing;
    }
  });
  b.w().openEditor(nullptr, selectionOf("sub_1"));
  settleEvents();
  QCOMPARE(viaProgram, std::vector<std::string>{"sub_1"});
  QCOMPARE(b.relay.publishReview.asked().size(), 1u);
  b.relay.publishReview.answer();
  settleEvents();
  QCOMPARE(b.fake.listArrangements.asked().size(), 1u);  // reloaded once the editor closed

  std::vector<std::string> inline_;
  b.w().setOnOpenEditor([&inline_](QWidget*, ImportedSelection s) -> QCoro::Task<> {
    inline_.push_back(s.submission.submissionId);
    co_return;
  });
  b.w().openEditor(nullptr, selectionOf("sub_2"));
  settleEvents();
  // The workflow's own callback goes before the program-wide opener, whose list stays at one
  // entry.
  QCOMPARE(inline_, std::vector<std::string>{"sub_2"});
  QCOMPARE(viaProgram.size(), 1u);
  setEditorOpener({});

  Bench listCheck(false);
  listCheck.w().openEditor(nullptr, selectionOf("sub_1"));  // no arrange services: nothing
  settleEvents();
  QVERIFY(!listCheck.w().editorServices());
}

void SelectionWorkflowTest::disposedWorkflowStaysQuiet() {
  Bench b;
  b.checkWith({itemOf(1)});
  // Disposed while the import is still running. The job can't be taken back, so the test looks at
  // what its late result still does.
  b.w().dispose();
  const int before = b.changes;
  b.importAnswers(storedAs(Status::imported, selectionOf("sub_1")));
  b.acknowledgeAll();
  // No changed signal after dispose, although the import and the acknowledgement both ended after
  // it. Whoever listened may already be gone.
  QCOMPARE(b.changes, before);
  QVERIFY(!b.w().outcome());
  QCOMPARE(acknowledged(b.relay), std::vector<std::int64_t>{1});  // the stored item still leaves the mailbox
  b.w().checkForCustomerSelection();
  settleEvents();
  QCOMPARE(b.relay.collect.asked().size(), 1u);

  // A workflow deleted while its check waits leaves the mailbox free.
  Bench gone(false);
  gone.w().checkForCustomerSelection();
  settleEvents();
  // Destroys the workflow while its collect is still open. The late answer below has no one left
  // to take the items, so no import may start, and the turn must be free without a normal end of
  // the check.
  gone.workflows.clear();
  gone.relay.collect.answer({itemOf(1)});
  settleEvents();
  QCOMPARE(gone.fake.importBytes.asked().size(), 0u);
  QVERIFY(!MailboxTurns::instance().taken(kProject));
}

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(SelectionWorkflowTest)
#include "selection_workflow_test.moc"
