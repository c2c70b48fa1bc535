// The arrangements list: the rows each state of a run shows, the loads with their pre-checks
// and failures, the selection filter, and undo through the flow with the list's and the host's
// busy flags.

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/clock.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/testing.h"
#include "ui/workspace/arrangements_list.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::testing;
using kit::settleEvents;

namespace {

// 2023-11-14 22:13 UTC
const Timestamp kFinished{std::chrono::seconds{1'700'000'000}};
// 604'800 seconds after kFinished, which is seven days, so an undone row is expected to show the
// same time of day one week later. Both instants end 20 seconds past the minute and the expected
// texts stop at the minute, so seconds are dropped.
const Timestamp kKeepUntil{std::chrono::seconds{1'700'604'800}};

// The whole sentence is compared as part of a row, so a change of wording in the list has to be
// made here too.
const QString kAttention =
    "This arrangement was interrupted and could not be settled automatically. Nothing was deleted: your original "
    "photos and any arranged folder are exactly as they were. Check the output folder, then contact support if this "
    "message stays.";

// The project handed to every list under test. Its id is the prefix followed by 32 times the
// letter b.
Project project() {
  Project p;
  p.projectId = "prj_" + std::string(32, 'b');
  p.projectName = "Anna";
  return p;
}

// Fills in just what a state implies. An active run gets its folder and finish time, an undone run
// its undone folder, keep-until and finish time. The other states get no time at all, which is why
// their expected titles carry none.
ArrangementInfo run(std::string id, ArrangementState state, std::string submission = "sub_1") {
  ArrangementInfo info;
  info.id = std::move(id);
  info.state = state;
  info.submissionId = std::move(submission);
  info.runFolder = "Anna_selection_1";
  if (state == ArrangementState::active) {
    info.present = true;
    info.arrangedPath = "/out/Anna_selection_1";
    info.finishedAt = kFinished;
  }
  if (state == ArrangementState::undone) {
    info.undonePath = "/out/.tervane_undone/" + info.id;
    info.keepUntil = kKeepUntil;
    info.finishedAt = kFinished;
  }
  return info;
}

// A pre-check that allows the undo. It also serves as the answer to the second check, which the
// undo flow makes after the click.
UndoResult available() {
  UndoResult result;
  result.outcome = UndoOutcome::available;
  return result;
}

// A pre-check refused for changes made outside the program, with one extra file as the conflict.
// The row's blocked text ends at its colon and leaves that file out.
UndoResult changedOutside() {
  UndoResult result;
  result.outcome = UndoOutcome::refused;
  result.refusal = UndoRefusal::externalChanges;
  result.conflicts = {{UndoConflictKind::extraFile, "Sheet_01/notes.txt"}};
  return result;
}

}  // namespace

// QtTest's data columns need these types known to QMetaType. The macro specializes a template and
// has to stand at global scope, so the unnamed namespace is closed before it and opened again
// after it.
Q_DECLARE_METATYPE(sorvia::ArrangementInfo)
Q_DECLARE_METATYPE(sorvia::ui::ArrangementRow)

namespace {

// Puts one list in a shown window with faked services. A test plays the service side by hand: it
// answers or fails a waiting request, settles events, then looks at widgets by object name and at
// what the two callbacks recorded.
struct Bench {
  // Members are built in the order they are declared: fake takes jobs, and bar takes window and
  // clock, so those must stand above them.
  kit::JobRegistry jobs;
  FakeWorkspaceServices fake{jobs};
  kit::FakeClock clock;
  QWidget window;
  kit::MessageBar bar{&window, clock};
  // The results the flow handed to the host, in order. It stays empty when a flow ends by an
  // error.
  std::vector<ArrangeFlowResult> undone;
  // Records each value the list reports, not just the last, so a test can tell {true} (still busy)
  // from {true, false} (busy, then freed).
  std::vector<bool> busyCalls;
  // Owned by the window as its child. A test that deletes the list itself sets this to null
  // afterwards.
  ArrangementsList* list = nullptr;

  // Without a submission the list shows the runs of all selections. The 0 passed on below is the
  // starting reload key, so setReloadKey(0) later counts as no change.
  explicit Bench(std::optional<std::string> submission = std::nullopt, bool hostBusy = false) {
    window.resize(900, 700);
    list = new ArrangementsList(
        project(), fake.arrange(), std::move(submission), 0, hostBusy,
        [this](ArrangeFlowResult result) { undone.push_back(std::move(result)); },
        [this](bool busy) { busyCalls.push_back(busy); }, &window);
    list->resize(600, 600);
    window.show();  // the first show loads
    settleEvents();
  }
  // The body runs before the members are destroyed, so dialogs are closed and requests still
  // waiting are failed while the window, the bar and the recording vectors exist.
  ~Bench() {
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    failWhatIsOpen(fake.listArrangements, fake.checkUndo, fake.undo, fake.arrangeOpenFolder);
  }

  // Answers the listing, then each pre-check it asks for with checks in order.
  void load(std::vector<ArrangementInfo> runs, std::vector<UndoResult> checks = {}) {
    // A failed QVERIFY returns from this helper, not from the calling test, which goes on although
    // it is already marked as failed.
    QVERIFY(fake.listArrangements.answer(std::move(runs)));
    settleEvents();
    // Pass one check per active run that the list shows, in listing order. With arr_1 active,
    // arr_2 undone and arr_3 active that makes two. Settling after each answer lets the list take
    // it in, and ask for the next check, before that one is answered.
    for (UndoResult& check : checks) {
      QVERIFY(fake.checkUndo.answer(std::move(check)));
      settleEvents();
    }
  }
  template <class W = QWidget>
  W* find(const QString& key) const {
    // Gives null when nothing has that name, which the tests use to prove that a widget is absent.
    // The search starts at the window, so it also reaches the dialogs opened over the list.
    return window.findChild<W*>(key);
  }
  // Sends a real mouse event, so a disabled button would not react. A missing button fails with
  // its key as the message and returns before the null pointer is used.
  void click(const QString& key) {
    auto* button = find<QPushButton>(key);
    QVERIFY2(button, qPrintable(key));
    QTest::mouseClick(button, Qt::LeftButton);
    settleEvents();
  }
};

}  // namespace

class ArrangementsListTest : public QObject {
  Q_OBJECT
 private slots:
  // QtTest calls this once before the first test. With a scale of 0 no test has to wait for an
  // animation to run out.
  void initTestCase() { kit::setAnimationScale(0); }

  void rows_data() {
    QTest::addColumn<ArrangementInfo>("info");
    QTest::addColumn<int>("check");  // 0: none, 1: available, 2: changed outside
    QTest::addColumn<ArrangementRow>("expected");

    // The base for the active cases: the next ones copy it and change the fields that should
    // differ, so each case shows its own effect.
    ArrangementRow completed{"arr_a", "check_circle_outline", RowTone::success,
                             "Arrangement completed  ·  2023-11-14 22:13", "Anna_selection_1",
                             FolderButton{"open-arranged-arr_a", "Open arranged folder", "/out/Anna_selection_1"},
                             {}, std::nullopt, std::nullopt, UndoButton{"Undo", true}};
    QTest::newRow("active, can be undone") << run("arr_a", ArrangementState::active) << 1 << completed;
    // A run without a pre-check has the same row as one that may be undone. Undo is offered at
    // once, and the flow checks again after the click.
    QTest::newRow("active, not checked") << run("arr_a", ArrangementState::active) << 0 << completed;

    // The refusal changes two fields. The button stays enabled under the name "Why not?", because
    // a click on it leads to the explanation.
    ArrangementRow blocked = completed;
    blocked.blocked = "Can't be undone: The arranged folder has been changed since it was made, so it can't be undone "
                      "automatically (your work in it is never touched):";
    blocked.undo = UndoButton{"Why not?", true};
    QTest::newRow("active, changed outside") << run("arr_a", ArrangementState::active) << 2 << blocked;

    // arrangedPath stays set and present alone is false, so the row must go by present: no button
    // for the folder, a note instead, and undo still offered.
    ArrangementInfo gone = run("arr_a", ArrangementState::active);
    gone.present = false;
    ArrangementRow missing = completed;
    missing.folder.reset();
    missing.notes = {"The arranged folder can't be found where it was made."};
    QTest::newRow("active, folder gone") << gone << 1 << missing;

    // The button opens undonePath, not the arranged folder. There is no undo button, since this
    // run is already undone.
    QTest::newRow("undone") << run("arr_u", ArrangementState::undone) << 0
                            << ArrangementRow{"arr_u", "history", RowTone::plain,
                                              "Arrangement undone  ·  2023-11-14 22:13", "Anna_selection_1",
                                              FolderButton{"open-undone-arr_u", "Open undone folder",
                                                           "/out/.tervane_undone/arr_u"},
                                              {"The undone folder is kept until 2023-11-21 22:13. Nothing is deleted "
                                               "automatically."},
                                              std::nullopt, std::nullopt, std::nullopt};
    // Without a folder name the row must carry no name at all rather than an empty one.
    ArrangementInfo bare = run("arr_r", ArrangementState::rolledBack);
    bare.runFolder.reset();
    QTest::newRow("rolled back, no folder name")
        << bare << 0
        << ArrangementRow{"arr_r", "history", RowTone::plain, "Not completed (nothing was changed)", std::nullopt,
                          std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt};
    // These three states differ in the title alone. All are warnings with the attention sentence,
    // and none offers a folder button or an undo.
    const std::pair<ArrangementState, QString> unsettled[] = {
        {ArrangementState::interrupted, "Arrangement interrupted"},
        {ArrangementState::undoInterrupted, "Undo interrupted"},
        {ArrangementState::needsAttention, "Needs attention"}};
    for (const auto& [state, text] : unsettled) {
      QTest::newRow(qPrintable(text)) << run("arr_i", state) << 0
                                      << ArrangementRow{"arr_i", "warning_amber_rounded", RowTone::warning, text,
                                                        "Anna_selection_1", std::nullopt, {}, std::nullopt,
                                                        kAttention, std::nullopt};
    }
  }
  // Calls arrangementRows directly, without a widget. For check 0 no entry is put in undoChecks,
  // which is how a run looks before its pre-check or after a failed one.
  void rows() {
    QFETCH(ArrangementInfo, info);
    QFETCH(int, check);
    QFETCH(ArrangementRow, expected);
    ArrangementsListState state;
    state.items = {info};
    if (check == 1) state.undoChecks[info.id] = available();
    if (check == 2) state.undoChecks[info.id] = changedOutside();
    const std::vector<ArrangementRow> rows = arrangementRows(state, false);
    // Has to come before the next line: on a wrong size QCOMPARE leaves the test, so rows[0] is
    // not read from an empty vector.
    QCOMPARE(rows.size(), std::size_t(1));
    QCOMPARE(rows[0], expected);
  }

  void rowsAreNewestFirstAndUndoFollowsBothBusyFlags_data() {
    QTest::addColumn<bool>("listBusy");
    QTest::addColumn<bool>("hostBusy");
    QTest::newRow("idle") << false << false;
    QTest::newRow("an undo runs here") << true << false;
    QTest::newRow("the host is busy") << false << true;
  }
  void rowsAreNewestFirstAndUndoFollowsBothBusyFlags() {
    QFETCH(bool, listBusy);
    QFETCH(bool, hostBusy);
    ArrangementsListState state;
    // The state holds the runs oldest first and the rows come out reversed: arr_3, arr_2, arr_1.
    // The rolled-back run in the middle has no undo button, so its undo is not looked at below.
    state.items = {run("arr_1", ArrangementState::active), run("arr_2", ArrangementState::rolledBack),
                   run("arr_3", ArrangementState::active)};
    state.busy = listBusy;
    const std::vector<ArrangementRow> rows = arrangementRows(state, hostBusy);
    QCOMPARE(rows.size(), std::size_t(3));
    QCOMPARE(rows[0].id, std::string("arr_3"));
    QCOMPARE(rows[2].id, std::string("arr_1"));
    // Either flag alone is enough to disable undo. The button stays in the row, merely disabled.
    QCOMPARE(rows[0].undo->enabled, !listBusy && !hostBusy);
    QCOMPARE(rows[2].undo->enabled, !listBusy && !hostBusy);
  }

  // The filter keeps the catalog's order; turning it newest first is left to arrangementRows. A
  // selection without runs gives an empty result, not the whole catalog.
  void runsOfOneSelection() {
    const std::vector<ArrangementInfo> catalog{run("arr_1", ArrangementState::active, "sub_1"),
                                               run("arr_2", ArrangementState::active, "sub_2"),
                                               run("arr_3", ArrangementState::undone, "sub_1")};
    QCOMPARE(runsOf(catalog, std::nullopt), catalog);
    // The outer parentheses keep the macro from taking the comma between the braces as the start
    // of another argument.
    QCOMPARE(runsOf(catalog, std::string("sub_1")),
             (std::vector<ArrangementInfo>{catalog[0], catalog[2]}));
    QVERIFY(runsOf(catalog, std::string("sub_9")).empty());
  }

  void noRunsShowNothing() {
    Bench b;
    b.load({});
    QVERIFY(!b.find("arrangements"));
    // The height of 0 matters as much as the missing widget: an empty list must leave no gap in
    // its host's layout.
    QCOMPARE(b.list->sizeHint().height(), 0);
  }

  void aLoadChecksTheActiveRunsOnly() {
    Bench b;
    // Two answers for three runs. arr_2 is undone and is not asked about, so the refusal goes to
    // arr_3 and not to arr_2.
    b.load({run("arr_1", ArrangementState::active), run("arr_2", ArrangementState::undone),
            run("arr_3", ArrangementState::active)},
           {available(), changedOutside()});
    QCOMPARE(b.fake.checkUndo.asked().size(), std::size_t(2));
    QCOMPARE(std::get<1>(b.fake.checkUndo.asked()[0]), std::string("arr_1"));
    QCOMPARE(std::get<1>(b.fake.checkUndo.asked()[1]), std::string("arr_3"));
    QVERIFY(b.find("arrangements"));
    QCOMPARE(b.find<QPushButton>("undo-arr_1")->text(), QString("Undo"));
    QCOMPARE(b.find<QPushButton>("undo-arr_3")->text(), QString("Why not?"));
    QVERIFY(b.find("undo-blocked-arr_3"));
    QVERIFY(!b.find("undo-arr_2"));
    QVERIFY(b.find("open-undone-arr_2"));
    // QLabel guesses the format by default, so text that looks like markup could be shown as rich
    // text. Plain text rules that out.
    QCOMPARE(b.find<QLabel>("arrangement-state-arr_1")->textFormat(), Qt::PlainText);
  }

  void aFailedCheckLeavesItsRunUnchecked() {
    Bench b;
    QVERIFY(b.fake.listArrangements.answer(std::vector<ArrangementInfo>{run("arr_1", ArrangementState::active)}));
    settleEvents();
    // The error is not taken for a refusal: the run keeps its "Undo" button and gets no blocked
    // line, like a run that was never checked.
    b.fake.checkUndo.fail(std::make_exception_ptr(std::runtime_error("unreadable")));
    settleEvents();
    QCOMPARE(b.find<QPushButton>("undo-arr_1")->text(), QString("Undo"));
    QVERIFY(!b.find("undo-blocked-arr_1"));
  }

  void reloadKeyReloadsAndAFailedListingKeepsTheRows() {
    Bench b;
    b.load({run("arr_1", ArrangementState::rolledBack)});
    b.list->setReloadKey(0);  // unchanged: no load
    settleEvents();
    QCOMPARE(b.fake.listArrangements.asked().size(), std::size_t(1));
    b.list->setReloadKey(1);
    settleEvents();
    QCOMPARE(b.fake.listArrangements.asked().size(), std::size_t(2));
    // The second listing fails, and the rows of the first must stay. The third listing then
    // succeeds and replaces them, so a failure does not block later loads.
    b.fake.listArrangements.fail(std::make_exception_ptr(std::runtime_error("unreadable")));
    settleEvents();
    QVERIFY(b.find("arrangement-arr_1"));
    b.list->setReloadKey(2);
    b.load({run("arr_2", ArrangementState::rolledBack)});
    QVERIFY(!b.find("arrangement-arr_1"));
    QVERIFY(b.find("arrangement-arr_2"));
  }

  void anOverTakenLoadIsDropped() {
    Bench b;
    b.list->setReloadKey(1);  // a second load while the first one waits
    settleEvents();
    // This answers the older of two waiting listings. Its result belongs to key 0 while the list
    // is already at key 1, so it must not appear, not even until the newer answer comes.
    QVERIFY(b.fake.listArrangements.answer(std::vector<ArrangementInfo>{run("arr_old", ArrangementState::rolledBack)}));
    settleEvents();
    QVERIFY(!b.find("arrangement-arr_old"));
    b.load({run("arr_new", ArrangementState::rolledBack)});
    QVERIFY(b.find("arrangement-arr_new"));
  }

  void aListOfOneSelectionShowsItsRunsOnly() {
    Bench b(std::string("sub_2"));
    b.load({run("arr_1", ArrangementState::rolledBack, "sub_1"), run("arr_2", ArrangementState::rolledBack, "sub_2")});
    QVERIFY(!b.find("arrangement-arr_1"));
    QVERIFY(b.find("arrangement-arr_2"));
    // The fake returns both runs each time, so the list itself does the filtering. A changed
    // selection is followed by another listing, which load answers here.
    b.list->setSubmissionId(std::string("sub_1"));
    b.load({run("arr_1", ArrangementState::rolledBack, "sub_1"), run("arr_2", ArrangementState::rolledBack, "sub_2")});
    QVERIFY(b.find("arrangement-arr_1"));
    QVERIFY(!b.find("arrangement-arr_2"));
  }

  void undoRunsTheFlowWhileTheListIsBusy() {
    Bench b;
    b.load({run("arr_1", ArrangementState::active), run("arr_2", ArrangementState::active)},
           {available(), available()});
    b.click("undo-arr_2");
    // Busy is reported as soon as the flow starts, before its check is answered. Both undo buttons
    // go off, so a second undo can't start beside the first.
    QCOMPARE(b.busyCalls, std::vector<bool>{true});
    QVERIFY(!b.find<QPushButton>("undo-arr_1")->isEnabled());
    QVERIFY(!b.find<QPushButton>("undo-arr_2")->isEnabled());
    b.fake.checkUndo.answer(available());  // the flow's own check
    settleEvents();
    b.click("undo-go");
    QCOMPARE(std::get<1>(b.fake.undo.asked().at(0)), std::string("arr_2"));
    UndoResult done;
    done.outcome = UndoOutcome::undone;
    b.fake.undo.answer(done);
    settleEvents();
    QCOMPARE(b.undone.size(), std::size_t(1));
    QVERIFY(b.undone[0].ok);
    // Loads again before busy clears.
    QCOMPARE(b.fake.listArrangements.asked().size(), std::size_t(2));
    // The undo is finished and the host has its result, yet busy holds until the new listing is
    // answered. Otherwise arr_2 could be undone again from its old row.
    QCOMPARE(b.busyCalls, std::vector<bool>{true});
    b.load({run("arr_1", ArrangementState::active), run("arr_2", ArrangementState::undone)}, {available()});
    QCOMPARE(b.busyCalls, (std::vector<bool>{true, false}));
    QVERIFY(b.find<QPushButton>("undo-arr_1")->isEnabled());
    QVERIFY(!b.find("undo-arr_2"));
  }

  // Esc right after "Undone." closes the list while it loads again: its host must not stay busy.
  void aListClosedBeforeTheUndoEndsStillFreesItsHost() {
    Bench b;
    b.load({run("arr_1", ArrangementState::active)}, {available()});
    b.click("undo-arr_1");
    b.fake.checkUndo.answer(available());
    settleEvents();
    b.click("undo-go");
    UndoResult done;
    done.outcome = UndoOutcome::undone;
    b.fake.undo.answer(done);
    settleEvents();
    QCOMPARE(b.busyCalls, std::vector<bool>{true});
    // The second listing is still waiting at this point. The load below answers it with no list
    // left, and busy is compared after that, so the test does not tell whether the deletion or the
    // answer freed the host.
    delete b.list;
    b.list = nullptr;
    b.load({run("arr_1", ArrangementState::undone)});
    QCOMPARE(b.busyCalls, (std::vector<bool>{true, false}));
  }

  void whyNotExplainsAndChangesNothing() {
    Bench b;
    b.load({run("arr_1", ArrangementState::active)}, {changedOutside()});
    b.click("undo-arr_1");
    b.fake.checkUndo.answer(changedOutside());
    settleEvents();
    QVERIFY(b.find("undo-unavailable"));
    b.click("undo-unavailable-ok");
    // The host is called even though nothing was undone, with a default result. The undo service
    // is not asked, but the list loads again all the same before busy clears.
    QCOMPARE(b.undone, std::vector<ArrangeFlowResult>{ArrangeFlowResult{}});
    QCOMPARE(b.fake.undo.asked().size(), std::size_t(0));
    b.load({run("arr_1", ArrangementState::active)}, {changedOutside()});
    QCOMPARE(b.busyCalls, (std::vector<bool>{true, false}));
  }

  void aFailedUndoFlowClearsBusyAndSaysWhy() {
    Bench b;
    b.load({run("arr_1", ArrangementState::active)}, {available()});
    b.click("undo-arr_1");
    b.fake.checkUndo.fail(std::make_exception_ptr(std::runtime_error("The drive is not readable.")));
    settleEvents();
    // Unlike a flow that ends with a result, a failing one clears busy without waiting for another
    // listing. The error goes to the message bar, and the host gets no result.
    QCOMPARE(b.busyCalls, (std::vector<bool>{true, false}));
    QVERIFY(b.undone.empty());
    QVERIFY(b.find<QPushButton>("undo-arr_1")->isEnabled());
    QCOMPARE(b.bar.text(), QString("The drive is not readable."));
  }

  void aReloadKeepsTheRowsThatDidNotChange_data() {
    // In all cases arr_1 stays as it was, while the run beside it stays, changes, is joined by a
    // new one or goes away. arr_1 is also the one active run, so one pre-check is enough.
    QTest::addColumn<std::vector<ArrangementInfo>>("after");
    QTest::newRow("the same runs") << std::vector{run("arr_1", ArrangementState::active),
                                                  run("arr_2", ArrangementState::undone)};
    QTest::newRow("another run changed") << std::vector{run("arr_1", ArrangementState::active),
                                                        run("arr_2", ArrangementState::needsAttention)};
    QTest::newRow("a new run") << std::vector{run("arr_1", ArrangementState::active),
                                              run("arr_2", ArrangementState::undone),
                                              run("arr_3", ArrangementState::undone)};
    QTest::newRow("another run gone") << std::vector{run("arr_1", ArrangementState::active)};
  }
  // The rows are the list's region: one that did not change keeps its widgets, and the focus
  // on its button stays where it was.
  void aReloadKeepsTheRowsThatDidNotChange() {
    QFETCH(std::vector<ArrangementInfo>, after);
    Bench b;
    // QApplication::focusWidget looks at the active window, so without this the focus checks below
    // would have nothing to find.
    QApplication::setActiveWindow(&b.window);
    b.load({run("arr_1", ArrangementState::active), run("arr_2", ArrangementState::undone)}, {available()});
    // A QPointer turns null when its widget is deleted. A row rebuilt under the same name then
    // fails the comparison, even if the new widget had the same address.
    QPointer<QWidget> row = b.find("arrangement-arr_1");
    QPointer<QPushButton> undo = b.find<QPushButton>("undo-arr_1");
    QVERIFY(row && undo);
    undo->setFocus();
    QCOMPARE(QApplication::focusWidget(), undo.data());

    b.list->setReloadKey(1);
    settleEvents();
    b.load(after, {available()});  // the active run is checked again
    QCOMPARE(b.find("arrangement-arr_1"), row.data());
    QCOMPARE(b.find<QPushButton>("undo-arr_1"), undo.data());
    QCOMPARE(QApplication::focusWidget(), undo.data());
    // The rows stand in the order the list gives, the changed one rebuilt in its place.
    const auto rows = arrangementRows(b.list->controller().state(), false);
    QCOMPARE(rows.size(), after.size());
    // Starts below 0 so that a first row at y 0 passes. For "a new run" the widgets must stand as
    // arr_3, arr_2, arr_1 from top to bottom.
    int lastTop = -1;
    for (const ArrangementRow& shown : rows) {
      const QWidget* widget = b.find(QStringLiteral("arrangement-") + QString::fromStdString(shown.id));
      QVERIFY(widget && widget->isVisibleTo(&b.window));
      QVERIFY(widget->y() > lastTop);
      lastTop = widget->y();
    }
  }

  void theHostsBusyDisablesUndo() {
    Bench b(std::nullopt, true);
    b.load({run("arr_1", ArrangementState::active)}, {available()});
    QVERIFY(!b.find<QPushButton>("undo-arr_1")->isEnabled());
    // Takes effect on the rows already shown, with no new listing and no events to settle.
    b.list->setBusy(false);
    QVERIFY(b.find<QPushButton>("undo-arr_1")->isEnabled());
  }

  // A project's name makes the folder's name one long word; the row still fits its list, the
  // undo button inside it, and the whole name is still there to read.
  void aLongFolderNameKeepsUndoInsideTheList() {
    Bench b;
    ArrangementInfo info = run("arr_1", ArrangementState::active);
    // 234 characters without a space, so word wrapping has no place to break the name.
    info.runFolder = std::string(200, 'W') + "_Arranged_2026-12-18_0106_a9a9b718";
    b.load({info}, {available()});
    b.list->resize(420, 600);
    settleEvents();
    // A layout holds its widget at least as wide as what it lays out.
    QCOMPARE(b.list->width(), 420);
    auto* undo = b.find<QPushButton>("undo-arr_1");
    QVERIFY(undo && undo->isVisible());
    // The button's position is relative to its own parent, so it is mapped to the list before it
    // is compared with the list's rectangle.
    const QRect shown(undo->mapTo(b.list, QPoint(0, 0)), undo->size());
    QVERIFY2(b.list->rect().contains(shown), qPrintable(QString("undo at %1,%2 %3x%4 in a list %5 wide")
                                                            .arg(shown.x()).arg(shown.y()).arg(shown.width())
                                                            .arg(shown.height()).arg(b.list->width())));
    // A button can lie inside the rectangle and still be covered or clipped, so its center must
    // also be in the region that is really seen.
    QVERIFY(undo->visibleRegion().contains(undo->rect().center()));
    const auto names = b.list->findChildren<kit::ElidedLabel*>();
    QCOMPARE(names.size(), 1);
    QVERIFY(names.front()->isElided());
    // The name must be cut before its end, because the last part is what tells apart folders of
    // the same project.
    QVERIFY(names.front()->shownText().endsWith("a9a9b718"));
    QCOMPARE(names.front()->toolTip(), QString::fromStdString(*info.runFolder));
    QCOMPARE(names.front()->accessibleName(), QString::fromStdString(*info.runFolder));
  }

  void openingAFolderShowsItsFailure() {
    Bench b;
    b.load({run("arr_1", ArrangementState::active)}, {available()});
    b.click("open-arranged-arr_1");
    QCOMPARE(std::get<0>(b.fake.arrangeOpenFolder.asked().at(0)), std::string("/out/Anna_selection_1"));
    // For this service a string in the answer is the failure text, and it must reach the bar
    // unchanged.
    b.fake.arrangeOpenFolder.answer(std::string("Folder does not exist: /out/Anna_selection_1"));
    settleEvents();
    QCOMPARE(b.bar.text(), QString("Folder does not exist: /out/Anna_selection_1"));
  }
};

// The tests build widgets, so they need the full QApplication that this main creates. The moc file
// is included below because the Q_OBJECT class lives in a source file.
QTEST_MAIN(ArrangementsListTest)
#include "arrangements_list_test.moc"
