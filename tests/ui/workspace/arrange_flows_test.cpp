// The arrange and undo flows against the in-memory records, their dialogs answered by key: the
// output folder, blockers and the output-problem loop, the confirmation and "Choose path", the
// run behind its progress dialog with Cancel, the undo and its refusals, and the texts.

#include <QAccessible>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <set>

#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/workspace/shown_path.h"
#include "ui/kit/testing.h"
#include "ui/workspace/arrange_flows.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::testing;
using kit::settleEvents;

namespace {

using Result = std::optional<ArrangeFlowResult>;

// Builds the same id on each call, so a job started directly with project() counts for the same
// project as the flow's own job; the busy-project test relies on that.
Project project() {
  Project p;
  p.projectId = "prj_" + std::string(32, 'a');
  p.projectName = "Anna";
  return p;
}

// Three photos on two sheets, all of the customer's selected ones.
ArrangePlan planOf(std::vector<ArrangeIssue> issues = {}) {
  // The sheets hold 2 + 1 = 3 photos, equal to selected. Tests that need the two counts to differ,
  // or more photos per sheet, change the returned copy before answering the preflight with it.
  ArrangePlan plan;
  plan.selected = 3;
  plan.runFolder = "Anna_selection_1";
  plan.outputRoot = "/out";
  plan.sheets.resize(2);
  plan.sheets[0].photos.resize(2);
  plan.sheets[1].photos.resize(1);
  plan.issues = std::move(issues);
  return plan;
}

// The final path is the output root and run folder of planOf() joined, so a flow that ends with
// this result reports the folder its plan announced.
ArrangeResult committed(std::int64_t copied) {
  ArrangeResult result;
  result.outcome = ArrangeOutcome::committed;
  result.copiedCount = copied;
  result.finalPath = "/out/Anna_selection_1";
  return result;
}

// Stands for a run that failed and removed what it had copied. A run that left its copy behind
// needs the outcome changed to interrupted and an arrangementId, as runOutcomes() does.
ArrangeResult failedWith(ArrangeFailure failure) {
  ArrangeResult result;
  result.outcome = ArrangeOutcome::rolledBack;
  result.failure = failure;
  return result;
}

// Refusal and conflicts are independent of the outcome here: nothing stops a test from passing a
// refusal along with a successful undo, and undoFlow() does so.
UndoResult undoOf(UndoOutcome outcome, std::optional<UndoRefusal> refusal = std::nullopt,
                  std::vector<UndoConflict> conflicts = {}) {
  UndoResult result;
  result.outcome = outcome;
  result.refusal = refusal;
  result.conflicts = std::move(conflicts);
  return result;
}

// The id comes back as the second argument of checkUndo, which is how undoFlow() sees that the
// flow asked about this run.
ArrangementInfo activeRun() {
  ArrangementInfo info;
  info.id = "arr_1";
  info.state = ArrangementState::active;
  return info;
}

// Ends with the line break and indent of a detail line, so the damaged names follow directly.
// kReplace then closes that block.
const QString kDamaged = QStringLiteral(
    "\nSome of them are damaged (empty, or no longer readable as an image) and would be copied as they are:\n  ");
const QString kReplace = QStringLiteral("\nCancel to put the right files in your photo folder first.");

// Expected texts are built from the product's own issue messages, so rewording one does not break
// these tests. What they pin down is the order, the joining and the details around the messages.
QString message(const ArrangeIssueCode code) { return QString::fromStdString(arrangeIssueMessage(code)); }

// A window with the calling screen in it, one flow at a time, and the fakes behind it.
struct Bench {
  // Members are built in this order and destroyed in reverse: jobs must exist before the fake that
  // is constructed with it, and window before the screen that is its child. The flow comes last,
  // so its task goes before the objects it uses.
  kit::JobRegistry jobs;
  FakeWorkspaceServices fake{jobs};
  QWidget window;
  // The window owns the screen. The QPointer turns null when a test deletes the screen early, and
  // the window then no longer has it as a child to delete.
  QPointer<QWidget> screen = new QWidget(&window);
  // Stays empty while the flow runs and also when it raises; a flow cancelled by the user ends
  // with a default ArrangeFlowResult instead. Tests therefore check that it is set before they
  // compare it.
  Result result;
  std::optional<std::string> chosen;
  // Needed beside chosen, which is empty both while the flow still waits and when it ended without
  // a folder.
  bool chooseEnded = false;
  bool raised = false;
  QCoro::Task<> flow;

  Bench() {
    window.resize(900, 700);
    screen->resize(900, 700);
    window.show();
  }
  // A failing QVERIFY returns from the test at once, so a Bench can go away with its flow half
  // done. Dialogs are dismissed and open calls failed in the destructor's body, while the window,
  // the fakes and the flow's other data still exist.
  ~Bench() {
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    failWhatIsOpen(fake.outputFolder, fake.isDirectory, fake.pickOutputFolder, fake.saveOutputFolder, fake.preflight,
                   fake.execute, fake.checkUndo, fake.undo, fake.damagedOriginals);
  }

  // The flows run as coroutines of their own (not lambdas, whose captures die with them).
  static QCoro::Task<> arranging(Bench* b, DraftPages pages) {
    // An exception that leaves the flow is recorded here, so a test can tell it from a flow that
    // turned the failure into a message: raised is set and result stays empty.
    try {
      // The call and the co_await are separate statements, so the temporaries passed in, such as
      // project(), are destroyed before the await. A flow that kept references to them across a
      // suspension would be left dangling.
      auto running = runArrangeFlow(b->screen, IssuedPackageRecord{}, pages, project(), ImportedSelection{},
                                    b->fake.arrange());
      b->result = co_await running;
    } catch (...) {
      b->raised = true;
    }
  }
  // Has no catch, so an exception would leave chooseEnded false and go unrecorded. The test for a
  // failed save goes through arrange() for this reason.
  static QCoro::Task<> choosing(Bench* b, bool change) {
    auto running = chooseOutputFolder(b->screen, project(), b->fake.arrange(), change);
    b->chosen = co_await running;
    b->chooseEnded = true;
  }
  // Records a raise in the same way as arranging(). Here a failed check does leave the flow as an
  // exception, while a failed undo comes back as a result with a text.
  static QCoro::Task<> undoing(Bench* b) {
    try {
      auto running = runUndoFlow(b->screen, activeRun(), project(), b->fake.arrange());
      b->result = co_await running;
    } catch (...) {
      b->raised = true;
    }
  }
  // A QCoro task starts running when it is called, so the flow is already at its first open
  // question when the assignment returns. settleEvents() then lets queued work finish before the
  // test looks.
  void arrange(DraftPages pages = std::nullopt) {
    flow = arranging(this, std::move(pages));
    settleEvents();
  }
  void choose(bool change) {
    flow = choosing(this, change);
    settleEvents();
  }
  // Replaces the task held in flow, as arrange() and choose() do, so a Bench is meant for one flow
  // and not for several side by side.
  void undo() {
    flow = undoing(this);
    settleEvents();
  }

  // The keys are the object names of the widgets. The search covers the whole window, not just the
  // screen, so it also finds a dialog that is not a child of the screen.
  QWidget* dialog(const char* key) const { return window.findChild<QWidget*>(key); }
  // A missing label gives an empty text, so a comparison with the expected text fails with a
  // readable message instead of crashing.
  QString textOf(const char* key) const {
    auto* label = window.findChild<QLabel*>(key);
    return label ? label->text() : QString();
  }
  QPushButton* button(const char* key) const { return window.findChild<QPushButton*>(key); }
  void click(const char* key) {
    // QVERIFY2 returns from this helper only. With a missing button the test is marked as failed
    // and the click is skipped, but the calling test goes on to its next line.
    QPushButton* target = button(key);
    QVERIFY2(target, key);
    QTest::mouseClick(target, Qt::LeftButton);
    settleEvents();
  }
  // Up to the check for the saved folder "/out", which is there.
  void toCheck() {
    // Each answer needs its own settleEvents(): the flow has to resume and ask the next question
    // before that question can be answered. It stops with the preflight call open.
    fake.outputFolder.answer(std::string("/out"));
    settleEvents();
    fake.isDirectory.answer(true);
    settleEvents();
  }
  // Up to the confirmation of a clean plan for it.
  void toConfirmation() {
    toCheck();
    fake.preflight.answer(planOf());
    settleEvents();
  }
  // The output folder is the fourth argument of preflight. Calls are counted from 0 and include
  // answered ones, so call 1 is the check after a change of folder; at() throws if it was not
  // made.
  std::string preflightFolder(std::size_t call) const { return std::get<3>(fake.preflight.asked().at(call)); }
};

}  // namespace

// Qt Test finds the private slots through the meta-object and feeds each slot the rows of its
// namesake ending in _data. Tests that run a flow make their own Bench, so no dialog, answer or
// job carries over from one row to the next.
class ArrangeFlowsTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before the first test. Tests look for a dialog, or for its absence, right after a
  // single settleEvents(), so opening and closing must not take animation time.
  void initTestCase() { kit::setAnimationScale(0); }

  // Empty strings and "-" carry meaning in these rows. In the "choose another" row, "/out" is
  // saved but gone, the dialog is answered with output-choose-other, "/new" is picked, and "/new"
  // is both saved and returned.
  void chooseOutputFolder_data() {
    QTest::addColumn<QString>("saved");    // empty: none saved
    QTest::addColumn<bool>("present");     // the saved folder is still there
    QTest::addColumn<bool>("change");
    QTest::addColumn<QString>("answer");   // to "The output folder isn't available"; empty: not shown
    QTest::addColumn<QString>("picked");   // from the folder dialog; "-": not asked, empty: cancelled
    QTest::addColumn<QString>("expected");  // empty: none
    QTest::newRow("nothing saved, folder picked") << "" << false << false << "" << "/new" << "/new";
    QTest::newRow("nothing saved, picking cancelled") << "" << false << false << "" << "" << "";
    QTest::newRow("saved folder present") << "/out" << true << false << "" << "-" << "/out";
    QTest::newRow("saved folder gone, Cancel") << "/out" << false << false << "output-missing-cancel" << "-" << "";
    QTest::newRow("saved folder gone, dismissed") << "/out" << false << false << "backdrop" << "-" << "";
    QTest::newRow("saved folder gone, choose another")
        << "/out" << false << false << "output-choose-other" << "/new" << "/new";
    QTest::newRow("change skips the saved folder") << "/out" << true << true << "" << "/new" << "/new";
  }
  void chooseOutputFolder() {
    QFETCH(QString, saved);
    QFETCH(bool, present);
    QFETCH(bool, change);
    QFETCH(QString, answer);
    QFETCH(QString, picked);
    QFETCH(QString, expected);
    Bench b;
    b.choose(change);
    // An empty column stands for "nothing saved" and becomes nullopt, which is not the same as a
    // saved empty path.
    b.fake.outputFolder.answer(saved.isEmpty() ? std::nullopt : std::optional(saved.toStdString()));
    settleEvents();
    // Only a saved folder that is to be reused is looked up on disk. With change set, the flow
    // goes to the folder dialog without that check.
    if (!saved.isEmpty() && !change) {
      QVERIFY(b.fake.isDirectory.answer(present));
      settleEvents();
    }
    QCOMPARE(b.dialog("output-missing") != nullptr, !answer.isEmpty());
    if (!answer.isEmpty()) {
      QCOMPARE(b.textOf("output-missing-text"),
               "The folder you chose before can no longer be found:\n\n/out\n\nIt may have been moved, renamed or "
               "deleted, or its drive may not be connected. Nothing was arranged. Choose a different folder, or "
               "cancel and reconnect the drive.");
      if (answer == "backdrop") {
        // The dialog widget spans more than its panel, so a point 3 pixels from its corner hits
        // the backdrop. Dismissing this way has to end like Cancel: no folder dialog and no
        // folder.
        QTest::mouseClick(b.window.findChild<kit::BlurredDialog*>(), Qt::LeftButton, {}, QPoint(3, 3));
        settleEvents();
      } else {
        // The byte array behind constData() is a temporary that lives until the end of this
        // statement, which covers the whole click. Storing the pointer first would leave it
        // dangling.
        b.click(answer.toUtf8().constData());
      }
    }
    // open() counts the calls still waiting for an answer, so this checks before answering that
    // the folder dialog was asked for exactly when the row expects it.
    QCOMPARE(b.fake.pickOutputFolder.open(), picked == "-" ? 0 : 1);
    if (picked != "-") {
      b.fake.pickOutputFolder.answer(picked.isEmpty() ? std::nullopt : std::optional(picked.toStdString()));
      settleEvents();
      // Cancelling the folder dialog must not touch the saved folder. A picked folder is saved
      // before the flow ends.
      QCOMPARE(b.fake.saveOutputFolder.open(), picked.isEmpty() ? 0 : 1);
      if (!picked.isEmpty()) {
        QCOMPARE(std::get<1>(b.fake.saveOutputFolder.asked().at(0)), picked.toStdString());
        b.fake.saveOutputFolder.answer();
        settleEvents();
      }
    }
    // Checked first because the next comparison reads an empty chosen as "none", which would also
    // match a flow that is still waiting.
    QVERIFY(b.chooseEnded);
    QCOMPARE(b.chosen.value_or(std::string()), expected.toStdString());
  }

  // A save that fails is not turned into a message: the exception leaves the flow and the plan is
  // never checked. Compare aFailedCheckEndsWithItsText(), where a failing check does become a
  // text.
  void aFailedSaveOfThePickedFolderIsRaised() {
    Bench b;
    b.arrange();
    b.fake.outputFolder.answer(std::nullopt);
    settleEvents();
    b.fake.pickOutputFolder.answer(std::string("/new"));
    settleEvents();
    b.fake.saveOutputFolder.fail(std::make_exception_ptr(std::runtime_error("disk full")));
    settleEvents();
    QVERIFY(b.raised);
    QCOMPARE(b.fake.preflight.asked().size(), std::size_t(0));
  }

  // The codes travel as ints and are cast back in the test. Blocker texts are joined by a blank
  // line in the order of the issues. In the last row namesShortened is only a warning, so it is
  // left out of the text while the other code still blocks.
  void blockersEndTheFlowOrOfferAnotherFolder_data() {
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<bool>("offered");  // the output-problem dialog opens
    QTest::addColumn<QString>("expected");
    const QString space = message(ArrangeIssueCode::insufficientSpace);
    const QString none = message(ArrangeIssueCode::noSelectedPhotos);
    QTest::newRow("no selected photos: no dialog") << QList<int>{int(ArrangeIssueCode::noSelectedPhotos)} << false << none;
    QTest::newRow("full drive") << QList<int>{int(ArrangeIssueCode::insufficientSpace)} << true << space;
    QTest::newRow("output problem among others")
        << QList<int>{int(ArrangeIssueCode::noSelectedPhotos), int(ArrangeIssueCode::insufficientSpace)} << true
        << none + "\n\n" + space;
    QTest::newRow("warnings alone do not block")
        << QList<int>{int(ArrangeIssueCode::noSelectedPhotos), int(ArrangeIssueCode::namesShortened)} << false << none;
  }
  void blockersEndTheFlowOrOfferAnotherFolder() {
    QFETCH(QList<int>, codes);
    QFETCH(bool, offered);
    QFETCH(QString, expected);
    std::vector<ArrangeIssue> issues;
    // The issues carry no details, so each contributes just its message to the expected text.
    for (int code : codes) issues.push_back(ArrangeIssue::make(ArrangeIssueCode(code)));
    Bench b;
    b.arrange();
    b.toCheck();
    b.fake.preflight.answer(planOf(issues));
    settleEvents();
    QCOMPARE(b.dialog("output-problem") != nullptr, offered);
    if (offered) {
      // The dialog adds the folder to the blocker text, but the result compared below must not
      // carry that addition.
      QCOMPARE(b.textOf("output-problem-text"), expected + "\n\nThe folder you chose:\n/out");
      b.click("output-problem-cancel");
    }
    QVERIFY(b.result);
    // The extra parentheses are required: QCOMPARE is a macro, and the commas inside the braces
    // would otherwise split its arguments. Cancelling the dialog gives the same result as a
    // blocker that opened none.
    QCOMPARE(*b.result, (ArrangeFlowResult{false, expected, std::nullopt}));
    // asked() also keeps answered calls, so a size of 0 proves that the call was never made, where
    // open() would only say that none is waiting now.
    QCOMPARE(b.fake.pickOutputFolder.asked().size(), std::size_t(0));
    QCOMPARE(b.fake.execute.asked().size(), std::size_t(0));
  }

  // Choosing another folder loops back to the check instead of ending the flow. The second plan
  // has no blocker, so the confirmation opens and names "/big", the folder picked in between,
  // though planOf() still has "/out" as its outputRoot.
  void anotherFolderIsSavedAndCheckedAgain() {
    Bench b;
    b.arrange();
    b.toCheck();
    b.fake.preflight.answer(planOf({ArrangeIssue::make(ArrangeIssueCode::insufficientSpace)}));
    settleEvents();
    b.click("output-problem-choose");
    b.fake.pickOutputFolder.answer(std::string("/big"));
    settleEvents();
    // Saved before the check runs again.
    QCOMPARE(b.fake.preflight.open(), 0);
    QCOMPARE(std::get<1>(b.fake.saveOutputFolder.asked().at(0)), std::string("/big"));
    b.fake.saveOutputFolder.answer();
    settleEvents();
    QCOMPARE(b.preflightFolder(1), std::string("/big"));
    b.fake.preflight.answer(planOf());
    settleEvents();
    QVERIFY(b.dialog("arrange-confirm"));
    QVERIFY(b.textOf("arrange-confirm-text").contains("\n/big\n"));
  }

  // Cancelling the folder dialog from here ends the flow, unlike cancelling it from the
  // confirmation, which checks the old folder again. The issue's detail "/out" stands on its own
  // indented line below the message.
  void cancellingTheOtherFolderKeepsTheBlockerText() {
    Bench b;
    b.arrange();
    b.toCheck();
    b.fake.preflight.answer(planOf({ArrangeIssue::make(ArrangeIssueCode::outputNotFolder, {"/out"})}));
    settleEvents();
    b.click("output-problem-choose");
    b.fake.pickOutputFolder.answer(std::nullopt);
    settleEvents();
    QVERIFY(b.result);
    QCOMPARE(b.result->message, message(ArrangeIssueCode::outputNotFolder) + "\n  /out");
    QCOMPARE(b.fake.saveOutputFolder.asked().size(), std::size_t(0));
  }

  // Warnings follow the plan after a blank line, one per line, joined by a single break and not
  // the blank line used between blockers. The detail "a very long name" is not part of the
  // expected text. Cancelling gives a default result, so there is no message to show.
  void confirmationShowsThePlanAndItsWarnings() {
    Bench b;
    b.arrange();
    b.toCheck();
    b.fake.preflight.answer(planOf({ArrangeIssue::make(ArrangeIssueCode::namesShortened, {"a very long name"}),
                                    ArrangeIssue::make(ArrangeIssueCode::alreadyArranged)}));
    settleEvents();
    QCOMPARE(b.textOf("arrange-confirm-text"),
             "3 photos will be copied into 2 sheet folders inside \"Anna_selection_1\" in:\n/out\n\nYour original "
             "photos are not changed, and you can undo this afterwards.\n\n" +
                 message(ArrangeIssueCode::namesShortened) + "\n" + message(ArrangeIssueCode::alreadyArranged));
    QVERIFY(b.button("arrange-choose-path"));
    b.click("arrange-cancel-confirm");
    QVERIFY(b.result);
    QCOMPARE(*b.result, ArrangeFlowResult{});
    QCOMPARE(b.fake.execute.asked().size(), std::size_t(0));
  }

  // A run folder's name is one word: one longer than a line is cut in its middle, never at the
  // dialog's edge, and is there whole for the pointer's tooltip and a screen reader.
  void aLongRunFolderNameIsCutInTheMiddle_data() {
    QTest::addColumn<QString>("runFolder");
    QTest::addColumn<bool>("cut");
    QTest::newRow("fits") << "Anna_selection_1" << false;
    QTest::newRow("longer than a line")
        << "Anna_und_Bernd_Hochzeit_im_Schlossgarten_Ludwigsburg_Sommer_2026_Auswahl_der_Kundin_1" << true;
    QTest::newRow("umlauts and no break")
        << QString("Ämter-Überblick-Öffentlichkeitsarbeit-Müller-Schön-Grüße-Straße-Fußgängerzone-Äußerung-42") << true;
  }

  void aLongRunFolderNameIsCutInTheMiddle() {
    QFETCH(QString, runFolder);
    QFETCH(bool, cut);
    Bench b;
    b.arrange();
    b.toCheck();
    ArrangePlan plan = planOf();
    plan.runFolder = runFolder.toStdString();
    b.fake.preflight.answer(plan);
    settleEvents();
    auto* body = b.window.findChild<QLabel*>("arrange-confirm-text");
    QVERIFY(body);
    const QString whole = "3 photos will be copied into 2 sheet folders inside \"" + runFolder +
                          "\" in:\n/out\n\nYour original photos are not changed, and you can undo this afterwards.";
    // Works both ways: a name that fits must leave the text untouched, and a name that is too long
    // must change it.
    QCOMPARE(body->text() == whole, !cut);
    // Every word of the text, the name among them, fits the label's width.
    const QFontMetrics metrics(body->font());
    // Splitting at white space keeps a hyphenated name together with its quotes as one word, so
    // the whole of it is measured even where a line could break at a hyphen.
    for (const QString& word : body->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
      QVERIFY2(metrics.horizontalAdvance(word) <= body->width(), qPrintable(word));
    }
    // The rest examines the ellipsis, which a name that fits does not have. Its dialog stays open
    // and is dismissed by the Bench.
    if (!cut) return;
    // Takes what stands between the first pair of quotes. With quotes at 50 and 80 it takes 80 -
    // 50 - 1 = 29 characters starting at 51.
    const qsizetype quote = body->text().indexOf('"');
    const QString shown = body->text().mid(quote + 1, body->text().indexOf('"', quote + 1) - quote - 1);
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    const QStringList ends = shown.split(QChar(0x2026));
    // What is left on either side of the ellipsis must be a real beginning and a real end of the
    // name. The next line is needed because an empty string would pass both tests.
    QVERIFY(runFolder.startsWith(ends.front()) && runFolder.endsWith(ends.back()));
    QVERIFY(!ends.front().isEmpty() && !ends.back().isEmpty());
    // The tooltip has the name alone, while the accessible name holds the whole uncut text, so a
    // screen reader does not read out the ellipsis.
    QCOMPARE(body->toolTip(), runFolder);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(body);
    QCOMPARE(reader->text(QAccessible::Name), whole);
    b.click("arrange-cancel-confirm");
  }

  // Each dialog shows its folder as the platform writes paths (on Windows with "\").
  void pathsInTheDialogsAreInThePlatformsForm_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("missing output") << "output-missing";
    QTest::newRow("output problem") << "output-problem";
    QTest::newRow("confirmation") << "arrange-confirm";
  }

  void pathsInTheDialogsAreInThePlatformsForm() {
    QFETCH(QString, dialog);
    const std::string folder = "C:/Users/anna/Pictures/Album Müller";
    Bench b;
    b.arrange();
    b.fake.outputFolder.answer(folder);
    settleEvents();
    // Answering false opens the missing-folder dialog. For the other two rows the folder exists
    // and the plan answered below decides which dialog appears.
    b.fake.isDirectory.answer(dialog != "output-missing");
    settleEvents();
    if (dialog == "output-problem") {
      b.fake.preflight.answer(planOf({ArrangeIssue::make(ArrangeIssueCode::insufficientSpace)}));
    } else if (dialog == "arrange-confirm") {
      b.fake.preflight.answer(planOf());
    }
    settleEvents();
    QVERIFY(b.dialog(dialog.toUtf8().constData()));
    // Relies on each dialog's label being named after the dialog with "-text" added.
    const QString text = b.textOf((dialog + "-text").toUtf8().constData());
    QVERIFY2(text.contains(shownPath(folder)), qPrintable(text));
    // Checked on Windows only, since elsewhere "/" is the separator itself. It covers the whole
    // text, not just the folder, so a path in mixed form fails too.
    if (kNativePathStyle == PathStyle::windows) QVERIFY2(!text.contains('/'), qPrintable(text));
    // Dismissing the dialog must end the flow in all three cases, which the check of result below
    // confirms.
    for (auto* open : b.window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    settleEvents();
    QVERIFY(b.result);
  }

  // At most three names are listed: with five changed, three are named and "2 more" is 5 - 3.
  // Damaged photos leave the first list, so of 1, 2 and 3 with 2 damaged, 1 and 3 come first and 2
  // follows in its own block. With all damaged the first list disappears.
  void changedOriginalsAreNamedAndTheDamagedOnesToldApart_data() {
    QTest::addColumn<int>("changed");     // of the six photos, the first ones changed size
    QTest::addColumn<QStringList>("damaged");  // of those, the ones that no longer read as an image
    QTest::addColumn<QString>("said");    // what follows the sentence of the warning
    QTest::newRow("one") << 1 << QStringList{} << "\n  day1/IMG_1.jpg";
    QTest::newRow("a few and how many more")
        << 5 << QStringList{} << "\n  day1/IMG_1.jpg, day1/IMG_2.jpg, day1/IMG_3.jpg and 2 more";
    QTest::newRow("one of them damaged")
        << 3 << QStringList{"day1/IMG_2.jpg"}
        << "\n  day1/IMG_1.jpg, day1/IMG_3.jpg" + kDamaged + "day1/IMG_2.jpg" + kReplace;
    QTest::newRow("all of them damaged")
        << 2 << QStringList{"day1/IMG_1.jpg", "day1/IMG_2.jpg"}
        << kDamaged + "day1/IMG_1.jpg, day1/IMG_2.jpg" + kReplace;
  }

  // Only the changed originals are looked at again; the question names them, and the damaged
  // ones apart, so the photographer can cancel. What is copied stays as planned.
  void changedOriginalsAreNamedAndTheDamagedOnesToldApart() {
    QFETCH(int, changed);
    QFETCH(QStringList, damaged);
    QFETCH(QString, said);
    // The detail "sizes" must not show up in the question; the names of the photos take its place.
    ArrangePlan plan = planOf({ArrangeIssue::make(ArrangeIssueCode::sourceChanged, {"sizes"}),
                               ArrangeIssue::make(ArrangeIssueCode::alreadyArranged)});
    plan.sheets[0].photos.resize(3);
    plan.sheets[1].photos.resize(3);
    std::vector<std::string> changedPaths;
    std::set<std::string> damagedPaths;
    for (int i = 0; i < 6; ++i) {
      // Spreads six photos over two sheets of three: i = 4 gives sheet 4 / 3 = 1 and photo 4 % 3 =
      // 1, named day1/IMG_5.jpg. The changed ones are the first in plan order, and changedPaths
      // keeps that order for the comparison below.
      PlannedPhoto& photo = plan.sheets[i / 3].photos[i % 3];
      photo.source = "day1/IMG_" + std::to_string(i + 1) + ".jpg";
      photo.sourcePath = "/photos/" + photo.source;
      if (i >= changed) continue;
      photo.status = OriginalStatus::changed;
      changedPaths.push_back(photo.sourcePath);
      // The two names must not be mixed up: source is the relative name shown in the dialog, while
      // sourcePath is what the service is asked about and answers with.
      if (damaged.contains(QString::fromStdString(photo.source))) damagedPaths.insert(photo.sourcePath);
    }
    Bench b;
    b.arrange();
    b.toCheck();
    b.fake.preflight.answer(plan);
    settleEvents();
    QCOMPARE(b.fake.damagedOriginals.asked().size(), std::size_t(1));
    QCOMPARE(std::get<0>(b.fake.damagedOriginals.asked().at(0)), changedPaths);
    QVERIFY(!b.dialog("arrange-confirm"));  // asked only once the look is done
    b.fake.damagedOriginals.answer(damagedPaths);
    settleEvents();
    QCOMPARE(b.textOf("arrange-confirm-text"),
             "6 photos will be copied into 2 sheet folders inside \"Anna_selection_1\" in:\n/out\n\nYour original "
             "photos are not changed, and you can undo this afterwards.\n\n" +
                 message(ArrangeIssueCode::sourceChanged) + said + "\n" + message(ArrangeIssueCode::alreadyArranged));
    b.click("arrange-go");
    QCOMPARE(b.fake.execute.asked().size(), std::size_t(1));
    // The plan is the fourth argument of execute. Both sheets are still in it, and the run ends
    // well with damaged photos among those planned.
    QCOMPARE(std::get<3>(b.fake.execute.asked().at(0)).sheets.size(), std::size_t(2));
    b.fake.execute.answer(committed(6));
    settleEvents();
    QVERIFY(b.result && b.result->ok);
  }

  // The customer selected four, the photographer set one aside: three are copied.
  void theCountsAreOfThePhotosCopied() {
    // Four were selected but the sheets hold 2 + 1 = 3, so both the confirmation and the progress
    // total must come from the planned photos and not from selected.
    Bench b;
    b.arrange();
    b.toCheck();
    ArrangePlan plan = planOf();
    plan.selected = 4;
    b.fake.preflight.answer(plan);
    settleEvents();
    QVERIFY(b.textOf("arrange-confirm-text").startsWith("3 photos will be copied into 2 sheet folders"));
    b.click("arrange-go");
    QCOMPARE(b.textOf("arrange-progress-text"), QString("Copied 0 of 3 photos"));
    b.fake.execute.answer(committed(3));
    settleEvents();
    QVERIFY(b.result);
  }

  // Cancelling the folder dialog here is no refusal of the whole arrangement: the flow checks
  // "/out" a second time and returns to the confirmation.
  void choosePathChecksAndConfirmsAgain_data() {
    QTest::addColumn<QString>("picked");  // empty: the folder dialog was cancelled
    QTest::addColumn<QString>("checked");
    QTest::newRow("cancelled: the same folder again") << "" << "/out";
    QTest::newRow("picked: the new folder") << "/other" << "/other";
  }
  void choosePathChecksAndConfirmsAgain() {
    QFETCH(QString, picked);
    QFETCH(QString, checked);
    Bench b;
    b.arrange();
    b.toConfirmation();
    b.click("arrange-choose-path");
    // The confirmation has to be gone before the folder dialog is answered, so the one found at
    // the end is a new one, built from the second plan.
    QVERIFY(!b.dialog("arrange-confirm"));
    b.fake.pickOutputFolder.answer(picked.isEmpty() ? std::nullopt : std::optional(picked.toStdString()));
    settleEvents();
    // Only a newly picked folder is saved. After a cancel the flow goes straight on to the check,
    // with no save to answer.
    if (!picked.isEmpty()) {
      b.fake.saveOutputFolder.answer();
      settleEvents();
    }
    QCOMPARE(b.fake.preflight.asked().size(), std::size_t(2));
    QCOMPARE(b.preflightFolder(1), checked.toStdString());
    b.fake.preflight.answer(planOf());
    settleEvents();
    QVERIFY(b.dialog("arrange-confirm"));
    QVERIFY(!b.result);
  }

  // The exception's own text, "unreadable", does not reach the user. The flow ends normally with a
  // fixed sentence, so result is set.
  void aFailedCheckEndsWithItsText() {
    Bench b;
    b.arrange();
    b.toCheck();
    b.fake.preflight.fail(std::make_exception_ptr(std::runtime_error("unreadable")));
    settleEvents();
    QVERIFY(b.result);
    QCOMPARE(*b.result, (ArrangeFlowResult{false, QString("Arranging couldn't be checked. Nothing was changed."), {}}));
  }

  void theRunShowsProgressAndEndsWithItsResult() {
    Bench b;
    const DraftPages pages = std::vector<std::vector<std::string>>{{"p1", "p2"}, {"p3"}};
    b.arrange(pages);
    b.toConfirmation();
    b.click("arrange-go");
    QVERIFY(b.dialog("arrange-progress"));
    QCOMPARE(b.fake.execute.asked().size(), std::size_t(1));
    // The fifth argument is the folder and the sixth the draft pages, which have to arrive as they
    // were given to the flow.
    QCOMPARE(std::get<4>(b.fake.execute.asked().at(0)), std::string("/out"));
    QCOMPARE(std::get<5>(b.fake.execute.asked().at(0)), pages);
    QCOMPARE(b.textOf("arrange-progress-text"), QString("Copied 0 of 3 photos"));
    b.fake.execute.progress(1, 3);
    settleEvents();
    QCOMPARE(b.textOf("arrange-progress-text"), QString("Copied 1 of 3 photos"));
    // When the count reaches the total the line changes from counting to checking, because the run
    // is not over until execute answers.
    b.fake.execute.progress(3, 3);
    settleEvents();
    QCOMPARE(b.textOf("arrange-progress-text"), QString("Checking the copies…"));
    // Neither Esc nor the backdrop closes it.
    QTest::keyClick(b.window.findChild<kit::BlurredDialog*>(), Qt::Key_Escape);
    QTest::mouseClick(b.window.findChild<kit::BlurredDialog*>(), Qt::LeftButton, {}, QPoint(3, 3));
    settleEvents();
    QVERIFY(b.dialog("arrange-progress"));
    b.fake.execute.answer(committed(3));
    settleEvents();
    QVERIFY(!b.dialog("arrange-progress"));
    QVERIFY(b.result);
    QCOMPARE(*b.result, (ArrangeFlowResult{true, QString("Done. 3 photos were copied into 2 sheet folders."),
                                           std::string("/out/Anna_selection_1")}));
  }

  // Cancel only asks the run to stop. The dialog stays up with its button disabled until execute
  // answers, and it is that answer, not the click, that decides the result.
  void cancelStopsTheRun() {
    Bench b;
    b.arrange();
    b.toConfirmation();
    b.click("arrange-go");
    b.fake.execute.progress(1, 3);
    settleEvents();
    b.click("arrange-cancel");
    QCOMPARE(b.textOf("arrange-progress-text"), QString("Stopping… nothing will be changed."));
    QVERIFY(!b.button("arrange-cancel")->isEnabled());
    // The flag belongs to the call still open, and it is how the job learns of the cancel.
    QVERIFY(*b.fake.execute.oldest()->cancelled);
    // Later progress keeps the stopping line.
    b.fake.execute.progress(2, 3);
    settleEvents();
    QCOMPARE(b.textOf("arrange-progress-text"), QString("Stopping… nothing will be changed."));
    b.fake.execute.answer(failedWith(ArrangeFailure::cancelled));
    settleEvents();
    QVERIFY(b.result);
    QCOMPARE(*b.result, (ArrangeFlowResult{false, QString("Cancelled. Nothing was changed."), {}}));
  }

  // Each failure has its own sentence. The last row is the case where the run could not clean up:
  // the text then names the staging folder, made from the id "arr_7", and the place it stays in.
  void runOutcomes_data() {
    QTest::addColumn<int>("failure");  // -1: execute raised
    QTest::addColumn<bool>("left");    // the run could not remove its unfinished copy
    QTest::addColumn<QString>("expected");
    QTest::newRow("raised") << -1 << false << "Arranging couldn't be completed. Nothing was changed.";
    QTest::newRow("plan changed") << int(ArrangeFailure::planChanged) << false
                                  << "Something changed since the preview was made. Check the plan again. Nothing was "
                                     "changed.";
    QTest::newRow("storage") << int(ArrangeFailure::storage) << false
                             << "The photos could not be copied (the drive may be full or not writable). Nothing was "
                                "changed.";
    QTest::newRow("verification") << int(ArrangeFailure::verification) << false
                                  << "The copies did not check out. Nothing was changed.";
    // The drive turned read-only: the copy made so far stays, so "Nothing was changed." would not be true.
    QTest::newRow("storage, the unfinished copy stays")
        << int(ArrangeFailure::storage) << true
        << "The photos could not be copied (the drive may be full or not writable). Your original photos were not "
           "changed, but the unfinished copy could not be removed: the hidden folder \".tervane_staging_arr_7\" "
           "stays in " + shownPath(QStringLiteral("/out")) +
               ". Sorvia removes it at its next start once that drive can be written to again.";
  }
  void runOutcomes() {
    QFETCH(int, failure);
    QFETCH(bool, left);
    QFETCH(QString, expected);
    Bench b;
    b.arrange();
    b.toConfirmation();
    b.click("arrange-go");
    ArrangeResult ended = failedWith(ArrangeFailure(failure));
    // The longer text needs both the interrupted outcome and the id, while the failure stays
    // storage and supplies the first sentence.
    if (left) {
      ended.outcome = ArrangeOutcome::interrupted;
      ended.arrangementId = "arr_7";
    }
    // For -1 the call fails with an exception and the prepared result goes unused, as -1 only
    // marks the row and is no failure code.
    if (failure < 0) b.fake.execute.fail(std::make_exception_ptr(std::runtime_error("io")));
    else b.fake.execute.answer(ended);
    settleEvents();
    QVERIFY(!b.dialog("arrange-progress"));
    QVERIFY(b.result);
    QCOMPARE(*b.result, (ArrangeFlowResult{false, expected, {}}));
    // An exception in the run must end as a message, not leave the flow.
    QVERIFY(!b.raised);
  }

  // Checking and confirming still work while another job holds the project; only the start of the
  // run is refused. The refusal names the job that is in the way, and execute is never called.
  void aProjectBusyWithAnotherJobStartsNothing() {
    Bench b;
    auto blocking = b.fake.undo.member();
    blocking(project(), "arr_0");  // the project's undo job runs
    b.arrange();
    b.toConfirmation();
    b.click("arrange-go");
    QVERIFY(!b.dialog("arrange-progress"));
    QCOMPARE(b.fake.execute.asked().size(), std::size_t(0));
    QVERIFY(b.result);
    QVERIFY(!b.result->ok);
    QCOMPARE(b.result->message.value_or(QString()), QString("An arrangement of this project is being undone. Nothing was changed. Try "
                                        "again when it has finished."));
    // Lets the blocking job finish before the Bench is destroyed.
    b.fake.undo.answer(undoOf(UndoOutcome::undone));
  }

  void aScreenGoneEndsWithoutMessage_data() {
    QTest::addColumn<QString>("at");
    QTest::newRow("at the saved folder") << "saved";
    QTest::newRow("at the check") << "check";
    QTest::newRow("at the confirmation") << "confirm";
    QTest::newRow("during the run") << "run";
  }
  void aScreenGoneEndsWithoutMessage() {
    QFETCH(QString, at);
    Bench b;
    b.arrange();
    if (at != "saved") {
      b.toCheck();
    }
    if (at == "confirm" || at == "run") {
      b.fake.preflight.answer(planOf());
      settleEvents();
    }
    if (at == "run") b.click("arrange-go");
    // The window stays, so a dialog that the flow opened in it has to be closed by the flow and
    // does not vanish with the screen.
    delete b.screen;
    settleEvents();
    // The answers arrive after the screen is gone, so the flow resumes without it and must not
    // open the next dialog. At the confirmation nothing is left to answer: deleting the screen has
    // to end that dialog by itself.
    if (at == "saved") b.fake.outputFolder.answer(std::string("/out"));
    if (at == "check") b.fake.preflight.answer(planOf());
    // The copying succeeds here, yet the flow still ends with the default result, because no
    // screen is left to show the outcome.
    if (at == "run") b.fake.execute.answer(committed(3));
    settleEvents();
    QVERIFY(b.result);
    QCOMPARE(*b.result, ArrangeFlowResult{});
    QVERIFY(!b.window.findChild<kit::BlurredDialog*>());
  }

  // Up to four details are listed in full. From the fifth on a single ellipsis line follows,
  // without a count.
  void describeIssue_data() {
    QTest::addColumn<int>("details");
    QTest::addColumn<QString>("expected");
    const QString m = message(ArrangeIssueCode::missingOriginals);
    QTest::newRow("no details") << 0 << m;
    QTest::newRow("one") << 1 << m + "\n  d1";
    QTest::newRow("four") << 4 << m + "\n  d1\n  d2\n  d3\n  d4";
    QTest::newRow("five: four and a mark") << 5 << m + "\n  d1\n  d2\n  d3\n  d4\n  …";
  }
  void describeIssue() {
    QFETCH(int, details);
    QFETCH(QString, expected);
    std::vector<std::string> texts;
    for (int i = 1; i <= details; ++i) texts.push_back("d" + std::to_string(i));
    // The ui:: is required: inside this class the plain name finds the test slot, which hides the
    // function under test.
    QCOMPARE(ui::describeIssue(ArrangeIssue::make(ArrangeIssueCode::missingOriginals, texts)), expected);
  }

  // Up to six changes are listed, then a line with the number left over: eight conflicts give f0
  // to f5 and 8 - 6 = 2 more. A refusal of -1 stands for an undo that failed without giving a
  // reason.
  void describeUndoProblem_data() {
    QTest::addColumn<int>("refusal");  // -1: failed without refusal
    QTest::addColumn<int>("conflicts");
    QTest::addColumn<QString>("expected");
    const QString head = "The arranged folder has been changed since it was made, so it can't be undone automatically "
                         "(your work in it is never touched):\n";
    const QString six = "• f0 was removed\n• f1 was removed\n• f2 was changed\n• f3 was added\n• f4 was added\n"
                        "• f5 was replaced by a shortcut";
    QTest::newRow("folder missing") << int(UndoRefusal::folderMissing) << 0 << "The arranged folder can't be found.";
    QTest::newRow("already undone") << int(UndoRefusal::alreadyUndone) << 0 << "This arrangement was already undone.";
    QTest::newRow("failed") << -1 << 0 << "The arrangement could not be undone. Nothing was changed.";
    QTest::newRow("one change") << int(UndoRefusal::externalChanges) << 1 << head + "• f0 was removed";
    QTest::newRow("unreadable") << int(UndoRefusal::externalChanges) << -6 << head + "• f6 was can't be read";
    QTest::newRow("six changes") << int(UndoRefusal::externalChanges) << 6 << head + six;
    QTest::newRow("seven: six and one more") << int(UndoRefusal::externalChanges) << 7
                                             << head + six + "\n• …and 1 more";
    QTest::newRow("eight: six and the rest") << int(UndoRefusal::externalChanges) << 8
                                             << head + six + "\n• …and 2 more";
  }
  void describeUndoProblem() {
    QFETCH(int, refusal);
    QFETCH(int, conflicts);
    QFETCH(QString, expected);
    // The order matters, because a row's count takes the kinds from the front: six cover both
    // removals, the change, both additions and the link. The array has eight entries, so a count
    // above 8 or below -7 would read past its end.
    const UndoConflictKind kinds[] = {UndoConflictKind::missingFile, UndoConflictKind::missingFolder,
                                      UndoConflictKind::modifiedFile, UndoConflictKind::extraFile,
                                      UndoConflictKind::extraFolder, UndoConflictKind::link,
                                      UndoConflictKind::unreadable, UndoConflictKind::unreadable};
    std::vector<UndoConflict> list;
    for (int i = 0; i < conflicts; ++i) list.push_back({kinds[i], "f" + std::to_string(i)});
    // A negative count is one conflict of the kind at that index.
    if (conflicts < 0) list.push_back({kinds[-conflicts], "f" + std::to_string(-conflicts)});
    const UndoResult result = refusal < 0 ? undoOf(UndoOutcome::failed)
                                          : undoOf(UndoOutcome::refused, UndoRefusal(refusal), list);
    QCOMPARE(ui::describeUndoProblem(result), expected);
  }

  void undoFlow_data() {
    QTest::addColumn<QString>("answer");  // to "Undo this arrangement?"
    QTest::addColumn<int>("outcome");     // of the undo job; -1: it raised
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");  // empty: none
    QTest::newRow("undone") << "undo-go" << int(UndoOutcome::undone) << true
                            << "Undone. The arranged folder was moved aside and is kept for 7 days.";
    // The outcome is unused here, since keeping the arrangement never starts the undo job.
    QTest::newRow("kept") << "undo-keep" << 0 << false << "";
    QTest::newRow("refused by the undo") << "undo-go" << int(UndoOutcome::refused) << false
                                         << "A folder for this arrangement already exists among the undone ones. "
                                            "Nothing was changed.";
    QTest::newRow("undo raised") << "undo-go" << -1 << false << "Undo couldn't be done. Nothing was changed.";
  }
  void undoFlow() {
    QFETCH(QString, answer);
    QFETCH(int, outcome);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    Bench b;
    b.undo();
    QCOMPARE(std::get<1>(b.fake.checkUndo.asked().at(0)), std::string("arr_1"));
    // The check only has to say that an undo is available. The question is asked next, and the
    // undo job starts after "undo-go".
    b.fake.checkUndo.answer(undoOf(UndoOutcome::available));
    settleEvents();
    QVERIFY(b.dialog("undo-confirm"));
    QCOMPARE(b.textOf("undo-confirm-text"),
             QString("The arranged folder will be moved aside into a hidden \".tervane_undone\" folder next to it and "
                     "kept for 7 days. Nothing is deleted, and your original photos are not changed."));
    b.click(answer.toUtf8().constData());
    if (answer == "undo-go") {
      QCOMPARE(b.fake.undo.asked().size(), std::size_t(1));
      if (outcome < 0) b.fake.undo.fail(std::make_exception_ptr(std::runtime_error("io")));
      else b.fake.undo.answer(undoOf(UndoOutcome(outcome), UndoRefusal::targetExists));
      settleEvents();
    } else {
      QCOMPARE(b.fake.undo.asked().size(), std::size_t(0));
    }
    QVERIFY(b.result);
    QCOMPARE(b.result->ok, ok);
    QCOMPARE(b.result->message.value_or(QString()), expected);
  }

  // The dialog has already told the user why, so the flow ends with a default result and the
  // calling screen gets no second message. No undo is started.
  void aRefusedCheckExplainsAndChangesNothing() {
    Bench b;
    b.undo();
    std::vector<UndoConflict> conflicts{{UndoConflictKind::modifiedFile, "Sheet_01/01.jpg"}};
    b.fake.checkUndo.answer(undoOf(UndoOutcome::refused, UndoRefusal::externalChanges, conflicts));
    settleEvents();
    QVERIFY(b.dialog("undo-unavailable"));
    QVERIFY(b.textOf("undo-unavailable-text").endsWith("\n• Sheet_01/01.jpg was changed"));
    b.click("undo-unavailable-ok");
    QVERIFY(b.result);
    QCOMPARE(*b.result, ArrangeFlowResult{});
    QCOMPARE(b.fake.undo.asked().size(), std::size_t(0));
  }

  // A failing check before the undo leaves the flow as an exception, unlike a failing undo job and
  // unlike the check of the arrange flow, which both end with a text. The caller has to handle it.
  void aFailedCheckIsRaised() {
    Bench b;
    b.undo();
    b.fake.checkUndo.fail(std::make_exception_ptr(std::runtime_error("unreadable")));
    settleEvents();
    QVERIFY(b.raised);
    QVERIFY(!b.result);
  }
};

// Supplies main() with the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ArrangeFlowsTest)
#include "arrange_flows_test.moc"
