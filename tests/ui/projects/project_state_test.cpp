// The project list's and the create page's decisions: banner texts, filter, table frame,
// header, form checks.

#include <QtTest>

#include "core/project/project_validation.h"
#include "core/util/time.h"
#include "ui/projects/busy_projects.h"
#include "ui/projects/create_project_state.h"
#include "ui/projects/project_list_state.h"
#include "ui/projects/startup_banners.h"

using namespace sorvia;
using namespace sorvia::ui;

namespace {

// Checks the decisions behind the project list and the create page as plain functions and state
// objects, without building a page. Most tests are tables: a _data slot lists inputs with the
// exact texts, keys or sizes expected, and the slot of the same name builds the domain objects
// from each row and compares. The current time is passed in as a value, so the day counts do not
// depend on when the tests run. The remaining tests step one state object through a sequence,
// where each check relies on the steps before it.
const std::string kAnna = "prj_" + std::string(32, 'a');
const std::string kBen = "prj_" + std::string(32, 'b');

Project project(std::string id, std::string name, std::string customer = {}, std::string event = {}) {
  Project p;
  p.projectId = std::move(id);
  p.projectName = std::move(name);
  p.customerName = std::move(customer);
  p.eventName = std::move(event);
  return p;
}

// Makes count distinct ids, such as arr_r0 and arr_r1 for a count of 2, and an empty list for 0.
// The banner tests care only about how many there are.
std::vector<std::string> ids(const QString& prefix, int count) {
  std::vector<std::string> list;
  for (int i = 0; i < count; ++i) list.push_back((prefix + QString::number(i)).toStdString());
  return list;
}

std::vector<std::string> strings(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

QStringList names(const std::vector<Project>& projects) {
  QStringList out;
  for (const Project& p : projects) out << QString::fromStdString(p.projectName);
  return out;
}

// The result is dereferenced without a check, so iso must be text that parseIsoStrict accepts.
Timestamp at(const char* iso) { return *parseIsoStrict(iso); }

// Last line of every attention banner, after one line for each affected arrangement or draft.
const QString kAttentionTail = QStringLiteral(
    "Nothing was deleted: your original photos and any arranged folders are exactly as they were. Open the "
    "project to see which arrangement it is. If the message stays, please contact support.");
// Last line of the information banner. It never stands alone: with nothing recovered there is no
// banner at all.
const QString kInfoTail = QStringLiteral("Your original photos were not touched.");

}  // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name once for each
// row, so the column names and types in the two must agree. Slots without a _data partner run
// once.
class ProjectStateTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void recoveryBanners_data();
  void recoveryBanners();
  void retentionNotices_data();
  void retentionNotices();
  void filter_data();
  void filter();
  void tableFrame_data();
  void tableFrame();
  void header_data();
  void header();
  void body();
  void fieldChecks_data();
  void fieldChecks();
  void submitSteps();
  void enterMovesThroughTheFields();
  void failureTexts();
  void busyHoldsAddUp();
};

void ProjectStateTest::recoveryBanners_data() {
  QTest::addColumn<bool>("withArrange");
  QTest::addColumn<QList<int>>("arrangeCounts");  // rolled back, resumed, records, undos done, undos abandoned
  QTest::addColumn<QStringList>("attention");      // project folder of each attention entry
  QTest::addColumn<bool>("withDrafts");
  QTest::addColumn<int>("restored");
  QTest::addColumn<QStringList>("damaged");
  QTest::addColumn<bool>("infoDismissed");
  QTest::addColumn<bool>("attentionDismissed");
  QTest::addColumn<int>("recovered");
  QTest::addColumn<QStringList>("attentionLines");  // empty: no attention banner
  QTest::addColumn<QStringList>("infoLines");       // empty: no information banner
  QTest::addColumn<QStringList>("attentionIds");

  const QList<int> none{0, 0, 0, 0, 0};
  const QString anna = QString::fromStdString(kAnna);
  const QString interrupted = QStringLiteral("In %1: an arrangement was interrupted and could not be settled automatically.");

  // Without either report there is nothing to tell: the recovery counts as quiet and no banner
  // appears, just as when both passes ran and found nothing.
  QTest::newRow("both passes failed") << false << none << QStringList{} << false << 0 << QStringList{} << false
                                      << false << 0 << QStringList{} << QStringList{} << QStringList{};
  QTest::newRow("nothing to recover") << true << none << QStringList{} << true << 0 << QStringList{} << false << false
                                      << 0 << QStringList{} << QStringList{} << QStringList{};
  // Resumed arrangements and completed records share one line: 1 + 2 gives "3 interrupted
  // arrangement(s) were completed."
  QTest::newRow("resumed and completed records add up")
      << true << QList<int>{0, 1, 2, 0, 0} << QStringList{} << false << 0 << QStringList{} << false << false << 3
      << QStringList{}
      << QStringList{QStringLiteral("3 interrupted arrangement(s) were completed."), kInfoTail} << QStringList{};
  // The total counts everything: 2 + 0 + 1 + 1 + 1 from the arrangements plus 4 restored drafts is
  // 9. The undo line adds finished and abandoned undos, 1 + 1 = 2, while the draft line carries no
  // number and appears once for all 4 drafts.
  QTest::newRow("every count, in order")
      << true << QList<int>{2, 0, 1, 1, 1} << QStringList{} << true << 4 << QStringList{} << false << false << 9
      << QStringList{}
      << QStringList{QStringLiteral("2 interrupted arrangement(s) were safely rolled back; nothing was left half-done."),
                     QStringLiteral("1 interrupted arrangement(s) were completed."),
                     QStringLiteral("2 interrupted undo(s) were settled safely."),
                     QStringLiteral("A page arrangement that was being saved was restored to its last complete version."),
                     kInfoTail}
      << QStringList{};
  // An id that is not in the project list is shown as "a project", never as the raw id. Each entry
  // keeps its own line, even when two lines read the same, and both ids are still reported.
  QTest::newRow("unknown projects are a project")
      << true << none << QStringList{QStringLiteral("prj_x"), QStringLiteral("prj_y")} << false << 0 << QStringList{}
      << false << false << 0
      << QStringList{interrupted.arg(QStringLiteral("a project")), interrupted.arg(QStringLiteral("a project")),
                     kAttentionTail}
      << QStringList{} << QStringList{QStringLiteral("prj_x"), QStringLiteral("prj_y")};
  // A damaged draft is given as a path, and only the part before the first slash is the project
  // id. The rest, here /sub_1/extra, must reach neither the banner nor the attention ids.
  QTest::newRow("damaged draft names its project only")
      << false << none << QStringList{} << true << 0 << QStringList{anna + QStringLiteral("/sub_1/extra")} << false
      << false << 0
      << QStringList{QStringLiteral("In Wedding Anna: a saved page arrangement could not be read."), kAttentionTail}
      << QStringList{} << QStringList{anna};
  QTest::newRow("attention lines before damaged drafts")
      << true << QList<int>{1, 0, 0, 0, 0} << QStringList{anna} << true << 0 << QStringList{QStringLiteral("prj_z/s")}
      << false << false << 1
      << QStringList{interrupted.arg(QStringLiteral("Wedding Anna")),
                     QStringLiteral("In a project: a saved page arrangement could not be read."), kAttentionTail}
      << QStringList{QStringLiteral("1 interrupted arrangement(s) were safely rolled back; nothing was left half-done."),
                     kInfoTail}
      << QStringList{anna, QStringLiteral("prj_z")};
  // Dismissing a banner hides only that banner. The recovered count and the attention ids in this
  // row and the next stay as they would be without the dismissal, because the flags go to the
  // banner function and not into the recovery itself.
  QTest::newRow("dismissing the information keeps the attention")
      << true << QList<int>{1, 0, 0, 0, 0} << QStringList{anna} << false << 0 << QStringList{} << true << false << 1
      << QStringList{interrupted.arg(QStringLiteral("Wedding Anna")), kAttentionTail} << QStringList{}
      << QStringList{anna};
  QTest::newRow("dismissing the attention keeps the information")
      << true << QList<int>{1, 0, 0, 0, 0} << QStringList{anna} << false << 0 << QStringList{} << false << true << 1
      << QStringList{}
      << QStringList{QStringLiteral("1 interrupted arrangement(s) were safely rolled back; nothing was left half-done."),
                     kInfoTail}
      << QStringList{anna};
}

void ProjectStateTest::recoveryBanners() {
  QFETCH(bool, withArrange);
  QFETCH(QList<int>, arrangeCounts);
  QFETCH(QStringList, attention);
  QFETCH(bool, withDrafts);
  QFETCH(int, restored);
  QFETCH(QStringList, damaged);
  QFETCH(bool, infoDismissed);
  QFETCH(bool, attentionDismissed);
  QFETCH(int, recovered);
  QFETCH(QStringList, attentionLines);
  QFETCH(QStringList, infoLines);
  QFETCH(QStringList, attentionIds);

  // Each report stays unset unless its pass is meant to have run, which keeps "did not run" apart
  // from "ran and found nothing".
  StartupRecovery recovery;
  if (withArrange) {
    // The report is filled by position, so the five lists must follow the order of the
    // arrangeCounts column. The last, empty member is the attention list, filled below.
    ArrangeStartupReport report{ids("arr_r", arrangeCounts[0]), ids("arr_s", arrangeCounts[1]),
                                ids("arr_c", arrangeCounts[2]), ids("arr_u", arrangeCounts[3]),
                                ids("arr_a", arrangeCounts[4]), {}};
    // The arrangement id and the detail are filler: the expected lines contain neither, so a
    // banner that started to show them would fail here.
    for (const QString& folder : attention) report.attention.push_back({folder.toStdString(), "arr_1", "detail"});
    recovery.arrangeReport = report;
  }
  if (withDrafts) recovery.finishDraftReport = FinishDraftStartupReport{ids("prj_q/s", restored), strings(damaged)};

  QCOMPARE(recovery.recovered(), recovered);
  QCOMPARE(recovery.needsAttention(), !attention.isEmpty() || !damaged.isEmpty());
  QCOMPARE(recovery.isQuiet(), recovered == 0 && attention.isEmpty() && damaged.isEmpty());
  QStringList gotIds;
  for (const std::string& id : recovery.attentionProjectIds()) gotIds << QString::fromStdString(id);
  // Only the expected ids are sorted. The ids from the recovery are compared as they come, so
  // attentionProjectIds() has to return them in ascending order itself.
  attentionIds.sort();
  QCOMPARE(gotIds, attentionIds);

  // The ui:: prefix is needed: inside this slot the bare name would find the slot itself, not the
  // function under test. The same holds for retentionNotices and tableFrame below. Ben needs no
  // attention in any row; he is there so that a name has to be looked up by id and not just taken
  // from the list.
  const auto banners = ui::recoveryBanners(recovery, {project(kAnna, "Wedding Anna"), project(kBen, "Ben")},
                                           infoDismissed, attentionDismissed);
  QStringList keys;
  for (const RecoveryBanner& banner : banners) keys << banner.key;
  QStringList expectedKeys;
  if (!attentionLines.isEmpty()) expectedKeys << QStringLiteral("startup-attention");
  if (!infoLines.isEmpty()) expectedKeys << QStringLiteral("startup-info");
  // Comparing the whole key list also fixes the order, attention before information, and shows
  // that a banner without lines is left out rather than shown empty.
  QCOMPARE(keys, expectedKeys);
  for (const RecoveryBanner& banner : banners) {
    const bool isAttention = banner.kind == RecoveryBanner::Kind::attention;
    QCOMPARE(banner.lines, isAttention ? attentionLines : infoLines);
    QCOMPARE(banner.title, isAttention ? QStringLiteral("Manual attention is needed")
                                       : QStringLiteral("Interrupted work was recovered"));
    QCOMPARE(banner.dismissKey, banner.key + QStringLiteral("-dismiss"));
  }
}

void ProjectStateTest::retentionNotices_data() {
  QTest::addColumn<QList<int>>("minutesToErase");  // one completed project per entry, named P0, P1, ...
  QTest::addColumn<bool>("withReport");
  QTest::addColumn<QStringList>("erased");
  QTest::addColumn<QStringList>("failed");
  QTest::addColumn<bool>("dismissed");
  QTest::addColumn<QStringList>("keys");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<bool>("erasedWarning");

  const QString soon = QStringLiteral(
      "\"%1\" will be erased %2 (%3). Its information is removed from this computer; your original photos and the "
      "arranged folders are not touched.");
  // Builds the key of a soon notice from the project's position: the number is padded with zeros
  // to 32 digits, exactly as retentionNotices() builds the project ids. Change one and the other
  // must follow.
  const auto key = [](int i) { return QStringLiteral("retention-soon-prj_%1").arg(i, 32, 10, QLatin1Char('0')); };

  QTest::newRow("nothing to say") << QList<int>{} << false << QStringList{} << QStringList{} << false << QStringList{}
                                  << QStringList{} << false;
  QTest::newRow("empty report") << QList<int>{} << true << QStringList{} << QStringList{} << false << QStringList{}
                                << QStringList{} << false;
  // 23 hours after noon on 10 March is 11:00 on 11 March. The part of a day is rounded up to one
  // day, which reads "tomorrow".
  QTest::newRow("23 hours is tomorrow") << QList<int>{23 * 60} << false << QStringList{} << QStringList{} << false
                                        << QStringList{key(0)}
                                        << QStringList{soon.arg("P0", "tomorrow", "11 Mar 2026")} << false;
  // Less than an hour left is not rounded up to a day but reads "today"; the row with 59 minutes
  // further down holds the upper end of that.
  QTest::newRow("30 minutes is today") << QList<int>{30} << false << QStringList{} << QStringList{} << false
                                       << QStringList{key(0)} << QStringList{soon.arg("P0", "today", "10 Mar 2026")}
                                       << false;
  // A project whose time ran out 90 minutes ago but which is still in the list keeps its notice
  // and reads "today", not a negative number of days.
  QTest::newRow("overdue is today") << QList<int>{-90} << false << QStringList{} << QStringList{} << false
                                    << QStringList{key(0)} << QStringList{soon.arg("P0", "today", "10 Mar 2026")}
                                    << false;
  // The limit is 7 days, 168 hours, and includes the limit itself, so P0 at 169 hours gets no
  // notice. The input runs from latest to earliest, so P2 before P1 proves the sorting. Days come
  // from the hours left, not from the calendar: 49 hours is just over two days and reads "in 3
  // days", although 12 March is only two dates away.
  QTest::newRow("168 hours is shown, 169 is not, earliest first")
      << QList<int>{169 * 60, 168 * 60, 49 * 60} << false << QStringList{} << QStringList{} << false
      << QStringList{key(2), key(1)}
      << QStringList{soon.arg("P2", "in 3 days", "12 Mar 2026"), soon.arg("P1", "in 7 days", "17 Mar 2026")}
      << false;
  QTest::newRow("erased names") << QList<int>{} << true << QStringList{"Anna", "Ben"} << QStringList{} << false
                                << QStringList{"retention-erased"}
                                << QStringList{"Erased after 30 days: Anna, Ben."} << false;
  // One failure turns the single erased notice into a warning that holds both sentences; there is
  // no separate notice for failures. It comes before the soon notices, however near their time is.
  QTest::newRow("erased and failed in the warning colour, before the soon notices")
      << QList<int>{30} << true << QStringList{"Anna"} << QStringList{"Ben", "Cleo"} << false
      << QStringList{"retention-erased", key(0)}
      << QStringList{"Erased after 30 days: Anna. Could not erase everything for Ben, Cleo; Sorvia will try again "
                     "next time.",
                     soon.arg("P0", "today", "10 Mar 2026")}
      << true;
  // The dismissed flag covers the erased notice only. A soon notice cannot be dismissed this way,
  // as it announces something still to come.
  QTest::newRow("dismissed erased notice, soon notices stay")
      << QList<int>{59} << true << QStringList{"Anna"} << QStringList{} << true << QStringList{key(0)}
      << QStringList{soon.arg("P0", "today", "10 Mar 2026")} << false;
}

void ProjectStateTest::retentionNotices() {
  QFETCH(QList<int>, minutesToErase);
  QFETCH(bool, withReport);
  QFETCH(QStringList, erased);
  QFETCH(QStringList, failed);
  QFETCH(bool, dismissed);
  QFETCH(QStringList, keys);
  QFETCH(QStringList, messages);
  QFETCH(bool, erasedWarning);

  const Timestamp now = at("2026-03-10T12:00:00Z");
  std::vector<Project> projects{project(kAnna, "Open project")};  // not completed: never listed
  for (int i = 0; i < minutesToErase.size(); ++i) {
    Project p = project(QStringLiteral("prj_%1").arg(i, 32, 10, QLatin1Char('0')).toStdString(),
                        "P" + std::to_string(i));
    // Works back from the wanted result: completedAt plus the retention period lands exactly
    // minutesToErase after now. With 30 minutes the project was completed one retention period
    // ago, less half an hour.
    p.completedAt = now + std::chrono::minutes(minutesToErase[i]) - kRetentionPeriod;
    projects.push_back(p);
  }
  std::optional<RetentionReport> report;
  if (withReport) report = RetentionReport{strings(erased), strings(failed)};

  const auto notices = ui::retentionNotices(projects, report, dismissed, now);
  QStringList gotKeys, gotMessages;
  for (const RetentionNotice& notice : notices) {
    gotKeys << notice.key;
    gotMessages << notice.message;
    // The warning colour of an erased notice depends on the report, so it comes from the row. A
    // soon notice is a warning in every case, and its button key carries the project id so that
    // each notice reopens its own project.
    if (notice.kind == RetentionNotice::Kind::erased) {
      QCOMPARE(notice.warning, erasedWarning);
      QCOMPARE(notice.buttonKey, QStringLiteral("retention-erased-dismiss"));
    } else {
      QVERIFY(notice.warning);
      QCOMPARE(notice.buttonText, QStringLiteral("Keep it: reopen project"));
      QCOMPARE(notice.buttonKey, QStringLiteral("retention-reopen-") + QString::fromStdString(notice.projectId));
    }
  }
  QCOMPARE(gotKeys, keys);
  QCOMPARE(gotMessages, messages);
}

void ProjectStateTest::filter_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<QStringList>("kept");

  QTest::newRow("empty keeps all in order") << QString() << QStringList{"Wedding", "Portraits", "Gala"};
  QTest::newRow("spaces keep all") << QStringLiteral("   ") << QStringList{"Wedding", "Portraits", "Gala"};
  // The query is trimmed and case is ignored on both sides: "  MILLER " finds the customer "anna
  // miller".
  QTest::newRow("capitals find a small customer name") << QStringLiteral("  MILLER ") << QStringList{"Wedding"};
  QTest::newRow("event name") << QStringLiteral("ball") << QStringList{"Gala"};
  // One letter is found in a different field each time: in Wedding's customer, in the name
  // Portraits and in the name Gala. The kept projects stay in list order.
  QTest::newRow("several projects") << QStringLiteral("a") << QStringList{"Wedding", "Portraits", "Gala"};
  // The customer ends in "miller" and the event is "summer", so fields joined by a space would
  // match here. A match has to lie within one field.
  QTest::newRow("no match across fields") << QStringLiteral("miller summer") << QStringList{};
  QTest::newRow("no match across the line break") << QStringLiteral("weddingmiller") << QStringList{};
}

void ProjectStateTest::filter() {
  QFETCH(QString, query);
  QFETCH(QStringList, kept);
  const std::vector<Project> projects{project(kAnna, "Wedding", "anna miller", "summer"),
                                      project(kBen, "Portraits", "Ben", ""),
                                      project("prj_c", "Gala", "", "Winter ball")};
  QCOMPARE(names(filterProjects(projects, query)), kept);
}

void ProjectStateTest::tableFrame_data() {
  QTest::addColumn<int>("available");  // -1: unbounded
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("height");
  QTest::addColumn<bool>("scrolls");

  // The heights follow from 76 for a row and 2 on top: 5 * 76 + 2 = 382. Another 40 is taken from
  // the available room but is not part of the height. Here 460 - 40 - 2 leaves 418, which is 5.5
  // rows; only whole rows are shown, so 5, and the other 7 projects make the table scroll.
  QTest::newRow("12 projects, room for 5.5 rows") << 40 + 2 + 418 << 12 << 5 << 382 << true;
  QTest::newRow("3 projects, room for 5 rows") << 40 + 2 + 380 << 3 << 3 << 230 << false;
  // 380 is exactly 5 * 76, so five projects fit without scrolling. An off-by-one in the comparison
  // would show up here.
  QTest::newRow("exactly as many as fit") << 40 + 2 + 380 << 5 << 5 << 382 << false;
  // At least one row is shown, even if its height of 78 is more than the 10 available.
  QTest::newRow("no room still shows a row") << 10 << 4 << 1 << 78 << true;
  // Without a limit every row counts: 40 * 76 + 2 = 3042, and nothing scrolls.
  QTest::newRow("unbounded shows every row") << -1 << 40 << 40 << 3042 << false;
}

void ProjectStateTest::tableFrame() {
  QFETCH(int, available);
  QFETCH(int, count);
  QFETCH(int, rows);
  QFETCH(int, height);
  QFETCH(bool, scrolls);
  const TableFrame expected{rows, height, scrolls};
  // A negative number in the row stands for "no limit" and becomes an empty optional, since 0 or
  // more is a real amount of room.
  QCOMPARE(ui::tableFrame(available < 0 ? std::nullopt : std::optional<int>(available), count), expected);
}

void ProjectStateTest::header_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("hasProjects");
  QTest::addColumn<bool>("wide");
  QTest::addColumn<bool>("actions");

  // The wide layout starts at 900 exactly, and 899 is narrow. The actions depend only on whether
  // there are projects, never on the width.
  QTest::newRow("wide with projects") << 900 << true << true << true;
  QTest::newRow("narrow with projects") << 899 << true << false << true;
  QTest::newRow("wide without projects") << 1400 << false << true << false;
  QTest::newRow("narrow without projects") << 600 << false << false << false;
}

void ProjectStateTest::header() {
  QFETCH(int, width);
  QFETCH(bool, hasProjects);
  QFETCH(bool, wide);
  QFETCH(bool, actions);
  // The last two members are expected to be equal in every row: both follow from having projects.
  const ListHeader expected{wide, actions, actions};
  QCOMPARE(listHeader(width, hasProjects), expected);
}

void ProjectStateTest::body() {
  ProjectListState state;
  // Projects that are not set yet mean loading, while a list that is set but empty means there are
  // none. The two must stay apart, or the empty page would show before the first answer.
  QCOMPARE(state.body(), ProjectListState::Body::loading);
  state.projects = std::vector<Project>{};
  QCOMPARE(state.body(), ProjectListState::Body::empty);
  QVERIFY(!state.hasProjects());
  state.projects = std::vector<Project>{project(kAnna, "Anna")};
  QCOMPARE(state.body(), ProjectListState::Body::listing);
  // The projects are still set here, so this shows that an error takes precedence over a list
  // loaded earlier.
  state.error = QStringLiteral("Could not load projects: gone");
  QCOMPARE(state.body(), ProjectListState::Body::failed);

  state.query = QStringLiteral("  Zoë Mai ");
  // The message quotes the query trimmed, but with its capitals and accents as typed.
  QCOMPARE(state.noMatchText(), QStringLiteral("No project matches \"Zoë Mai\"."));
  QVERIFY(state.filtered().empty());
}

void ProjectStateTest::fieldChecks_data() {
  QTest::addColumn<int>("field");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("minimum");  // the minimum's text, for the maximum's check
  QTest::addColumn<QString>("message");  // empty: accepted

  const int name = int(CreateField::name), min = int(CreateField::sheetMin), max = int(CreateField::sheetMax);
  const QString whole = QStringLiteral("Enter a whole number of 1 or more.");
  const QString required = QStringLiteral("Project name is required.");

  QTest::newRow("blank name") << name << QStringLiteral("   ") << QString() << required;
  // 124 characters are typed, but the limit applies to the 120 left after trimming.
  QTest::newRow("120 characters after trimming") << name << QStringLiteral("  ") + QString(120, 'x') + "  "
                                                 << QString() << QString();
  QTest::newRow("121 characters") << name << QString(121, QChar(0x00E9)) << QString()
                                  << QStringLiteral("Project name must be 120 characters or fewer.");
  // Only the project name has a length limit; 500 characters pass for the customer.
  QTest::newRow("customer optional") << int(CreateField::customer) << QString(500, 'c') << QString() << QString();
  QTest::newRow("event optional") << int(CreateField::event) << QString() << QString() << QString();
  QTest::newRow("minimum padded") << min << QStringLiteral(" 8 ") << QString() << QString();
  // Six digits are accepted, leading zeros included, and seven are refused further down.
  QTest::newRow("minimum leading zeros") << min << QStringLiteral("000008") << QString() << QString();
  QTest::newRow("minimum empty") << min << QString() << QString() << whole;
  QTest::newRow("minimum zero") << min << QStringLiteral("0") << QString() << whole;
  QTest::newRow("minimum decimal") << min << QStringLiteral("8.5") << QString() << whole;
  // Only the digits 0 to 9 count. A sign is refused although QString::toInt would read "+8" as 8,
  // and so is a digit of another script two rows below.
  QTest::newRow("minimum plus sign") << min << QStringLiteral("+8") << QString() << whole;
  QTest::newRow("minimum seven digits") << min << QStringLiteral("1234567") << QString() << whole;
  QTest::newRow("minimum other script digits") << min << QStringLiteral("٨") << QString() << whole;
  QTest::newRow("maximum below minimum") << max << QStringLiteral("5") << QStringLiteral("8")
                                         << QStringLiteral("Maximum must be at least the minimum.");
  QTest::newRow("maximum equals minimum") << max << QStringLiteral("8") << QStringLiteral("8") << QString();
  // The maximum is compared only if there is a minimum to compare it with. The empty minimum gets
  // its own message, so the maximum is not blamed for it.
  QTest::newRow("maximum over an empty minimum") << max << QStringLiteral("5") << QString() << QString();
  // The maximum must be a number before it is compared, so the message is about the number, not
  // about the minimum.
  QTest::newRow("maximum not a number") << max << QStringLiteral("x") << QStringLiteral("8") << whole;
  QTest::newRow("highlights cleared") << int(CreateField::highlights) << QString() << QString() << whole;
  QTest::newRow("creations cleared") << int(CreateField::creations) << QStringLiteral(" ") << QString() << whole;
}

void ProjectStateTest::fieldChecks() {
  QFETCH(int, field);
  QFETCH(QString, text);
  QFETCH(QString, minimum);
  QFETCH(QString, message);
  CreateProjectForm form;
  // The minimum is set first, so that in the rows that check the minimum itself the text on the
  // next line replaces it. In the other order those rows would check an empty field.
  form[CreateField::sheetMin] = minimum;
  form[static_cast<CreateField>(field)] = text;
  QCOMPARE(checkField(form, static_cast<CreateField>(field)).value_or(QString()), message);
}

void ProjectStateTest::submitSteps() {
  CreateProjectState state;
  QCOMPARE(state.form[CreateField::highlights], QStringLiteral("2"));
  QCOMPARE(state.form[CreateField::creations], QStringLiteral("2"));

  // Nothing is checked until the form is sent; then each field shows its own message.
  state.form[CreateField::sheetMax] = QStringLiteral("5");
  QVERIFY(!state.message(CreateField::name));
  // A refused submit fills in the messages but leaves saving off, so the form stays usable.
  QVERIFY(!state.beginSubmit());
  QVERIFY(!state.saving);
  QCOMPARE(state.message(CreateField::name).value_or(QString()), QStringLiteral("Project name is required."));
  QCOMPARE(state.message(CreateField::sheetMin).value_or(QString()),
           QStringLiteral("Enter a whole number of 1 or more."));
  // 5 is a valid number and the minimum is still empty, so the maximum gets no message.
  QVERIFY(!state.message(CreateField::sheetMax));

  state.form[CreateField::name] = QStringLiteral("  Wedding  ");
  state.form[CreateField::customer] = QStringLiteral(" Anna ");
  state.form[CreateField::sheetMin] = QStringLiteral(" 8 ");
  state.form[CreateField::sheetMax] = QStringLiteral("000014");
  state.error = QStringLiteral("earlier failure");
  QVERIFY(state.beginSubmit());
  QVERIFY(state.saving);
  // An accepted submit clears the failure of the previous try along with all field messages.
  QVERIFY(!state.error);
  for (const auto& message : state.messages) QVERIFY(!message);
  QVERIFY(!state.beginSubmit());  // a second press while saving sends nothing

  const NewProject values = newProjectFrom(state.form);
  QCOMPARE(values.projectName, std::string("  Wedding  "));  // the repository trims
  QCOMPARE(values.customerName, std::string(" Anna "));
  // Numbers are converted here, unlike the texts: " 8 " becomes 8 and "000014" becomes 14.
  QCOMPARE(values.sheetMin, 8);
  QCOMPARE(values.sheetMax, 14);
  QCOMPARE(values.highlightMax, 2);
  QCOMPARE(values.creationMax, 2);

  state.finishSubmit(QStringLiteral("We couldn't save the project. Try again."));
  QVERIFY(!state.saving);
  QCOMPARE(state.form[CreateField::name], QStringLiteral("  Wedding  "));  // kept for another try
  // The finished submit has turned saving off, which is what allows this second try.
  QVERIFY(state.beginSubmit());
}

void ProjectStateTest::enterMovesThroughTheFields() {
  QList<int> order;
  std::optional<CreateField> field = CreateField::name;
  // The walk ends only when nextField() returns nothing after the last field. The numbers 0 to 6
  // show that Enter follows the order of the enumerators and leaves no field out.
  for (; field; field = nextField(*field)) order << int(*field);
  QCOMPARE(order, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
  QVERIFY(createFieldInfo(CreateField::customer).optional);
  QCOMPARE(createFieldInfo(CreateField::sheetMax).hint, QStringLiteral("e.g. 14"));
}

void ProjectStateTest::failureTexts() {
  const ProjectValidationException rejected({{"project_name", "Project name is required."},
                                             {"sheet_max", "Maximum must be at least the minimum."}});
  // The messages of a validation failure are meant for the user and are joined with "; ", without
  // their field names.
  QCOMPARE(createFailureText(std::make_exception_ptr(rejected)),
           QStringLiteral("Project name is required.; Maximum must be at least the minimum."));
  // Any other failure is logged in full while the user sees a general sentence. The expected
  // warning must be announced before the call, and the test fails if it does not come.
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("disk full"));
  QCOMPARE(createFailureText(std::make_exception_ptr(std::runtime_error("disk full"))),
           QStringLiteral("We couldn't save the project. Try again."));
}

void ProjectStateTest::busyHoldsAddUp() {
  BusyProjects busy;
  {
    // Holds are counted for each project, and the end of a block releases the ones made in it.
    // busy is declared outside so that it outlives them all.
    BusyProjects::Hold checking = busy.hold(kAnna);
    {
      BusyProjects::Hold working = busy.hold(kAnna);
      QVERIFY(busy.isBusy(kAnna));
    }
    QVERIFY(busy.isBusy(kAnna));  // still checked
    QVERIFY(!busy.isBusy(kBen));
    // Moving hands the hold over without a gap, and the emptied one must release nothing: both
    // objects end with this block, but only one hold is given back.
    BusyProjects::Hold moved = std::move(checking);
    QVERIFY(busy.isBusy(kAnna));
  }
  QVERIFY(!busy.isBusy(kAnna));
}

QTEST_GUILESS_MAIN(ProjectStateTest)
#include "project_state_test.moc"
