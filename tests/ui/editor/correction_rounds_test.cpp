// The correction round flows over a loaded editor, its rounds in a real round store in a
// temporary folder, the other services faked, the dialogs answered by key: sending with its
// note, publishing and the three result texts, the failures that record nothing, the editor
// going away mid-flow, taking a round back, the rounds dialog, and the banner's wiring.

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <fstream>

// Before the editor's fixtures, whose namespace ui::test would otherwise shadow sorvia::test there.
#include "tests/ui/workspace/workspace_test_support.h"

#include "core/util/files.h"
#include "tests/ui/accessibility_walk.h"
#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "tests/ui/window_pointer.h"
#include "ui/editor/correction_rounds.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/testing.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
using kit::settleEvents;
namespace fs = std::filesystem;

Q_DECLARE_METATYPE(RoundDelivery)

namespace {

// How a service operation is wired for one row. Absent leaves its slot in the services unset;
// succeeds and fails both wire the same fake, and differ only in whether the test later calls
// answer() or fail(). The data rows carry it as an int and cast it back.
enum class Member { absent, succeeds, fails };

// A window with the editor's screen, the editor loaded over four photos on two pages.
struct World {
  // Members are destroyed in reverse order, so the folder stands first and outlives the rest. The
  // job registry must also come before the fakes, which are built over it.
  QTemporaryDir dir;
  kit::JobRegistry jobs;
  ui::testing::FakeWorkspaceServices fakes{jobs, fs::path(dir.path().toStdString())};
  // Kept apart from the other fakes because a test may want the operation missing altogether;
  // open() wires these two only when asked to.
  ui::testing::FakeOp<void, Project, std::int64_t, std::string> publish;
  ui::testing::FakeOp<void, Project, std::int64_t> withdraw;
  // The banner's test spells this moment out as "2026-06-09 10:13", so changing it changes that
  // expected text.
  kit::FakeClock clock{QDateTime(QDate(2026, 6, 9), QTime(10, 13, 20), Qt::UTC)};
  Project project;
  ImportedSelection selection = makeSelection(4);
  QWidget window;
  // Guarded, because some tests delete the screen to play the editor closing. The pointer then
  // reads null and nothing touches the dead widget.
  QPointer<QWidget> screen = new QWidget(&window);
  // Owned by the screen, not by this struct: deleting the screen deletes the controller and clears
  // this pointer.
  QPointer<FinishEditorController> editor;
  // The running flow is held here so that a test can ask isReady() to see whether it has run to
  // its end.
  QCoro::Task<> flow;

  World() {
    project.projectId = "proj";
    project.projectName = "Anna & Ben";
    window.resize(900, 700);
    screen->resize(900, 700);
    window.show();
    // The three default answers let the editor load without a test having to answer each request
    // itself.
    fakes.readIssuedPackage.answerAlways(makeIssued(1, 3));
    fakes.outputFolder.answerAlways(std::nullopt);
    fakes.arrangeOpenFolder.answerAlways(std::nullopt);
    // Saved before open() is called, so the editor starts from this draft: page 1 holds photos 1
    // and 2, page 2 holds 3 and 4.
    FinishDraftStore(folder(), [] { return Timestamp{}; }).save(selection, *makeDraft(selection, {{1, 2}, {3, 4}}));
  }
  // Dialogs are dismissed and pending operations failed first, so that a flow still waiting on one
  // of them gets its end while the members it uses are alive. Only then does the screen go.
  ~World() {
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    ui::testing::failWhatIsOpen(publish, withdraw);
    // Does nothing when the test has already deleted the screen, as the guarded pointer is null by
    // then.
    delete screen;
    settleEvents();
  }

  // The last part must equal the project id set in the constructor.
  fs::path folder() const { return fs::path(dir.path().toStdString()) / "proj"; }
  // Asks the services for a store on each call, so the checks go through a store of their own and
  // not through the one the flow under test used.
  ReviewRoundStore store() { return fakes.arrange().reviewStore(project); }
  std::vector<ReviewRoundRecord> rounds() { return store().list(); }
  // A round recorded before the editor opens.
  ReviewRoundRecord recordRound(std::int64_t number, std::optional<std::string> note = std::nullopt) {
    // The file is made from a draft of one page with photos 1 and 2. The times lie a day apart per
    // number: round 1 gets 1'781'086'400 seconds, one day after the fake clock's moment, and the
    // id "rnd_1".
    auto args = roundFileArgs(selection, *makeDraft(selection, {{1, 2}}), note.value_or(""),
                              Timestamp{std::chrono::seconds{1'781'000'000 + number * 86'400}}, number,
                              "rnd_" + std::to_string(number));
    return store().send(ReviewRoundFile::create(std::move(args)), project.projectName);
  }

  // The editor's controller lives in its screen, as on the page.
  void open(Member publishes = Member::absent, Member withdraws = Member::absent) {
    // Works on its own copy of the services, so the two slots are changed for this editor only.
    ArrangeServices services = fakes.arrange();
    if (publishes != Member::absent) services.publishReview = publish.member();
    if (withdraws != Member::absent) services.withdrawReview = withdraw.member();
    editor = new FinishEditorController(project, selection, services, clock, screen);
    editor->start();
    // Lets the load finish; the tests read the state straight after open().
    settleEvents();
  }
  FinishEditorState& state() { return editor->state(); }

  template <class W = QWidget>
  W* find(const char* key) const {
    // The key is the widget's object name, looked up at any depth. A null key matches every name,
    // which clickBackdrop() uses to find a dialog by its type alone.
    return window.findChild<W*>(key);
  }
  QString textOf(const char* key) const {
    auto* label = find<QLabel>(key);
    // A missing label gives an empty text, so the comparison in the test fails with a readable
    // message instead of a crash.
    return label ? label->text() : QString();
  }
  void click(const char* key) {
    auto* target = find<QPushButton>(key);
    // A failed check here marks the test as failed but returns from this helper only; the test
    // function runs on.
    QVERIFY2(target, key);
    QVERIFY2(target->isVisible() && target->isEnabled(), key);
    // Qualified because the member of the same name hides the free function.
    ui::test::click(target);
    settleEvents();
  }
  void clickBackdrop() {
    auto* dialog = find<kit::BlurredDialog>(nullptr);
    QVERIFY(dialog);
    // The dialog widget is clicked close to its top left corner, away from the controls in its
    // middle, which counts as a click outside.
    ui::test::click(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    settleEvents();
  }
  // Runs the flow up to the press of the send button. What follows depends on the wiring: without
  // a publish operation the result dialog is open on return, with one the flow is still waiting
  // for its answer.
  void send(const QString& note = {}) {
    flow = sendCorrection(screen, *editor);
    settleEvents();
    QVERIFY(find("send-correction-dialog"));
    // Set through the field itself, so the note passes the same length limit as typed text.
    find<QPlainTextEdit>("send-correction-note")->setPlainText(note);
    click("send-correction-go");
  }
  // Looks for dialogs that exist, hidden or not, so a closed dialog counts as gone only once it
  // has been deleted.
  bool dialogOpen() const { return !window.findChildren<kit::BlurredDialog*>().isEmpty(); }
};

}  // namespace

class CorrectionRoundsTest : public QObject {
  Q_OBJECT

 private slots:
  // Without animations the dialogs come and go within settleEvents(), and no test has to wait for
  // a duration.
  void initTestCase() { kit::setAnimationScale(0); }

  void sendingRecordsPublishesAndTells_data() {
    QTest::addColumn<int>("publishes");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("recorded");  // empty: no note
    QTest::addColumn<QString>("textStart");
    QTest::newRow("without publishing") << int(Member::absent) << "please check pages 3 to 5"
                                        << "please check pages 3 to 5" << "Send this file to your customer:";
    QTest::newRow("published") << int(Member::succeeds) << "" << "" << QString::fromUtf8("Sent to your customer’s");
    QTest::newRow("publishing fails") << int(Member::fails) << "" << "" << "Sorvia couldn't reach the server";
    // A note with nothing but spaces and line breaks must be recorded as no note, just like an
    // empty one.
    QTest::newRow("a note of blanks") << int(Member::absent) << "  \n  " << "" << "Send this file to your customer:";
  }
  void sendingRecordsPublishesAndTells() {
    QFETCH(int, publishes);
    QFETCH(QString, note);
    QFETCH(QString, recorded);
    QFETCH(QString, textStart);
    World w;
    w.open(static_cast<Member>(publishes));
    // An old error is planted so that the check after sending proves that a new send clears it.
    w.editor->update([](FinishEditorState& state) { state.error = "The change couldn't be saved."; });
    w.send(note);
    QCOMPARE(w.state().error, std::nullopt);

    const std::vector<ReviewRoundRecord> rounds = w.rounds();
    QCOMPARE(rounds.size(), std::size_t{1});
    const ReviewRoundRecord& round = rounds.front();
    QCOMPARE(round.status, ReviewRoundStatus::open);
    QCOMPARE(round.round, std::int64_t{1});
    QCOMPARE(round.basedOnSubmissionId, std::optional<std::string>("sub_1"));
    // An empty column stands for a missing note, not for an empty string in the record.
    QCOMPARE(round.note, recorded.isEmpty() ? std::nullopt : std::optional(recorded.toStdString()));
    // The project name "Anna & Ben" becomes "Anna_Ben": the blanks and the ampersand between the
    // words shrink to one underscore. The round number closes the name.
    QCOMPARE(round.fileName, std::string("Anna_Ben_correction_1.qver"));
    // Locked from the moment the round is recorded, publishing or not.
    QVERIFY(w.state().busy());
    QCOMPARE(w.state().openRound, std::optional(round));
    // With nothing to publish the result dialog is up already; otherwise it must not show before
    // the server has answered.
    QCOMPARE(w.find("round-made-dialog") == nullptr, publishes != int(Member::absent));

    if (publishes != int(Member::absent)) {
      QCOMPARE(w.publish.asked().size(), std::size_t{1});
      const auto& [project, number, bytes] = w.publish.asked().front();
      QCOMPARE(project.projectId, std::string("proj"));
      QCOMPARE(number, std::int64_t{1});
      // What is published must be byte for byte the file in the rounds folder, so that both ways
      // of delivery give the customer the same round.
      QCOMPARE(bytes, readFileBytes(w.store().directory() / round.fileName));
      // Either outcome leads to the same dialog, since the round is recorded already; only its
      // text differs.
      if (publishes == int(Member::succeeds)) w.publish.answer();
      else w.publish.fail(std::make_exception_ptr(std::runtime_error("offline")));
      settleEvents();
    }
    QVERIFY(w.find("round-made-dialog"));
    const QString text = w.textOf("round-made-text");
    QVERIFY2(text.startsWith(textStart), qPrintable(text));
    QVERIFY(text.contains("Anna_Ben_correction_1.qver"));

    // "Show the file" opens the rounds folder and leaves the dialog open; "OK" closes it.
    w.click("round-made-show");
    QCOMPARE(w.fakes.arrangeOpenFolder.asked().size(), std::size_t{1});
    QCOMPARE(std::get<0>(w.fakes.arrangeOpenFolder.asked().front()), pathToUtf8(w.store().directory()));
    QVERIFY(w.find("round-made-dialog"));
    w.click("round-made-ok");
    QVERIFY(!w.dialogOpen());
    QVERIFY(w.flow.isReady());
  }

  void theRoundIsMadeFromTheNewestDraft() {
    World w;
    w.open();
    // No events are settled between this edit and the send, so the round has to pick up an edit
    // made just before it.
    w.editor->update([](FinishEditorState& state) { state.movePage(0, 1); });
    w.send();
    const ReviewRoundRecord round = w.rounds().at(0);
    // The expected file is built again with the time and id from the record, so the bytes can
    // differ only if the arrangement or the note does.
    const auto args = roundFileArgs(w.selection, *w.state().draft(), "", round.createdAt, 1, round.roundId);
    QCOMPARE(readFileBytes(w.store().directory() / round.fileName), ReviewRoundFile::create(args).toFileBytes());
    QCOMPARE(args.pages.front().photoIds, ids({3, 4}));
    // The draft it was made from is the saved one.
    const DraftLoad saved = FinishDraftStore(w.folder(), [] { return Timestamp{}; }).load(w.selection);
    QCOMPARE(pagesOf(*saved.draft), (PageList{{3, 4}, {1, 2}}));
  }

  void nothingIsRecordedWithoutAYes_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("Cancel") << "send-correction-cancel";
    // Two of the answers are not button keys: "backdrop" and "close" are told apart in the test
    // body, any other word is clicked as a key.
    QTest::newRow("a click outside") << "backdrop";
    QTest::newRow("the editor closes") << "close";
  }
  void nothingIsRecordedWithoutAYes() {
    QFETCH(QString, answer);
    World w;
    w.open();
    w.flow = sendCorrection(w.screen, *w.editor);
    settleEvents();
    QVERIFY(w.find("send-correction-dialog"));
    VERIFY_EVERY_CONTROL_NAMED(w.find("send-correction-dialog"));
    // A note is typed first, to show that text in the field alone records nothing.
    w.find<QPlainTextEdit>("send-correction-note")->setPlainText("pages 3 to 5");
    if (answer == "backdrop") w.clickBackdrop();
    else if (answer == "close") delete w.screen;
    else w.click(qPrintable(answer));
    settleEvents();
    QVERIFY(w.flow.isReady());
    QVERIFY(w.rounds().empty());
    // Not even the folder may be left behind: it is made with the first round, not when the dialog
    // opens.
    QVERIFY(!fs::exists(w.store().directory()));
    QVERIFY(!w.dialogOpen());
    // In the "close" row the controller went with the screen, so there is no state left to read.
    if (w.editor) QVERIFY(!w.state().busy());
  }

  void closedWhileTheDraftSavesRecordsNothing() {
    World w;
    w.open();
    w.flow = sendCorrection(w.screen, *w.editor);
    settleEvents();
    {
      // The last edit's save is held on the pool while the note is sent and the editor closes.
      ui::testing::PoolHold hold;
      // Moves page 1 behind page 2, which gives the draft something to save while the pool is
      // held.
      w.editor->update([](FinishEditorState& state) { state.movePage(0, 1); });
      // World::click() would settle events afterwards. Here only the posted events are delivered,
      // so that the screen can be deleted while the save is still waiting.
      ui::test::click(w.find<QPushButton>("send-correction-go"));
      QCoreApplication::sendPostedEvents();
      delete w.screen;
      QCoreApplication::sendPostedEvents();
    }
    // The hold has ended with its block, so the save now completes and the flow resumes to find
    // its editor gone.
    settleEvents();
    QVERIFY(w.flow.isReady());
    QVERIFY(w.rounds().empty());
  }

  void theNoteStopsAt200_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("kept");
    QTest::newRow("short") << "pages 3 to 5" << 12;
    QTest::newRow("too long") << QString(250, 'a') << 200;
    // The emoji takes two UTF-16 units, numbers 200 and 201 of the text. A cut at 200 would keep
    // half of it, so the whole character is dropped and 199 units stay.
    QTest::newRow("a pair at the cut") << QString(199, 'a') + QString::fromUtf8("😀b") << 199;
  }
  void theNoteStopsAt200() {
    QFETCH(QString, typed);
    QFETCH(int, kept);
    World w;
    w.open();
    w.flow = sendCorrection(w.screen, *w.editor);
    settleEvents();
    auto* field = w.find<QPlainTextEdit>("send-correction-note");
    field->setPlainText(typed);
    QCOMPARE(field->toPlainText(), typed.left(kept));
    // The counter shows what was kept, not what was typed: 250 letters read "200/200".
    QCOMPARE(w.textOf("send-correction-count"), QString("%1/200").arg(kept));
  }

  void aRoundThatCannotBeMadeShowsTheError_data() {
    QTest::addColumn<bool>("roundAlreadyOpen");  // else the rounds folder can't be made
    QTest::newRow("the folder can't be made") << false;
    QTest::newRow("the store finds a round open") << true;
  }
  void aRoundThatCannotBeMadeShowsTheError() {
    QFETCH(bool, roundAlreadyOpen);
    World w;
    w.open();
    if (roundAlreadyOpen) {
      w.recordRound(1);  // after the load: the editor does not know it
    } else {
      // A plain file at the folder's path keeps the folder from being created. The stream is a
      // temporary, so it is flushed and closed at the end of the statement.
      std::ofstream(w.store().directory()) << "a file where the folder goes";
    }
    w.send("pages 3 to 5");
    QCOMPARE(w.state().error, std::optional<std::string>(kRoundFileFailedText));
    QCOMPARE(w.state().openRound, std::nullopt);
    // The one round in the second case is the one recorded by the test; the refused send must not
    // add another.
    QCOMPARE(w.rounds().size(), std::size_t(roundAlreadyOpen ? 1 : 0));
    QVERIFY(!w.dialogOpen());
    QVERIFY(w.flow.isReady());
  }

  void notSentWhenTheEditorCannotSend() {
    World w;
    w.open();
    // An editor that is still arranging can't send, so the flow must end at once without opening
    // its dialog.
    w.editor->update([](FinishEditorState& state) { state.arranging = true; });
    w.flow = sendCorrection(w.screen, *w.editor);
    settleEvents();
    QVERIFY(!w.dialogOpen());
    QVERIFY(w.flow.isReady());
  }

  void takingARoundBack_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("withdraws");
    QTest::addColumn<bool>("takenBack");
    // The operation is wired in the two refusing rows as well, so that the test can prove it was
    // not called.
    QTest::newRow("Keep waiting") << "round-cancel-keep" << int(Member::succeeds) << false;
    QTest::newRow("a click outside") << "backdrop" << int(Member::succeeds) << false;
    QTest::newRow("withdrawn") << "round-cancel-go" << int(Member::succeeds) << true;
    QTest::newRow("withdrawing fails") << "round-cancel-go" << int(Member::fails) << true;
    QTest::newRow("no withdraw operation") << "round-cancel-go" << int(Member::absent) << true;
  }
  void takingARoundBack() {
    QFETCH(QString, answer);
    QFETCH(int, withdraws);
    QFETCH(bool, takenBack);
    World w;
    // Recorded before the editor opens, as the load is where the editor learns of an open round.
    w.recordRound(1);
    w.open(Member::absent, static_cast<Member>(withdraws));
    QCOMPARE(w.state().openRound->round, std::int64_t{1});
    w.flow = cancelRound(w.screen, *w.editor);
    settleEvents();
    QVERIFY(w.find("round-cancel-dialog"));
    if (answer == "backdrop") w.clickBackdrop();
    else w.click(qPrintable(answer));
    if (takenBack && withdraws != int(Member::absent)) {
      // The editor stays locked until the server has answered.
      QVERIFY(w.state().busy());
      QCOMPARE(w.withdraw.asked().size(), std::size_t{1});
      QCOMPARE(std::get<1>(w.withdraw.asked().front()), std::int64_t{1});
      // Success and failure end alike: the round was cancelled in the store before the server was
      // asked, and a failed request does not reopen it.
      if (withdraws == int(Member::succeeds)) w.withdraw.answer();
      else w.withdraw.fail(std::make_exception_ptr(std::runtime_error("offline")));
      settleEvents();
    }
    QVERIFY(w.flow.isReady());
    QCOMPARE(w.rounds().front().status, takenBack ? ReviewRoundStatus::cancelled : ReviewRoundStatus::open);
    // The lock and the right to close are opposites here: an open round keeps the editor busy and
    // unclosable, a cancelled one frees it.
    QCOMPARE(w.state().busy(), !takenBack);
    QCOMPARE(w.state().canClose(), takenBack);
    if (!takenBack) QVERIFY(w.withdraw.asked().empty());
  }

  void aRoundThatCannotBeTakenBackStaysOpen() {
    World w;
    w.recordRound(1);
    w.open(Member::absent, Member::succeeds);
    // The index is rewritten through "rounds.json.tmp"; a folder of that name stops it.
    fs::create_directories(w.store().directory() / "rounds.json.tmp");
    w.flow = cancelRound(w.screen, *w.editor);
    settleEvents();
    w.click("round-cancel-go");
    QVERIFY(w.flow.isReady());
    QCOMPARE(w.rounds().front().status, ReviewRoundStatus::open);
    QVERIFY(w.state().busy());
    // The server is told only after the store has recorded the cancelling, so a failed write must
    // leave it unasked.
    QVERIFY(w.withdraw.asked().empty());
  }

  void theRoundsDialog_data() {
    QTest::addColumn<int>("rounds");
    QTest::addColumn<QStringList>("rows");  // the rows' keys in display order
    QTest::newRow("none") << 0 << QStringList{};
    QTest::newRow("three") << 3 << QStringList{"round-row-3", "round-row-2", "round-row-1"};
  }
  void theRoundsDialog() {
    QFETCH(int, rounds);
    QFETCH(QStringList, rows);
    World w;
    for (int n = 1; n <= rounds; ++n) {
      w.recordRound(n, n == 2 ? std::optional<std::string>("pages 3 to 5") : std::nullopt);
      // The store takes one open round at a time, so each but the last is cancelled before the
      // next. With three rounds, 1 and 2 end up taken back and 3 is open.
      if (n < rounds) w.store().cancelOpen();
    }
    w.open();
    w.flow = showRounds(w.screen, *w.editor);
    settleEvents();
    QWidget* dialog = w.find("rounds-dialog");
    QVERIFY(dialog);
    VERIFY_EVERY_CONTROL_NAMED(dialog);
    QStringList shown;
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
      if (child->objectName().startsWith("round-row-")) shown << child->objectName();
    }
    // The newest round comes first, the reverse of the order in which they were recorded.
    QCOMPARE(shown, rows);
    QCOMPARE(w.find("rounds-empty") != nullptr, rounds == 0);
    QCOMPARE(w.find("rounds-show-files") != nullptr, rounds > 0);
    if (rounds > 0) {
      QCOMPARE(w.textOf("round-status-3"), QString("Waiting for the customer"));
      QCOMPARE(w.textOf("round-status-2"), QString("Taken back"));
      w.click("rounds-show-files");
      QCOMPARE(w.fakes.arrangeOpenFolder.asked().size(), std::size_t{1});
    }
    // Finding this button also shows that opening the folder left the dialog in place.
    w.click("rounds-close");
    QVERIFY(!w.dialogOpen());
    QVERIFY(w.flow.isReady());
  }

  void theBannerFollowsTheRound() {
    World w;
    w.open();
    QWidget* banner = makeRoundBanner(w.screen, *w.editor);
    QCOMPARE(banner->objectName(), QString("round-banner"));
    // Asks for the banner's own flag, which must be set while there is no open round to tell
    // about.
    QVERIFY(banner->isHidden());
    w.send();
    QVERIFY(!banner->isHidden());
    QCOMPARE(w.textOf("round-banner-text"),
             QString("Waiting for your customer's correction: round 1, sent 2026-06-09 10:13. Your arrangement is "
                     "locked until it comes back."));
    // The result dialog is closed first, as it lies over the banner and the flow ends only with
    // it.
    w.click("round-made-ok");
    w.click("round-show-file");
    QCOMPARE(w.fakes.arrangeOpenFolder.asked().size(), std::size_t{1});
    w.click("round-cancel");
    w.click("round-cancel-go");
    QVERIFY(banner->isHidden());
    QVERIFY(!w.state().busy());
  }

  // An editor that opens on a round it cannot show a draft for (the fallback view) is locked
  // by that round: the banner is its way out.
  void theBannerIsTheWayOutOfALockedFallback() {
    World w;
    // Both the draft and its previous copy must be unusable, otherwise the editor would still find
    // a draft to load.
    std::ofstream(w.folder() / "finish_drafts" / "sub_1" / "draft.json", std::ios::trunc) << "not a draft";
    fs::remove(w.folder() / "finish_drafts" / "sub_1" / "draft.prev.json");
    w.recordRound(1);
    w.open();
    QVERIFY(!w.state().draft());
    QVERIFY(!w.state().canClose());
    // The refusal has to name the button that frees the editor, since there is no draft view to
    // act on.
    QVERIFY(closeRefusal(w.state()).contains("\"Take it back\""));
    QWidget* banner = makeRoundBanner(w.screen, *w.editor);
    QVERIFY(!banner->isHidden());
    w.click("round-cancel");
    w.click("round-cancel-go");
    QVERIFY(w.state().canClose());
    QVERIFY(closeRefusal(w.state()).isEmpty());
  }

  void theBannerOutlivesItsEditor() {
    World w;
    w.recordRound(1);
    w.open();
    QPointer<QWidget> banner = makeRoundBanner(w.screen, *w.editor);
    // Only the controller is deleted; the screen and the banner on it stay, so the buttons can
    // still be pressed.
    delete w.editor;
    // Clicked directly, because World::click() insists on a visible and enabled button and the
    // banner owes neither once its editor is gone.
    ui::test::click(w.find<QPushButton>("round-cancel"));
    ui::test::click(w.find<QPushButton>("round-show-file"));
    settleEvents();
    QVERIFY(banner);
    QVERIFY(!w.dialogOpen());
    QVERIFY(w.fakes.arrangeOpenFolder.asked().empty());
  }
};

QTEST_MAIN(CorrectionRoundsTest)
#include "correction_rounds_test.moc"
