// Arranging from the editor over the in-memory records, with the arrange flow and the
// completion question answered by the test: the pending save first, the draft shown handed
// over, the notices and their timer, the output folder tested again, the question and its
// failure, busy from the first step to the last, and the undo results of the list.

#include <QtTest>

#include <fstream>

// Before the editor's fixtures, whose namespace would hide the shared test helpers.
#include "tests/ui/workspace/workspace_test_support.h"

#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/editor/editor_arrange.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/testing.h"
#include "ui/workspace/completion.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using FlowOp = testing::FakeOp<ArrangeFlowResult, QWidget*, IssuedPackageRecord, DraftPages, Project, ImportedSelection,
                               ArrangeServices>;

// The answer most tests give the flow: ok, with the message that becomes the notice and the folder
// that becomes arrangedPath.
ArrangeFlowResult arranged() { return {true, QString("Arranged 3 photos."), std::string("/out/Anna_selection_1")}; }

// One loaded editor over the fakes, its stores in a temporary folder, and the flow and the
// question waiting for the test.
struct Arranging {
  // Declared before fakes, whose initializer reads the folder's path; members are built in this
  // order and destroyed in reverse, so the folder outlives the fakes and the editor.
  QTemporaryDir dir;
  kit::JobRegistry jobs;
  testing::FakeWorkspaceServices fakes{jobs, fs::path(dir.path().toStdString())};
  kit::FakeClock clock;
  FlowOp flow;
  testing::FakeOp<bool, QWidget*> question;
  QWidget screen;
  // Held by pointer so that a test can destroy the editor while the flow still waits.
  std::unique_ptr<FinishEditorController> editor;
  EditorArrangeSteps steps;
  // The bin of the saved draft at the moment the flow was called.
  std::optional<PhotoIds> savedBinAtFlow;
  // Keeps the task of the latest arranging. No test awaits it; they follow its progress through
  // the editor's state and the open calls of the fakes.
  QCoro::Task<> running;

  // Without completedAt the project counts as unfinished, which is what brings up the completion
  // question. The load is answered with a package record of 1 to 4 photos a page and no output
  // folder, and is run to its end here, so the tests start from a loaded draft.
  explicit Arranging(std::optional<Timestamp> completedAt = std::nullopt) {
    Project project;
    project.projectId = "proj";
    project.projectName = "Anna";
    project.completedAt = completedAt;
    fakes.readIssuedPackage.answerAlways(makeIssued(1, 4));
    fakes.outputFolder.answerAlways(std::nullopt);
    editor = std::make_unique<FinishEditorController>(project, makeSelection(6), fakes.arrange(), clock);
    editor->start();
    kit::settleEvents();
    // Wraps the fake flow to read the draft back from disk first. That shows what was really saved
    // by then, which the editor's own state could not tell. The read has to come before the call
    // below, which moves the project and the selection away.
    steps.flow = [this](QWidget* s, IssuedPackageRecord r, DraftPages p, Project pr, ImportedSelection sel,
                        ArrangeServices services) {
      const DraftLoad load = editor->services().draftStore(pr).load(sel);
      savedBinAtFlow = load.draft ? std::optional(load.draft->bin()) : std::nullopt;
      return flow.member()(s, std::move(r), std::move(p), std::move(pr), std::move(sel), std::move(services));
    };
    steps.askFinished = question.member();
  }
  // The editor goes first, so steps resumed by the failures below find it gone. Failing the calls
  // a test left open lets their waiting coroutines end before the fakes are destroyed.
  ~Arranging() {
    editor.reset();
    testing::failWhatIsOpen(flow, question, fakes.isDirectory, fakes.setCompleted, fakes.outputFolder);
  }

  FinishEditorState& state() { return editor->state(); }
  // Pages {1,2,3} and {4,5}; photo 6 set aside.
  void lay() {
    editor->update([](FinishEditorState& s) {
      s.addPage();
      s.putOnPage(ids({1, 2, 3}), 0);
      s.addPage();
      s.putOnPage(ids({4, 5}), 1);
      s.binPhotos(ids({6}));
    });
    // Lets the save of this layout reach the disk, so a test that edits next deals with the save
    // of its own edit alone.
    kit::settleEvents();
  }
  void arrange() {
    running = arrangeFromEditor(&screen, *editor, steps);
    kit::settleEvents();
  }
  // While the pool is held only what is already posted can run.
  void arrangeWhileHeld() {
    // Delivers posted events for a fixed number of rounds instead of settling, because the held
    // save cannot finish here.
    running = arrangeFromEditor(&screen, *editor, steps);
    for (int round = 0; round < 8; ++round) QCoreApplication::sendPostedEvents();
  }
};

}  // namespace

// Each test builds its own Arranging and mostly follows one path: lay() saves a layout, arrange()
// starts arrangeFromEditor(), the test answers the flow and then the question, and the state is
// read after settling. An open call of a fake marks the point where the coroutine is waiting, so
// the checks between two answers see the state exactly at that step. Slots with a _data partner
// run once for each of its rows.
class EditorArrangeTest : public QObject {
  Q_OBJECT

 private slots:
  void thePendingSaveComesFirst() {
    Arranging a;
    a.lay();
    {
      // The save of the restore waits on the held pool, as a slow disk would make it wait.
      testing::PoolHold hold;
      // Takes photo 6 out of the bin and onto the second page. The disk still has bin {6} from
      // lay() until this save runs.
      a.editor->update([](FinishEditorState& s) {
        s.restore(ids({6}));
        s.putOnPage(ids({6}), 1);
      });
      a.arrangeWhileHeld();
      QCOMPARE(a.flow.open(), 0);
      // The busy mark is set only once the pending save is through, not while arranging waits for
      // it.
      QVERIFY(!a.state().arranging);
    }
    // The hold ended with the block above, so the save can now run and the flow is called after
    // it.
    kit::settleEvents();
    QCOMPARE(a.flow.open(), 1);
    QVERIFY(a.state().arranging);
    // The engine reads the bin of the saved draft: the photo taken out of it must not be there.
    QVERIFY(a.savedBinAtFlow);
    // A flow called too early would have read {6} here, the bin that lay() saved.
    QCOMPARE(*a.savedBinAtFlow, PhotoIds{});
    const auto& [screen, record, pages, project, selection, services] = a.flow.asked().at(0);
    QCOMPARE(screen, &a.screen);
    // The pages come from the draft shown: {4,5} has become {4,5,6}.
    QCOMPARE(pages, DraftPages(std::vector<std::vector<std::string>>{ids({1, 2, 3}), ids({4, 5, 6})}));
    QCOMPARE(record.sheetMax, 4);
  }

  void aFailedSaveIsTriedAgainFirst_data() {
    QTest::addColumn<bool>("mended");
    QTest::newRow("the disk takes it now: arranged from the draft shown") << true;
    QTest::newRow("it fails again: its error shows, nothing is arranged") << false;
  }
  void aFailedSaveIsTriedAgainFirst() {
    QFETCH(bool, mended);
    Arranging a;
    a.lay();
    // A file where the drafts' folder belongs makes every save fail.
    const fs::path drafts = fs::path(a.dir.path().toStdString()) / "proj" / "finish_drafts";
    // lay() has already saved into this folder, so it must go before a plain file can take its
    // name.
    fs::remove_all(drafts);
    { std::ofstream(drafts) << ""; }
    a.editor->update([](FinishEditorState& s) {
      s.restore(ids({6}));
      s.putOnPage(ids({6}), 1);
    });
    kit::settleEvents();
    QCOMPARE(a.state().error, std::optional<std::string>(kSaveFailedText));
    if (mended) fs::remove(drafts);
    // Cleared by hand so that the error checked below can only come from the second attempt.
    a.state().error.reset();

    a.arrange();
    QCOMPARE(a.flow.open(), mended ? 1 : 0);
    QCOMPARE(a.state().arranging, mended);
    if (!mended) {
      QCOMPARE(a.state().error, std::optional<std::string>(kSaveFailedText));
      return;
    }
    QVERIFY(a.savedBinAtFlow);
    QCOMPARE(*a.savedBinAtFlow, PhotoIds{});
    // Element 2 of the recorded arguments is the pages: the edit whose first save failed is still
    // in them.
    QCOMPARE(std::get<2>(a.flow.asked().at(0)),
             DraftPages(std::vector<std::vector<std::string>>{ids({1, 2, 3}), ids({4, 5, 6})}));
  }

  void success_data() {
    QTest::addColumn<bool>("folderThere");
    QTest::addColumn<bool>("yes");
    QTest::newRow("folder there, marked complete") << true << true;
    QTest::newRow("folder gone, not yet") << false << false;
  }
  void success() {
    QFETCH(bool, folderThere);
    QFETCH(bool, yes);
    Arranging a;
    a.lay();
    // The answer is a whole project with its own completion time, independent of the time that was
    // asked for; the editor's project is expected to be complete afterwards.
    a.fakes.setCompleted.answerAlways([] {
      Project done;
      done.projectId = "proj";
      done.completedAt = Timestamp{std::chrono::seconds{1'767'225'600}};
      return done;
    }());
    a.fakes.isDirectory.answerAlways(folderThere);
    // A leftover error, to show that starting to arrange clears it.
    a.state().error = "Old";
    a.arrange();
    QVERIFY(a.state().arranging);
    QVERIFY(!a.state().error);
    const std::int64_t key = a.editor->arrangementsKey();
    // The load was answered with no folder, so "/out" can appear in the state only if the folder
    // is read again after the flow.
    a.fakes.outputFolder.answerAlways(std::string("/out"));
    a.flow.answer(arranged());
    kit::settleEvents();
    QCOMPARE(a.editor->arrangementsKey(), key + 1);
    QCOMPARE(a.state().outputFolder, std::optional<std::string>("/out"));
    QCOMPARE(a.state().notice, std::optional<std::string>("Arranged 3 photos."));
    QCOMPARE(a.state().arrangedPath, std::optional<std::string>("/out/Anna_selection_1"));
    QCOMPARE(std::get<0>(a.fakes.isDirectory.asked().back()), std::string("/out"));
    QCOMPARE(a.state().outputMissing, !folderThere);
    // Busy until the question is settled; the notice waits for it, not read under the dialog.
    QCOMPARE(a.question.open(), 1);
    QVERIFY(a.state().arranging);
    // Longer than the 3000 ms and 450 ms a notice lasts, so a timer started before the question
    // was settled would have removed it by now.
    a.clock.advance(5000ms);
    QCOMPARE(a.state().notice, std::optional<std::string>("Arranged 3 photos."));
    QVERIFY(!a.state().fading);
    a.question.answer(yes);
    kit::settleEvents();
    QVERIFY(!a.state().arranging);
    QCOMPARE(a.fakes.setCompleted.asked().size(), std::size_t(yes ? 1 : 0));
    if (yes) {
      // The time sent is the fake clock's now, in milliseconds, so it already includes the 5000 ms
      // advanced above.
      QCOMPARE(std::get<1>(a.fakes.setCompleted.asked().at(0)),
               std::optional(Timestamp{std::chrono::milliseconds(a.clock.now().toMSecsSinceEpoch())}));
      QVERIFY(a.editor->project().completedAt);
      QCOMPARE(a.state().notice, std::optional(completedMessage(a.editor->project()).toStdString()));
      // The completion message replaces the arranging one, and the path that belonged to the old
      // notice goes with it.
      QVERIFY(!a.state().arrangedPath);
    } else {
      QCOMPARE(a.state().notice, std::optional<std::string>("Arranged 3 photos."));
    }
    // The notice fades after 3 s and goes 450 ms later.
    a.clock.advance(3000ms);
    QVERIFY(a.state().fading);
    a.clock.advance(450ms);
    QVERIFY(!a.state().notice);
    QVERIFY(!a.state().fading);
  }

  // The project is complete from the start, so arranging ends with the flow's answer and its
  // notice stays as it is.
  void aCompleteProjectIsNotAskedAgain() {
    Arranging a(Timestamp{std::chrono::seconds{1'700'000'000}});
    a.lay();
    a.arrange();
    a.flow.answer(arranged());
    kit::settleEvents();
    QCOMPARE(a.question.asked().size(), std::size_t(0));
    QVERIFY(!a.state().arranging);
    QCOMPARE(a.state().notice, std::optional<std::string>("Arranged 3 photos."));
  }

  // Arranging itself succeeds and only the marking fails, so a notice and an error stand side by
  // side, and the timer may take only the first.
  void markingCompleteFails() {
    Arranging a;
    a.lay();
    a.arrange();
    a.flow.answer(arranged());
    kit::settleEvents();
    a.question.answer(true);
    kit::settleEvents();
    QVERIFY(a.fakes.setCompleted.fail(std::make_exception_ptr(std::runtime_error("disk"))));
    kit::settleEvents();
    QCOMPARE(a.state().error, std::optional<std::string>(kMarkCompleteFailedText));
    QVERIFY(!a.editor->project().completedAt);
    QVERIFY(!a.state().arranging);
    // The success notice goes with the notice timer; the failure stays until it is closed.
    a.clock.advance(3000ms);
    QVERIFY(a.state().fading);
    // This flag keeps the error out of the fade that is now running for the notice.
    QVERIFY(!a.state().errorFades);
    a.clock.advance(450ms);
    QVERIFY(!a.state().notice);
    QCOMPARE(a.state().error, std::optional<std::string>(kMarkCompleteFailedText));
    a.clock.advance(60s);
    QCOMPARE(a.state().error, std::optional<std::string>(kMarkCompleteFailedText));
    a.editor->closeError();
    QVERIFY(!a.state().error);
    // The next arrangement's notices fade as before, its error too.
    a.arrange();
    a.flow.answer({false, QString("Nothing was arranged."), std::nullopt});
    kit::settleEvents();
    QCOMPARE(a.state().error, std::optional<std::string>("Nothing was arranged."));
    // Covers 3000 ms of showing and 450 ms of fading in one step.
    a.clock.advance(3450ms);
    QVERIFY(!a.state().error);
  }

  void failures_data() {
    QTest::addColumn<int>("how");  // 0: a result that is not ok, 1: without a message, 2: the flow raises
    QTest::addColumn<QString>("error");
    QTest::newRow("not ok") << 0 << "Nothing was arranged.";
    QTest::newRow("not ok, no message") << 1 << "";
    QTest::newRow("raised") << 2 << "";
  }
  // However the flow fails, the editor ends up free again, with no notice and no question. Only a
  // result that carries a message shows an error; a raised exception leaves none.
  void failures() {
    QFETCH(int, how);
    QFETCH(QString, error);
    Arranging a;
    a.lay();
    const std::int64_t key = a.editor->arrangementsKey();
    a.arrange();
    if (how == 2) {
      a.flow.fail(std::make_exception_ptr(std::runtime_error("folder not saved")));
    } else {
      a.flow.answer({false, how == 0 ? std::optional(QString("Nothing was arranged.")) : std::nullopt, std::nullopt});
    }
    kit::settleEvents();
    QVERIFY(!a.state().arranging);
    QCOMPARE(a.state().error, error.isEmpty() ? std::nullopt : std::optional(error.toStdString()));
    QVERIFY(!a.state().notice);
    QCOMPARE(a.question.asked().size(), std::size_t(0));
    // The key moves on for a result that is not ok too, but stays when the flow raises: from 5 it
    // would go to 6 in the first two rows and remain 5 in the third.
    QCOMPARE(a.editor->arrangementsKey(), how == 2 ? key : key + 1);
  }

  void refusedWhileBusyOrWithoutPackage_data() {
    QTest::addColumn<int>("why");  // 0: round open, 1: arranging, 2: no package record
    QTest::newRow("round open") << 0;
    QTest::newRow("arranging") << 1;
    QTest::newRow("no package") << 2;
  }
  // Each row puts one obstacle into a state that is otherwise ready to arrange.
  void refusedWhileBusyOrWithoutPackage() {
    QFETCH(int, why);
    Arranging a;
    a.lay();
    if (why == 0) a.state().openRound = ReviewRoundRecord{};
    if (why == 1) a.state().arranging = true;
    if (why == 2) a.state().issued.reset();
    a.arrange();
    // Counts calls ever made, not just those still open, so a flow that was called and had already
    // ended would show as well.
    QCOMPARE(a.flow.asked().size(), std::size_t(0));
  }

  // The flow outlives the editor, and its answer resumes the coroutine afterwards. It has to
  // notice that the editor is gone and stop before the question.
  void theEditorGoesDuringTheFlow() {
    Arranging a;
    a.lay();
    a.arrange();
    QCOMPARE(a.flow.open(), 1);
    a.editor.reset();
    a.flow.answer(arranged());
    kit::settleEvents();
    QCOMPARE(a.question.asked().size(), std::size_t(0));
  }

  void undoResults_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("hasMessage");
    QTest::newRow("undone") << true << true;
    QTest::newRow("refused") << false << true;
    QTest::newRow("without a message") << true << false;
  }
  // An undo done becomes a notice with its path; a refused one becomes an error and clears the old
  // notice and path. A result without a message changes nothing, not even the key.
  void undoResults() {
    QFETCH(bool, ok);
    QFETCH(bool, hasMessage);
    Arranging a;
    // Earlier values, to tell a cleared notice from one left alone.
    a.state().notice = "Before";
    a.state().arrangedPath = "/before";
    const std::int64_t key = a.editor->arrangementsKey();
    const ArrangeFlowResult result{ok, hasMessage ? std::optional(QString("Undone.")) : std::nullopt,
                                   ok ? std::optional(std::string("/out/undone")) : std::nullopt};
    takeUndoResult(*a.editor, result);
    QCOMPARE(a.editor->arrangementsKey(), hasMessage ? key + 1 : key);
    if (!hasMessage) {
      QCOMPARE(a.state().notice, std::optional<std::string>("Before"));
      return;
    }
    QCOMPARE(a.state().notice, ok ? std::optional<std::string>("Undone.") : std::nullopt);
    QCOMPARE(a.state().error, ok ? std::nullopt : std::optional<std::string>("Undone."));
    QCOMPARE(a.state().arrangedPath, ok ? std::optional<std::string>("/out/undone") : std::nullopt);
    a.clock.advance(3450ms);
    QVERIFY(!a.state().notice && !a.state().error);
  }

  void anUndoRunningMakesTheEditorBusy() {
    Arranging a;
    a.lay();
    setUndoRunning(*a.editor, true);
    QVERIFY(a.state().busy());
    // While busy, edit() turns the change down and says so by returning false.
    QVERIFY(!a.state().edit([](const FinishDraft& d) { return d.addPage(); }));
    setUndoRunning(*a.editor, false);
    QVERIFY(!a.state().busy());
  }

  // makeSelection() names the selection "sub_1" by default, which is the id that counts as its
  // own.
  void countsOnlyThisSelection() {
    Arranging a;
    ArrangementInfo mine;
    mine.submissionId = "sub_1";
    ArrangementInfo other;
    other.submissionId = "sub_2";
    ArrangementInfo none;
    a.fakes.listArrangements.answerAlways({other, none});
    QCOMPARE(kit::finish(countArrangements(*a.editor)), 0);
    a.fakes.listArrangements.answerAlways({mine, other, mine});
    // Each matching entry counts, equal ones too: {mine, other, mine} gives 2.
    QCOMPARE(kit::finish(countArrangements(*a.editor)), 2);
  }

  // The failure arrives as a text in the answer rather than as an exception, and is shown in the
  // bar on the screen passed in, not in the editor's state.
  void openFolderFailureGoesToTheMessageBar() {
    Arranging a;
    kit::MessageBar bar(&a.screen, a.clock);
    a.fakes.arrangeOpenFolder.answerAlways(std::string("Couldn't open the folder."));
    kit::finish(openArrangedFolder(&a.screen, *a.editor, "/out/x"));
    QCOMPARE(std::get<0>(a.fakes.arrangeOpenFolder.asked().at(0)), std::string("/out/x"));
    QCOMPARE(bar.text(), QString("Couldn't open the folder."));
  }

  void startingANewDraft_data() {
    QTest::addColumn<bool>("busy");
    QTest::newRow("free") << false;
    QTest::newRow("round open") << true;
  }
  // When free, the new draft has one page, one undo step and a saved file. With a round open the
  // draft still replaces the damaged one, but stays empty, without an undo step and unsaved.
  void startingANewDraft() {
    QFETCH(bool, busy);
    Arranging a;
    // Puts the state where a load of an unreadable draft leaves it: no draft and the status
    // damaged.
    a.state().setLoadedDraft(nullptr);
    a.state().loadStatus = DraftLoadStatus::damaged;
    if (busy) a.state().openRound = ReviewRoundRecord{};
    a.editor->startNewDraft();
    kit::settleEvents();
    QVERIFY(a.state().draft());
    QCOMPARE(a.state().loadStatus, DraftLoadStatus::none);
    QCOMPARE(a.state().draft()->pageCount(), std::size_t(busy ? 0 : 1));
    QCOMPARE(a.state().undoStack().size(), std::size_t(busy ? 0 : 1));
    // Reads through the store rather than the state, so it finds only what was written to disk.
    const DraftLoad saved = a.editor->services().draftStore(a.editor->project()).load(a.editor->selection());
    QCOMPARE(saved.draft != nullptr, !busy);
  }
};

// The fixture owns a QWidget, so the tests need the full application object and not just a core
// one.
QTEST_MAIN(EditorArrangeTest)
#include "editor_arrange_test.moc"
