// What a project row decides: the column geometry shared with the header, its texts and its
// menu.

#include <QtTest>

#include <climits>
#include <numeric>

#include "ui/projects/project_card_state.h"

using namespace sorvia;
using namespace sorvia::ui;

using Widths = QList<double>;

// Checks, without a window, the decisions behind a project row: ProjectTableColumns splits the
// inner width into columns, and ProjectCardState turns a project, its summary state and a start-up
// flag into texts and menu entries. The date and count formatters are checked beside them. The
// tests are data-driven: a slot ending in _data fills a table, and QTest runs the slot of the same
// name once per row. They share no state; projects and summaries are built anew. The macro below
// lets a table column carry the summary variant.
Q_DECLARE_METATYPE(SummaryState)

namespace {

Project project(std::optional<std::string> sourceFolder = std::nullopt) {
  Project p;
  p.projectId = "prj_" + std::string(32, 'a');
  p.projectName = "Autumn";
  p.sourceFolder = std::move(sourceFolder);
  p.updatedAt = Timestamp(std::chrono::seconds(1773532799));  // 2026-03-14T23:59:59Z
  return p;
}

// selectionCount follows whether selected is set, not its value, so a selected count of 0 still
// means that one selection came back. photoCount is left for the caller to set.
ProjectSummary summaryWith(std::optional<int> selected, std::optional<int> rejected, bool package = false) {
  ProjectSummary s;
  s.hasSourceFolder = true;
  s.selectionCount = selected ? 1 : 0;
  s.selectedCount = selected;
  s.rejectedCount = rejected;
  if (package) s.packagePath = "/root/prj/packages/prj_r1.qvet";
  return s;
}

// Keeps an absent text apart from an empty one, which a plain conversion to QString would merge.
QString text(const std::optional<std::string>& value) {
  return value ? QString::fromStdString(*value) : QStringLiteral("<none>");
}

}  // namespace

class ProjectCardStateTest : public QObject {
  Q_OBJECT

 private slots:
  // The minimum widths add up to 894, and to 786 without the 108 of Last updated. That is why 894
  // is the first width with six columns and 786 the smallest table.
  void columnWidths_data() {
    QTest::addColumn<double>("innerWidth");
    QTest::addColumn<Widths>("expected");
    QTest::newRow("full width: all at their minimum") << 894.0 << Widths{190, 238, 80, 126, 108, 152};
    // At 893 the sixth column is hidden and 893 - 786 = 107 is left over. By weight, Photos,
    // Selections and the last column would fall below their minimums, so they stay there and
    // Project takes the whole rest: 190 + 107 = 297.
    QTest::newRow("one below: Last updated hides") << 893.0 << Widths{297, 238, 80, 126, 0, 152};
    QTest::newRow("table minimum: Project gets its minimum") << 786.0 << Widths{190, 238, 80, 126, 0, 152};
    // Status keeps its 238, so 1200 - 238 = 962 is shared by the weights 468, 113, 165, 170 and
    // 194, whose sum is 1110. Photos, for example, gets 113 * 962 / 1110, about 97.9, which is
    // above its minimum of 80.
    QTest::newRow("wide: Status pinned, the rest by weight")
        << 1200.0 << Widths{468 * 962 / 1110.0, 238, 113 * 962 / 1110.0, 165 * 962 / 1110.0, 170 * 962 / 1110.0, 194 * 962 / 1110.0};
  }

  void columnWidths() {
    QFETCH(double, innerWidth);
    QFETCH(Widths, expected);
    const auto widths = ProjectTableColumns::widths(innerWidth);
    for (int i = 0; i < ProjectTableColumns::kCount; ++i) {
      QVERIFY2(qAbs(widths[static_cast<std::size_t>(i)] - expected[i]) < 1e-9, qPrintable(QString::number(i)));
    }
  }

  // From the table minimum up, the row is filled exactly and no visible column is too narrow.
  void columnWidthsFillTheRow_data() {
    QTest::addColumn<double>("innerWidth");
    // 893.99 and 894.0 lie on the two sides of the step where Last updated appears, and the
    // fractions check that no width is rounded before it is shared out.
    for (double w : {786.0, 787.5, 850.0, 893.0, 893.99, 894.0, 900.0, 1000.0, 1280.0, 2560.0, 10000.0}) {
      QTest::newRow(qPrintable(QString::number(w))) << w;
    }
  }

  void columnWidthsFillTheRow() {
    QFETCH(double, innerWidth);
    const auto widths = ProjectTableColumns::widths(innerWidth);
    QVERIFY(qAbs(std::accumulate(widths.begin(), widths.end(), 0.0) - innerWidth) < 1e-6);
    const bool updatedShown = innerWidth >= ProjectTableColumns::fullInnerWidth;
    for (int i = 0; i < ProjectTableColumns::kCount; ++i) {
      const double w = widths[static_cast<std::size_t>(i)];
      if (i == ProjectTableColumns::kUpdatedColumn && !updatedShown) {
        QCOMPARE(w, 0.0);
      } else {
        QVERIFY2(w >= ProjectTableColumns::kMinWidths[static_cast<std::size_t>(i)] - 1e-9, qPrintable(QString::number(i)));
      }
    }
  }

  void forms_data() {
    QTest::addColumn<double>("innerWidth");
    QTest::addColumn<bool>("table");
    QTest::newRow("785") << 785.0 << false;
    QTest::newRow("785.9") << 785.9 << false;
    QTest::newRow("786") << 786.0 << true;
    QTest::newRow("1280") << 1280.0 << true;
  }

  void forms() {
    QFETCH(double, innerWidth);
    QFETCH(bool, table);
    QCOMPARE(ProjectCardState::tableForm(innerWidth), table);
  }

  void subtitle_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("expected");
    QTest::newRow("both") << "Anna" << "Wedding" << QString::fromUtf8("Anna \u00B7 Wedding");
    QTest::newRow("customer only") << "Anna" << "" << "Anna";
    QTest::newRow("event only") << "" << "Wedding" << "Wedding";
    QTest::newRow("neither") << "" << "" << "No customer or event set";
  }

  void subtitle() {
    QFETCH(QString, customer);
    QFETCH(QString, event);
    QFETCH(QString, expected);
    Project p = project();
    p.customerName = customer.toStdString();
    p.eventName = event.toStdString();
    QCOMPARE(QString::fromStdString(ProjectCardState(p, SummaryLoading{}, false).subtitle()), expected);
  }

  void cells_data() {
    QTest::addColumn<SummaryState>("summary");
    QTest::addColumn<bool>("startupAttention");
    QTest::addColumn<QString>("photos");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<QString>("selections");

    ProjectSummary counted = summaryWith(1234, std::nullopt);
    counted.photoCount = 1234567;
    QTest::newRow("loading") << SummaryState{SummaryLoading{}} << false << "<none>" << false << "<none>";
    QTest::newRow("failed") << SummaryState{SummaryFailed{}} << false << "<none>" << false << "<none>";
    QTest::newRow("package sent, nothing back")
        << SummaryState{SummaryReady{summaryWith(std::nullopt, std::nullopt, true)}} << false << "<none>" << true << "<none>";
    // The start-up reports win the pill, so the row no longer waits.
    QTest::newRow("package sent, start-up attention")
        << SummaryState{SummaryReady{summaryWith(std::nullopt, std::nullopt, true)}} << true << "<none>" << false << "<none>";
    QTest::newRow("selection with package")
        << SummaryState{SummaryReady{summaryWith(12, 3, true)}} << false << "<none>" << false << "12 / 3";
    // With a selection back, an absent rejected count is shown as 0 rather than hiding the text.
    QTest::newRow("grouped, rejected absent") << SummaryState{SummaryReady{counted}} << false << "1,234,567" << false << "1,234 / 0";
    // A preview run was killed after 25 of 80 photos: the package of 25 waits for no customer.
    ProjectSummary killed = summaryWith(std::nullopt, std::nullopt, true);
    // 25 present and 55 missing previews give the total in the text: 25 + 55 = 80. The package
    // path is set, and still the row must not wait.
    killed.photoCount = 25;
    killed.previewsMissing = 55;
    QTest::newRow("previews of a killed run") << SummaryState{SummaryReady{killed}} << false << "25 of 80" << false
                                              << "<none>";
  }

  void cells() {
    QFETCH(SummaryState, summary);
    QFETCH(bool, startupAttention);
    QFETCH(QString, photos);
    QFETCH(bool, waiting);
    QFETCH(QString, selections);
    const ProjectCardState state(project("/photos"), summary, startupAttention);
    QCOMPARE(text(state.photosText()), photos);
    QCOMPARE(state.waitingForCustomer(), waiting);
    QCOMPARE(text(state.selectionsText()), selections);
  }

  void menu_data() {
    QTest::addColumn<QString>("sourceFolder");  // "<none>" for absent
    QTest::addColumn<SummaryState>("summary");
    QTest::addColumn<QStringList>("entries");
    const QString del = QString::fromUtf8("Delete project\u2026");
    const SummaryState withPackage = SummaryReady{summaryWith(std::nullopt, std::nullopt, true)};
    QTest::newRow("folder and package")
        << "/photos" << withPackage << QStringList{"Show photo folder in Explorer", "Show package folder", "-", del};
    QTest::newRow("package only") << "<none>" << withPackage << QStringList{"Show package folder", "-", del};
    QTest::newRow("folder, summary loading")
        << "/photos" << SummaryState{SummaryLoading{}} << QStringList{"Show photo folder in Explorer", "-", del};
    // An empty folder counts as none, and a failed summary offers no package entry, so delete
    // stands alone with no divider above it.
    QTest::newRow("empty folder text, failed summary") << "" << SummaryState{SummaryFailed{}} << QStringList{del};
    QTest::newRow("ready without package")
        << "<none>" << SummaryState{SummaryReady{summaryWith(1, 1)}} << QStringList{del};
  }

  void menu() {
    QFETCH(QString, sourceFolder);
    QFETCH(SummaryState, summary);
    QFETCH(QStringList, entries);
    const auto folder = sourceFolder == "<none>" ? std::nullopt : std::optional(sourceFolder.toStdString());
    const auto menu = ProjectCardState(project(folder), summary, false).menuEntries();
    QStringList labels;
    // An entry without an action is the divider. The label is converted with its length, so it
    // need not end in a zero byte.
    for (const auto& e : menu) labels << (e.action ? QString::fromUtf8(e.label.data(), static_cast<qsizetype>(e.label.size())) : "-");
    QCOMPARE(labels, entries);
    // back() needs a menu that is not empty. QCOMPARE returns from the test on a mismatch, and no
    // expected list is empty, so an empty menu stops above.
    QVERIFY(menu.back().danger);
    QCOMPARE(menu.back().action, std::optional(ProjectMenuAction::deleteProject));
    QCOMPARE(std::count_if(menu.begin(), menu.end(), [](const auto& e) { return e.danger; }), 1);
  }

  void dates_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("last second of a day") << qint64(1773532799) << "2026-03-14";
    QTest::newRow("first second of the next") << qint64(1773532800) << "2026-03-15";
    QTest::newRow("single-digit month and day") << qint64(1736035200) << "2025-01-05";
    // Noon on the last day of the year 999: the year is not padded to four digits, while month and
    // day are padded to two.
    QTest::newRow("a year of three digits") << qint64(-30610267200) << "999-12-31";
  }

  // The tests run in UTC; local time is the zone's.
  void dates() {
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(formatDate(Timestamp(std::chrono::seconds(seconds)))), expected);
  }

  void counts_data() {
    QTest::addColumn<qlonglong>("n");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 0LL << "0";
    QTest::newRow("999") << 999LL << "999";
    QTest::newRow("1000") << 1000LL << "1,000";
    QTest::newRow("1234567") << 1234567LL << "1,234,567";
    // The comma is placed by counting digits, not characters. With -999 the sign must not be taken
    // for a digit, which would give -,999.
    QTest::newRow("-1000") << -1000LL << "-1,000";
    QTest::newRow("-999") << -999LL << "-999";
    // Its positive counterpart does not fit the type, so a formatter that negates the number first
    // would overflow here.
    QTest::newRow("lowest") << qlonglong(LLONG_MIN) << "-9,223,372,036,854,775,808";
  }

  void counts() {
    QFETCH(qlonglong, n);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(formatCount(n)), expected);
  }
};

QTEST_GUILESS_MAIN(ProjectCardStateTest)
#include "project_card_state_test.moc"
