// What the correction rounds decide without widgets: when a round may be sent, the round
// document made from the draft, the texts of the dialogs and the banner, the rounds dialog's
// rows, and why the editor refuses to close.

#include <QtTest>

#include "tests/ui/editor/editor_fixtures.h"
#include "ui/editor/correction_rounds_state.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;

// Checks the decisions and texts around correction rounds by calling plain functions on an editor
// state, a draft or round records. The tests on sending and closing start from one valid editor
// and change a single thing in it, so each row shows the effect of that change alone. The document
// test follows a draft into the arguments of a round file and on through its creation. The
// remaining tests feed made-up records with fixed times to the text functions, so whole strings
// can be compared.
Q_DECLARE_METATYPE(RoundDelivery)

namespace {

// Each value but fine names one departure from a sendable editor, applied by setUp. The data table
// carries it as an int, since no metatype is declared for it.
enum class Setup { fine, noDraft, noPackage, arranging, roundOpen, roundAnswered, roundCancelled, draftProblem };

const Timestamp kSent{std::chrono::seconds{1'781'000'000}};  // 2026-06-09 10:13:20 UTC

// Rounds are sent a day apart, counting from kSent: round 1 at kSent itself, round 4 three days
// later, on 2026-06-12. The id and file name derive from the number, so expected texts can be
// written out by hand.
ReviewRoundRecord round(std::int64_t number, ReviewRoundStatus status, std::optional<std::string> note = std::nullopt,
                        std::optional<Timestamp> answeredAt = std::nullopt) {
  ReviewRoundRecord record;
  record.round = number;
  record.roundId = "rnd_" + std::to_string(number);
  record.fileName = "Anna_correction_" + std::to_string(number) + ".qver";
  record.createdAt = kSent + std::chrono::hours(24 * (number - 1));
  record.status = status;
  record.note = std::move(note);
  record.answeredAt = answeredAt;
  return record;
}

// Five photos, the fifth rejected, on two pages within the record's limits of 1 to 15.
void setUp(EditorFixture& editor, Setup setup) {
  switch (setup) {
    case Setup::fine: break;
    case Setup::noDraft: editor->setLoadedDraft(nullptr); break;
    case Setup::noPackage: editor->issued.reset(); break;
    case Setup::arranging: editor->arranging = true; break;
    case Setup::roundOpen: editor->openRound = round(1, ReviewRoundStatus::open); break;
    case Setup::roundAnswered: editor->openRound = round(1, ReviewRoundStatus::answered); break;
    case Setup::roundCancelled: editor->openRound = round(1, ReviewRoundStatus::cancelled); break;
    // Photo 4 is left off the pages, which makes the draft invalid. Photo 5 is rejected and so
    // does not count as unassigned.
    case Setup::draftProblem: editor->setLoadedDraft(makeDraft(editor->selection(), {{1, 2}, {3}})); break;
  }
}

}  // namespace

// Rows and tests build their own editor or records, so the order in which the slots run does not
// matter.
class CorrectionRoundsStateTest : public QObject {
  Q_OBJECT

 private slots:
  // Sending, the banner and closing are separate decisions. An unassigned photo bars sending but
  // not closing, while arranging bars both without showing the banner. Answered and cancelled
  // rounds are still stored in openRound, yet they block nothing, because the status decides.
  void whenARoundMayBeSent_data() {
    QTest::addColumn<int>("setup");
    QTest::addColumn<bool>("sendable");
    QTest::addColumn<bool>("banner");
    QTest::addColumn<QString>("refusal");  // a fragment of closeRefusal; empty: it may close
    QTest::newRow("a clean draft") << int(Setup::fine) << true << false << "";
    QTest::newRow("no draft") << int(Setup::noDraft) << false << false << "";
    QTest::newRow("no package record") << int(Setup::noPackage) << false << false << "";
    QTest::newRow("arranging") << int(Setup::arranging) << false << false << "being arranged";
    QTest::newRow("a round is open") << int(Setup::roundOpen) << false << true << "\"Take it back\"";
    QTest::newRow("the round was answered") << int(Setup::roundAnswered) << true << false << "";
    QTest::newRow("the round was taken back") << int(Setup::roundCancelled) << true << false << "";
    QTest::newRow("an unassigned photo") << int(Setup::draftProblem) << false << false << "";
  }
  void whenARoundMayBeSent() {
    QFETCH(int, setup);
    QFETCH(bool, sendable);
    QFETCH(bool, banner);
    QFETCH(QString, refusal);
    EditorFixture editor(5, {{1, 2}, {3, 4}}, {}, {5});
    setUp(editor, static_cast<Setup>(setup));
    QCOMPARE(canSendCorrection(*editor), sendable);
    QCOMPARE(waitingRound(*editor) != nullptr, banner);
    const QString why = closeRefusal(*editor);
    // Emptiness has to be compared separately: every text contains the empty string, so the next
    // check alone would let an unexpected refusal pass.
    QCOMPARE(why.isEmpty(), refusal.isEmpty());
    QVERIFY2(why.contains(refusal), qPrintable(why));
    // Closing is refused exactly while the editor says it is busy.
    QCOMPARE(why.isEmpty(), editor->canClose());
  }

  // Round 3 is used without any earlier rounds, so the number in the text must come from the
  // record and not from a count.
  void theRefusalNamesTheRound() {
    EditorFixture editor(5, {{1, 2}, {3, 4}}, {}, {5});
    editor->openRound = round(3, ReviewRoundStatus::open);
    QVERIFY(closeRefusal(*editor).startsWith("Round 3 is waiting for your customer's correction"));
  }

  // The draft has photos out of order, an empty page in the middle and photo 3 on no page, to show
  // what the document keeps and what it leaves out.
  void theRoundDocumentFollowsTheDraft() {
    EditorFixture editor(5, {{4, 2}, {}, {1}}, {}, {5});
    // A copy, so the marks and captions set below reach roundFileArgs only through its argument
    // and the editor's own selection stays unmarked.
    ImportedSelection selection = editor->selection();
    auto& photos = selection.submission.photos;
    photos[0].highlight = true;
    photos[1].creation = true;
    photos[1].caption = "Zum Schluss";
    photos[2].highlight = true;  // not on a page: its mark is not sent
    photos[2].creation = true;
    photos[2].caption = "Am Meer";
    // The blanks around the note are deliberate: the arguments must carry it unchanged, as
    // trimming happens later, in create.
    const auto args = roundFileArgs(selection, *editor->draft(), "  pages 3 to 5 ", kSent, 4, "rnd_x");
    QCOMPARE(args.basedOnSubmissionId, std::string("sub_1"));
    QCOMPARE(args.projectId, std::string("proj"));
    QCOMPARE(args.packageId, std::string("pkg"));
    QCOMPARE(args.manifestSha256, std::string(64, 'a'));
    QCOMPARE(args.revision, std::int64_t{1});
    QCOMPARE(args.round, std::int64_t{4});
    QCOMPARE(args.roundId, std::string("rnd_x"));
    QCOMPARE(args.createdAt, kSent);
    QCOMPARE(args.note, std::optional<std::string>("  pages 3 to 5 "));
    // Pages are numbered from 1 and keep the draft's photo order, 4 before 2. The empty page stays
    // as number 2, so the page after it remains number 3.
    const std::vector<ReviewPage> pages{{1, ids({4, 2})}, {2, {}}, {3, ids({1})}};
    QCOMPARE(args.pages, pages);
    // Every photo of the selection is listed, even the rejected p5. The first flag tells whether
    // it is on a page; p3 is not, so it loses both marks but keeps its caption.
    const std::vector<ReviewPhoto> sent{
        {"p1", true, true, false, std::nullopt},
        {"p2", true, false, true, "Zum Schluss"},
        {"p3", false, false, false, "Am Meer"},
        {"p4", true, false, false, std::nullopt},
        {"p5", false, false, false, std::nullopt},
    };
    QCOMPARE(args.photos, sent);
    // create trims the note and drops one of blanks only.
    QCOMPARE(ReviewRoundFile::create(args).note(), std::optional<std::string>("pages 3 to 5"));
    QCOMPARE(ReviewRoundFile::create(roundFileArgs(selection, *editor->draft(), " \n ", kSent, 4, "rnd_x")).note(),
             std::nullopt);
  }

  // Only the start and end of each text are fixed here; the wording between them is free to change
  // as long as the file name appears exactly once.
  void resultTexts_data() {
    QTest::addColumn<RoundDelivery>("delivery");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("sent") << RoundDelivery::sent << QString::fromUtf8("Sent to your customer’s Sorvia app.\n\n")
                          << "you can also send him this file: Anna_correction_2.qver";
    QTest::newRow("no publishing") << RoundDelivery::noPublish << "Send this file to your customer:\n\nAnna_correction_2.qver\n\n"
                                   << "\n\nTip: sign in to Sorvia and it will reach his app on its own next time.";
    QTest::newRow("publishing failed")
        << RoundDelivery::publishFailed
        << "Sorvia couldn't reach the server, so the correction is not on his app yet.\n\nSend this file to your "
           "customer instead:\n\nAnna_correction_2.qver\n\n"
        << "import it like any selection and your arrangement unlocks.";
  }
  void resultTexts() {
    QFETCH(RoundDelivery, delivery);
    QFETCH(QString, start);
    QFETCH(QString, end);
    const QString text = roundMadeText(delivery, "Anna_correction_2.qver");
    QVERIFY2(text.startsWith(start), qPrintable(text));
    QVERIFY2(text.endsWith(end), qPrintable(text));
    // Guards the middle of the text too: the name must be neither missing nor repeated, whichever
    // delivery it was.
    QCOMPARE(text.count("Anna_correction_2.qver"), 1);
    QCOMPARE(roundMadeTitle(2), QString("Round 2 is ready"));
  }

  // Round 2 was made 24 hours after kSent, hence 2026-06-10. The time is shown in UTC and without
  // its seconds.
  void bannerText() {
    QCOMPARE(roundBannerText(round(2, ReviewRoundStatus::open)),
             QString("Waiting for your customer's correction: round 2, sent 2026-06-10 10:13. Your arrangement is "
                     "locked until it comes back."));
  }

  // The records go in oldest first and the rows come out newest first. Round 1 was answered 30
  // hours after 10:13 on the 9th, which is 16:13 on the 10th; round 3 has no answer time, so its
  // status is the bare word. An empty note, as in round 4, gives no message line, just like a
  // missing one.
  void roundsDialogRows() {
    const std::vector<ReviewRoundRecord> listed{
        round(1, ReviewRoundStatus::answered, std::nullopt, kSent + std::chrono::hours(30)),
        round(2, ReviewRoundStatus::cancelled, "pages 3 to 5"),
        round(3, ReviewRoundStatus::answered),
        round(4, ReviewRoundStatus::open, ""),
    };
    const std::vector<RoundRow> rows = roundRows(listed);
    const std::vector<RoundRow> expected{
        {"round-row-4", "Round 4", "Sent 2026-06-12 10:13", "round-status-4", "Waiting for the customer", ""},
        {"round-row-3", "Round 3", "Sent 2026-06-11 10:13", "round-status-3", "Answered", ""},
        {"round-row-2", "Round 2", "Sent 2026-06-10 10:13", "round-status-2", "Taken back",
         QString::fromUtf8("Your message: “pages 3 to 5”")},
        {"round-row-1", "Round 1", "Sent 2026-06-09 10:13", "round-status-1", "Answered 2026-06-10 16:13", ""},
    };
    QCOMPARE(rows, expected);
    // No records give no rows at all, not a placeholder row; the text for that case comes from
    // noRoundsText.
    QVERIFY(roundRows({}).empty());
    QCOMPARE(noRoundsText(),
             QString("No round yet. \"Send for correction\" sends your arrangement to the customer to check and change."));
  }
};

// Runs with a core application only, which is enough because nothing tested here needs a window or
// a screen.
QTEST_GUILESS_MAIN(CorrectionRoundsStateTest)
#include "correction_rounds_state_test.moc"
