// The status a project row shows: every step of the precedence, each against the facts that
// would otherwise win below it.

#include <QtTest>

#include "ui/projects/dashboard_status.h"

using namespace sorvia::ui;

// The macro specializes a Qt template, so it stands outside every namespace; it lets the type
// travel through the test's data columns.
Q_DECLARE_METATYPE(DashboardStatus)

namespace {

// One value for each alternative of SummaryState, so a row can name the state without building it.
enum class Kind { loading, ready, failed };

// The rows fill this by position, so a new field belongs at the end. Facts{false, false, 0, true,
// true, 25, 55} reads as no attention, not arranged, no selections, a package, a source folder, 25
// photos and 55 previews missing, with the last field at its default.
struct Facts {
  bool needsAttention = false;
  bool arranged = false;
  int selections = 0;
  bool package = false;
  bool source = false;
  int photos = -1;  // absent
  int previewsMissing = 0;
  bool packageOutOfDate = false;
};

SummaryState stateOf(Kind kind, const Facts& f) {
  // A loading or failed summary carries no facts, so those given with it are dropped.
  if (kind == Kind::loading) return SummaryLoading{};
  if (kind == Kind::failed) return SummaryFailed{};
  ProjectSummary s;
  s.needsAttention = f.needsAttention;
  s.arranged = f.arranged;
  s.selectionCount = f.selections;
  if (f.package) s.packagePath = "/p/packages/prj_r1.qvet";
  s.hasSourceFolder = f.source;
  // Below zero the count stays unset, which is a different input from a count of 0; the rows test
  // both.
  if (f.photos >= 0) s.photoCount = f.photos;
  s.previewsMissing = f.previewsMissing;
  s.packageOutOfDate = f.packageOutOfDate;
  return SummaryReady{s};
}

}  // namespace

// Has to follow the namespace above, because the types must be declared before the macro can name
// them.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Facts)

class DashboardStatusTest : public QObject {
  Q_OBJECT

 private slots:
  void derivation_data() {
    QTest::addColumn<bool>("startupAttention");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Facts>("facts");
    QTest::addColumn<DashboardStatus>("expected");

    // The two package freshness fields keep their defaults, so "attention over everything" is
    // decided by needsAttention alone and not by a stale package.
    const Facts everything{true, true, 2, true, true, 10};
    const Facts quiet{};
    // Start-up attention is tried with each kind of summary, since it must win even when nothing
    // is known about the project yet.
    QTest::newRow("start-up attention over a loading summary") << true << Kind::loading << quiet << DashboardStatus::needsAttention;
    QTest::newRow("start-up attention over a failed summary") << true << Kind::failed << quiet << DashboardStatus::needsAttention;
    QTest::newRow("start-up attention over a draft") << true << Kind::ready << quiet << DashboardStatus::needsAttention;
    QTest::newRow("loading") << false << Kind::loading << quiet << DashboardStatus::checking;
    QTest::newRow("failed") << false << Kind::failed << quiet << DashboardStatus::unavailable;
    QTest::newRow("attention over everything") << false << Kind::ready << everything << DashboardStatus::needsAttention;
    // From here on each row switches off the fact that won before and leaves the lower ones set,
    // so a wrong order of tests in the derivation gives a different status.
    QTest::newRow("arranged over selections and package")
        << false << Kind::ready << Facts{false, true, 2, true, true, 10} << DashboardStatus::arrangementCompleted;
    QTest::newRow("selection over package")
        << false << Kind::ready << Facts{false, false, 1, true, true, 10} << DashboardStatus::selectionReceived;
    QTest::newRow("selection without a package or folder")
        << false << Kind::ready << Facts{false, false, 1, false, false, -1} << DashboardStatus::selectionReceived;
    QTest::newRow("package over previews")
        << false << Kind::ready << Facts{false, false, 0, true, true, 10} << DashboardStatus::packageReady;
    QTest::newRow("package without a folder")
        << false << Kind::ready << Facts{false, false, 0, true, false, -1} << DashboardStatus::packageReady;
    QTest::newRow("previews") << false << Kind::ready << Facts{false, false, 0, false, true, 3} << DashboardStatus::previewsReady;
    // Without the source folder, 3 photos count for nothing and the project is a draft; the row
    // above has the same facts with the folder.
    QTest::newRow("previews need the folder")
        << false << Kind::ready << Facts{false, false, 0, false, false, 3} << DashboardStatus::draft;
    QTest::newRow("folder without previews") << false << Kind::ready << Facts{false, false, 0, false, true, -1} << DashboardStatus::noPackage;
    // A count of 0 must end like an absent one.
    QTest::newRow("folder with zero photos") << false << Kind::ready << Facts{false, false, 0, false, true, 0} << DashboardStatus::noPackage;
    QTest::newRow("nothing") << false << Kind::ready << quiet << DashboardStatus::draft;
    // A package is ready to send only while it holds every photo's current preview.
    QTest::newRow("package of a killed preview run")
        << false << Kind::ready << Facts{false, false, 0, true, true, 25, 55} << DashboardStatus::needsAttention;
    // All 80 photos have their previews and none is missing, so only the out-of-date flag can
    // cause the attention.
    QTest::newRow("package older than the previews")
        << false << Kind::ready << Facts{false, false, 0, true, true, 80, 0, true} << DashboardStatus::needsAttention;
    // The facts of the row above plus one selection: the selection has to be tested before the
    // package's freshness.
    QTest::newRow("selection over an out-of-date package")
        << false << Kind::ready << Facts{false, false, 1, true, true, 80, 0, true} << DashboardStatus::selectionReceived;
    // The same 25 and 55 as with the killed run's package, but without a package they give
    // noPackage: missing previews call for attention only once a package exists.
    QTest::newRow("previews of a killed run are not ready")
        << false << Kind::ready << Facts{false, false, 0, false, true, 25, 55} << DashboardStatus::noPackage;
  }

  void derivation() {
    QFETCH(bool, startupAttention);
    QFETCH(Kind, kind);
    QFETCH(Facts, facts);
    QFETCH(DashboardStatus, expected);
    QCOMPARE(deriveDashboardStatus(startupAttention, stateOf(kind, facts)), expected);
  }

  void looks_data() {
    QTest::addColumn<DashboardStatus>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("icon");
    // The colours below carry a u suffix because a row's values must have exactly the type of
    // their column.
    QTest::addColumn<uint>("dark");
    QTest::addColumn<uint>("light");
    // Draft and noPackage share the icon and both shades, so only the label tells them apart.
    // Checking and unavailable share their shades but differ in label and icon.
    QTest::newRow("draft") << DashboardStatus::draft << "Draft" << "description_outlined" << 0xA1A1AAu << 0x4B5563u;
    QTest::newRow("noPackage") << DashboardStatus::noPackage << "No package" << "description_outlined" << 0xA1A1AAu << 0x4B5563u;
    QTest::newRow("previewsReady") << DashboardStatus::previewsReady << "Previews ready" << "image_outlined" << 0xFBBF24u << 0xB45309u;
    QTest::newRow("packageReady") << DashboardStatus::packageReady << "Package ready" << "inventory_2_outlined" << 0x93C5FDu << 0x1D4ED8u;
    QTest::newRow("selectionReceived")
        << DashboardStatus::selectionReceived << "Selection received" << "fact_check_outlined" << 0x4ADE80u << 0x15803Du;
    QTest::newRow("arrangementCompleted")
        << DashboardStatus::arrangementCompleted << "Arrangement completed" << "check_circle" << 0xC4B5FDu << 0x6D28D9u;
    QTest::newRow("needsAttention") << DashboardStatus::needsAttention << "Needs attention" << "error" << 0xF87171u << 0xDC2626u;
    // The label ends in one ellipsis character; three dots would not compare equal.
    QTest::newRow("checking") << DashboardStatus::checking << QString::fromUtf8("Checking\u2026") << "more_horiz" << 0xA1A1AAu << 0x71717Au;
    QTest::newRow("unavailable") << DashboardStatus::unavailable << "Status unavailable" << "help_outline" << 0xA1A1AAu << 0x71717Au;
  }

  // Each status keeps its own label, icon and both shades (a swapped row shows the wrong pill).
  void looks() {
    QFETCH(DashboardStatus, status);
    QFETCH(QString, label);
    QFETCH(QString, icon);
    QFETCH(uint, dark);
    QFETCH(uint, light);
    // A string_view need not end in a null character, so its length is passed along.
    const auto text = [](std::string_view v) { return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())); };
    QCOMPARE(text(dashboardStatusLabel(status)), label);
    QCOMPARE(text(dashboardStatusIcon(status)), icon);
    QCOMPARE(dashboardStatusColor(status, Brightness::dark), dark);
    QCOMPARE(dashboardStatusColor(status, Brightness::light), light);
  }
};

// Nothing here creates a widget, so the test runs without a GUI application or a display.
QTEST_GUILESS_MAIN(DashboardStatusTest)
#include "dashboard_status_test.moc"
