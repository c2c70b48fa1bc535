// What the received-selections panel shows: the invitation, the outcome's summary, the heading,
// the tiles newest first with their titles, facts, status and arrange actions.

#include <QtTest>

#include "ui/workspace/received_selections_state.h"

using namespace sorvia;
using namespace sorvia::ui;

namespace {

using namespace std::chrono;

// A photo in short form for the table rows. Flags left out are false, so {"selected", true} is a
// highlight and {"rejected", false, true} a creation. The class is a pointer that is not owned;
// the rows pass string literals.
struct Photo {
  const char* classification;
  bool highlight = false;
  bool creation = false;
};

// Builds just the fields the view is tested on. Photos get the ids p0, p1 and so on, pages are
// numbered from 1, and intact = false stands for a file that was changed. minute sets the age, so
// selections that are compared by time need different minutes.
ImportedSelection selection(const std::string& id, SubmissionMode mode, std::vector<Photo> photos, int pages = 0,
                            bool intact = true, int minute = 0) {
  ImportedSelection s;
  s.submission.submissionId = id;
  s.submission.submissionMode = mode;
  // sys_days gives midnight UTC of the date, to which 10 hours and the minutes are added: minute
  // 30 becomes the "2026-03-14 10:30" the titles expect.
  s.submission.submittedAt = Timestamp(sys_days(year(2026) / 3 / 14) + hours(10) + minutes(minute));
  int n = 0;
  for (const Photo& p : photos) {
    SubmissionPhotoV2 photo;
    photo.photoId = "p" + std::to_string(n++);
    photo.classification = p.classification;
    photo.highlight = p.highlight;
    photo.creation = p.creation;
    s.submission.photos.push_back(photo);
  }
  for (int i = 0; i < pages; ++i) s.submission.pages.push_back({i + 1, i + 1, {}});
  s.intact = intact;
  return s;
}

// Short names for the table rows. The first mode reads "Photographer arranges the pages" in the
// view, the second "Customer arranged the pages".
const SubmissionMode finish = SubmissionMode::photographerFinish;
const SubmissionMode myself = SubmissionMode::completeItMyself;

}  // namespace

// Both the input and the selections inside it are stored as table cells, which QTest keeps in
// QVariants, so their types must be known to Qt's meta-type system.
Q_DECLARE_METATYPE(ReceivedSelectionsInput)
Q_DECLARE_METATYPE(std::vector<std::string>)

class ReceivedSelectionsStateTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void pluralWords_data();
  void pluralWords();
  void factsLine_data();
  void factsLine();
  void titles_data();
  void titles();
  void actions_data();
  void actions();
  void invitationAndSummary();
  void tamperedSelection();
  void arrangeSection();
};

// Zero takes the plural form; only a count of exactly 1 takes the singular.
void ReceivedSelectionsStateTest::pluralWords_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<QString>("text");
  QTest::newRow("none") << 0 << "0 pages";
  QTest::newRow("one") << 1 << "1 page";
  QTest::newRow("two") << 2 << "2 pages";
}

void ReceivedSelectionsStateTest::pluralWords() {
  QFETCH(int, count);
  QFETCH(QString, text);
  QCOMPARE(QString::fromStdString(plural(count, "page", "pages")), text);
}

// The parts keep a fixed order: who arranges, selected, rejected, highlights, creations, pages.
// Selected and rejected are listed even at 0, marks only when there are some, and pages only when
// the customer arranged them.
void ReceivedSelectionsStateTest::factsLine_data() {
  QTest::addColumn<ImportedSelection>("chosen");
  QTest::addColumn<QString>("facts");
  QTest::newRow("photographer arranges, no marks")
      << selection("s1", finish, {{"selected"}, {"selected"}, {"rejected"}})
      << "Photographer arranges the pages  \u00B7  2 selected  \u00B7  1 rejected";
  // Marks count whatever the class; the words follow the count.
  QTest::newRow("one highlight, two creations")
      << selection("s1", finish, {{"selected", true, true}, {"rejected", false, true}})
      << "Photographer arranges the pages  \u00B7  1 selected  \u00B7  1 rejected  \u00B7  1 highlight  \u00B7  2 creations";
  // A customer who arranged without making a page still gets "0 pages", unlike the marks, which
  // are dropped at 0.
  QTest::newRow("customer arranged without pages")
      << selection("s1", myself, {{"selected"}}, 0)
      << "Customer arranged the pages  \u00B7  1 selected  \u00B7  0 rejected  \u00B7  0 pages";
  QTest::newRow("customer arranged one page")
      << selection("s1", myself, {{"selected", true}, {"selected", true}}, 1)
      << "Customer arranged the pages  \u00B7  2 selected  \u00B7  0 rejected  \u00B7  2 highlights  \u00B7  1 page";
}

void ReceivedSelectionsStateTest::factsLine() {
  QFETCH(ImportedSelection, chosen);
  QFETCH(QString, facts);
  ReceivedSelectionsInput input;
  input.selections = {chosen};
  // at(0) throws when the view has no tile, so a missing tile cannot slip through as an empty
  // text.
  QCOMPARE(QString::fromStdString(receivedSelectionsView(input).tiles.at(0).facts), facts);
}

void ReceivedSelectionsStateTest::titles_data() {
  QTest::addColumn<ReceivedSelectionsInput>("input");
  QTest::addColumn<QString>("heading");
  QTest::addColumn<QStringList>("titles");
  ReceivedSelectionsInput one;
  one.selections = {selection("s1", finish, {})};
  QTest::newRow("one: no latest mark") << one << "Received selection" << QStringList{"Sent by customer 2026-03-14 10:00"};
  // The older selection comes first in the input, 10:00 before 10:30, so the expected titles show
  // that the view reorders them by time.
  ReceivedSelectionsInput two;
  two.selections = {selection("s1", finish, {}), selection("s2", myself, {}, 0, true, 30)};
  QTest::newRow("two: newest first, marked")
      << two << "Received selections (2)"
      << QStringList{"Sent by customer 2026-03-14 10:30  \u00B7  Latest", "Sent by customer 2026-03-14 10:00"};
  ReceivedSelectionsInput origins = two;
  origins.selections.push_back(selection("s3", finish, {}, 0, true, 45));
  // s1 is in both sets and is titled as the own choice, so that set wins over the review answers.
  // s2 is only a review answer and becomes a correction; s3 is in neither and counts as sent by
  // the customer. Being the newest, s3 alone carries the latest mark.
  origins.ownChoiceIds = {"s1"};
  origins.reviewAnswerIds = {"s1", "s2"};
  QTest::newRow("own choice before correction")
      << origins << "Received selections (3)"
      << QStringList{"Sent by customer 2026-03-14 10:45  \u00B7  Latest", "Customer's correction 2026-03-14 10:30",
                     "Your own choice 2026-03-14 10:00"};
}

void ReceivedSelectionsStateTest::titles() {
  QFETCH(ReceivedSelectionsInput, input);
  QFETCH(QString, heading);
  QFETCH(QStringList, titles);
  const ReceivedSelectionsView view = receivedSelectionsView(input);
  // The heading is optional; an absent one is compared as empty text and fails against the
  // expected words.
  QCOMPARE(QString::fromStdString(view.heading.value_or("")), heading);
  QStringList shown;
  for (const ReceivedTileView& tile : view.tiles) shown << QString::fromStdString(tile.title);
  QCOMPARE(shown, titles);
}

void ReceivedSelectionsStateTest::actions_data() {
  QTest::addColumn<ImportedSelection>("chosen");
  QTest::addColumn<bool>("hasArrange");
  QTest::addColumn<bool>("reviewAnswer");
  QTest::addColumn<bool>("arranging");
  QTest::addColumn<int>("action");
  QTest::addColumn<QString>("label");
  QTest::addColumn<bool>("busy");
  // Actions pass through the table as int, so the test below casts the tile's action the same way
  // before comparing.
  const int none = static_cast<int>(TileAction::none);
  const int editor = static_cast<int>(TileAction::openEditor);
  const int arrange = static_cast<int>(TileAction::arrange);
  QTest::newRow("photographer arranges: the editor")
      << selection("s1", finish, {}) << true << false << false << editor << "Arrange / Edit pages" << false;
  QTest::newRow("customer arranged: the arrange flow")
      << selection("s1", myself, {}) << true << false << false << arrange << "Arrange Photos" << false;
  // The mode alone would lead to the arrange flow, as in the row above. Being the answer to a
  // correction overrides it and leads to the editor.
  QTest::newRow("a correction's answer: the editor")
      << selection("s1", myself, {}) << true << true << false << editor << "Arrange / Edit pages" << false;
  QTest::newRow("no arrange services: nothing")
      << selection("s1", myself, {}) << false << false << false << none << "" << false;
  // The last argument marks the file as changed. That removes the action although the arrange
  // services are there.
  QTest::newRow("tampered: nothing")
      << selection("s1", myself, {}, 0, false) << true << false << false << none << "" << false;
  // A running arrangement changes only the busy flag; the action and its label stay as they were.
  QTest::newRow("while arranging: busy")
      << selection("s1", myself, {}) << true << false << true << arrange << "Arrange Photos" << true;
}

void ReceivedSelectionsStateTest::actions() {
  QFETCH(ImportedSelection, chosen);
  QFETCH(bool, hasArrange);
  QFETCH(bool, reviewAnswer);
  QFETCH(bool, arranging);
  QFETCH(int, action);
  QFETCH(QString, label);
  QFETCH(bool, busy);
  ReceivedSelectionsInput input;
  input.selections = {chosen};
  input.hasArrange = hasArrange;
  input.arranging = arranging;
  // The id must be the one the rows give their selection, as review answers are matched by
  // submission id.
  if (reviewAnswer) input.reviewAnswerIds = {"s1"};
  const ReceivedTileView tile = receivedSelectionsView(input).tiles.at(0);
  QCOMPARE(static_cast<int>(tile.action), action);
  QCOMPARE(QString::fromStdString(tile.actionLabel), label);
  QCOMPARE(tile.busy, busy);
}

// One input is carried through all the steps, so each step sets both the outcome and its selection
// anew before asking for the view.
void ReceivedSelectionsStateTest::invitationAndSummary() {
  ReceivedSelectionsInput input;
  ReceivedSelectionsView view = receivedSelectionsView(input);
  QVERIFY(view.invitation);
  QVERIFY(!view.heading);
  QVERIFY(view.tiles.empty());

  // A refused import shows its error box instead of the invitation, and no summary.
  input.outcome = ImportOutcome::problem;
  // A selection is given although the import was refused, so the empty summary follows from the
  // outcome and not from a missing selection.
  input.outcomeSelection = selection("s1", finish, {{"selected"}});
  view = receivedSelectionsView(input);
  QVERIFY(!view.invitation);
  QVERIFY(view.summary.empty());

  input.outcome = ImportOutcome::received;
  input.outcomeSelection = selection("s1", myself, {{"selected", true}, {"rejected", false, true}}, 2);
  view = receivedSelectionsView(input);
  // The first photo is selected and a highlight, the second rejected and a creation, hence 1 in
  // each of the four counts. The two pages add the last row.
  const std::vector<SummaryRow> rows{{"Selected", "1"}, {"Rejected", "1"},    {"Highlights", "1"},
                                     {"Creations", "1"}, {"Finished", "Customer arranged the pages"}, {"Pages", "2"}};
  QCOMPARE(view.summary, rows);

  // Already imported shows it too; a photographer's selection has no pages row.
  input.outcome = ImportOutcome::already;
  input.outcomeSelection = selection("s1", finish, {});
  view = receivedSelectionsView(input);
  // Selected, rejected, highlights, creations and finished. The count rows are there even without
  // a single photo, whereas a tile's facts leave out marks at 0.
  QCOMPARE(view.summary.size(), std::size_t(5));
  QCOMPARE(view.summary.back().value, std::string("Photographer arranges the pages"));
}

void ReceivedSelectionsStateTest::tamperedSelection() {
  ReceivedSelectionsInput input;
  input.hasArrange = true;
  // Built with intact = false, while the arrange services are there and the customer arranged the
  // pages: an intact file would get the arrange action.
  input.selections = {selection("s1", myself, {}, 0, false)};
  input.statusTexts = {};  // the workflow gives a changed file no status
  const ReceivedTileView tile = receivedSelectionsView(input).tiles.at(0);
  QVERIFY(!tile.intact);
  QVERIFY(!tile.status);
  QCOMPARE(tile.action, TileAction::none);

  input.selections = {selection("s1", myself, {})};
  // Status texts are keyed by submission id. The warning depends on the text: this one sets it,
  // the completed one below does not.
  input.statusTexts = {{"s1", "Needs attention"}};
  QVERIFY(receivedSelectionsView(input).tiles.at(0).statusWarning);
  input.statusTexts = {{"s1", "Arrangement completed"}};
  const ReceivedTileView done = receivedSelectionsView(input).tiles.at(0);
  QCOMPARE(done.status.value_or(""), std::string("Arrangement completed"));
  QVERIFY(!done.statusWarning);
}

// The section needs both a selection and the arrange services. The message and the missing output
// are set from the start, so neither brings it up alone.
void ReceivedSelectionsStateTest::arrangeSection() {
  ReceivedSelectionsInput input;
  input.arrangeMessage = "Photos arranged.";
  input.outputMissing = true;
  input.hasArrange = true;
  // Nothing of it without a selection.
  QVERIFY(!receivedSelectionsView(input).arrangeSection);
  input.selections = {selection("s1", myself, {})};
  ReceivedSelectionsView view = receivedSelectionsView(input);
  QVERIFY(view.arrangeSection);
  QCOMPARE(view.arrangeMessage.value_or(""), std::string("Photos arranged."));
  QVERIFY(view.outputMissing);
  // Only this flag changes; the selection and the message are still there, so the section goes
  // because of the services alone.
  input.hasArrange = false;
  QVERIFY(!receivedSelectionsView(input).arrangeSection);
}

// Runs without a GUI application: the view is made of plain values and no widget is created, so no
// display is needed.
QTEST_GUILESS_MAIN(ReceivedSelectionsStateTest)
#include "received_selections_state_test.moc"
