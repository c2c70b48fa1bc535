// The row, its pill, thumbnail and header as widgets: keys, forms by width, taps, the menu and
// the colours painted per theme.

#include <QtTest>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "core/util/files.h"
#include "tests/support/temp_dir.h"
#include "assets/assets.h"
#include "ui/kit/animation.h"
#include "ui/kit/image_cache.h"
#include "ui/kit/testing.h"
#include "ui/projects/project_card.h"
#include "ui/projects/status_pill.h"

using namespace sorvia;
using namespace sorvia::ui;
namespace fs = std::filesystem;

// Drives the project row, its pill and thumbnail and the table header as real widgets. The row
// tests put a ProjectCard into a window, set its geometry by hand and look up its parts by object
// name, which is a prefix followed by the project id. Menus and pictures are finished by later
// events, so those tests run kit::settleEvents before they look. The thumbnail cache is shared
// between the tests, so the picture tests write their files to a temporary folder of their own.
// The macros let test columns and signal arguments carry these types.
Q_DECLARE_METATYPE(DashboardStatus)
Q_DECLARE_METATYPE(Brightness)
Q_DECLARE_METATYPE(std::optional<sorvia::ui::ProjectSummary>)

namespace {

const std::string kId = "prj_" + std::string(32, 'b');

Project project() {
  Project p;
  p.projectId = kId;
  p.projectName = "Autumn";
  p.customerName = "Anna";
  p.sourceFolder = "/photos";
  p.updatedAt = Timestamp(std::chrono::seconds(1773532799));
  return p;
}

// A row with everything but the picture filled in: one selection back, counts and a package. Tests
// of other states start from this and clear fields.
ProjectSummary ready(std::optional<fs::path> thumbnail = std::nullopt) {
  ProjectSummary s;
  s.hasSourceFolder = true;
  s.photoCount = 1200;
  s.thumbnailPath = std::move(thumbnail);
  s.selectionCount = 1;
  s.selectedCount = 40;
  s.rejectedCount = 2;
  s.packagePath = "/root/" + kId + "/packages/" + kId + "_r1.qvet";
  return s;
}

QPalette paletteWithWindow(QColor window) {
  QPalette p;
  p.setColor(QPalette::Window, window);
  return p;
}

// Searches the whole tree below root by type and object name, and gives null when nothing matches.
// Callers that use the result directly rely on the part being there even while it is hidden.
template <class W>
W* find(QWidget& root, const QString& key) {
  return root.findChild<W*>(key);
}

fs::path writeJpeg(const fs::path& file) {
  QImage picture(400, 300, QImage::Format_RGB32);
  picture.fill(Qt::red);
  // QVERIFY returns without a value, so it cannot be used in a function that returns one; qFatal
  // ends the run instead.
  if (!picture.save(QString::fromStdString(pathToUtf8(file)), "JPG")) qFatal("cannot write %s", file.c_str());
  return file;
}

QString key(const char* prefix) { return QString::fromLatin1(prefix) + QString::fromStdString(kId); }

}  // namespace

class ProjectCardTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    kit::setAnimationScale(0);
    assets::initAssets();
  }

  void keysOfAReadyRow() {
    QWidget window;
    auto* card = new ProjectCard(ProjectCardState(project(), SummaryReady{ready()}, false), false, &window);
    window.resize(1000, 200);
    card->setGeometry(0, 0, 1000, ProjectCard::kRowHeight);
    window.show();
    QCOMPARE(card->objectName(), key("project-card-"));
    for (const char* prefix : {"status-pill-", "photos-", "selections-", "updated-", "open-project-", "project-menu-"}) {
      QVERIFY2(find<QWidget>(window, key(prefix)), prefix);
    }
    // isVisibleTo asks whether the part would show if the card did, so the answer does not depend
    // on the window being on screen. The waiting text exists in this row too, but hidden.
    QVERIFY(find<QWidget>(window, key("selections-"))->isVisibleTo(card));
    QVERIFY(!find<QWidget>(window, key("waiting-"))->isVisibleTo(card));
    QCOMPARE(find<StatusPill>(window, key("status-pill-"))->status(), DashboardStatus::selectionReceived);
    QCOMPARE(find<QPushButton>(window, key("open-project-"))->size(), QSize(100, 42));
    QCOMPARE(find<QToolButton>(window, key("project-menu-"))->toolTip(), QStringLiteral("More"));
  }

  // A new state reaches the same widgets: the pill follows, the waiting text replaces counts.
  void newStateUpdatesTheRow() {
    QWidget window;
    auto* card = new ProjectCard(ProjectCardState(project(), SummaryLoading{}, false), true, &window);
    card->setGeometry(0, 0, 1000, ProjectCard::kRowHeight);
    window.show();
    auto* pill = find<StatusPill>(window, key("status-pill-"));
    QCOMPARE(pill->status(), DashboardStatus::checking);
    ProjectSummary sent = ready();
    sent.selectionCount = 0;
    sent.selectedCount = sent.rejectedCount = std::nullopt;
    card->setState(ProjectCardState(project(), SummaryReady{sent}, false));
    // The same pointer shows that the pill was updated and not rebuilt, so pointers to it stay
    // valid across this setState.
    QCOMPARE(find<StatusPill>(window, key("status-pill-")), pill);
    QCOMPARE(pill->status(), DashboardStatus::packageReady);
    QVERIFY(find<QWidget>(window, key("waiting-"))->isVisibleTo(card));
    QVERIFY(!find<QWidget>(window, key("selections-"))->isVisibleTo(card));
  }

  void forms_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("updatedShown");
    QTest::addColumn<int>("height");  // 0: taller than a table row
    // The card is 24 wider than the inner width that the column geometry works with: 918 gives
    // 894, the first width with Last updated, and 809 gives 785, one below the table.
    QTest::newRow("full") << 894 + 24 << true << ProjectCard::kRowHeight;
    QTest::newRow("no Last updated") << 893 + 24 << false << ProjectCard::kRowHeight;
    QTest::newRow("table minimum") << 786 + 24 << false << ProjectCard::kRowHeight;
    QTest::newRow("compact") << 785 + 24 << true << 0;
  }

  void forms() {
    QFETCH(int, width);
    QFETCH(bool, updatedShown);
    QFETCH(int, height);
    QWidget window;
    auto* card = new ProjectCard(ProjectCardState(project(), SummaryReady{ready()}, false), false, &window);
    card->setGeometry(0, 0, width, card->heightForWidth(width));
    window.resize(width, 400);
    window.show();
    if (height > 0) {
      QCOMPARE(card->heightForWidth(width), height);
    } else {
      QVERIFY(card->heightForWidth(width) > ProjectCard::kRowHeight);
    }
    auto* updated = find<QLabel>(window, key("updated-"));
    QCOMPARE(updated->isVisibleTo(card), updatedShown);
    // The compact form has no column for the date, so the label itself says what it is. A height
    // above 0 marks the table rows of the data.
    QCOMPARE(updated->text(), height > 0 ? QStringLiteral("2026-03-14") : QStringLiteral("Updated 2026-03-14"));
    // Every part stays inside the row.
    for (const char* prefix : {"status-pill-", "open-project-", "project-menu-"}) {
      // geometry() is relative to the parent, so this comparison holds for parts that are direct
      // children of the card.
      QVERIFY2(card->rect().contains(find<QWidget>(window, key(prefix))->geometry()), prefix);
    }
  }

  void tapsOpen() {
    QWidget window;
    auto* card = new ProjectCard(ProjectCardState(project(), SummaryFailed{}, false), false, &window);
    card->setGeometry(0, 0, 1000, ProjectCard::kRowHeight);
    window.show();
    QSignalSpy opened(card, &ProjectCard::openRequested);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(400, 30));
    QTest::mouseClick(find<QPushButton>(window, key("open-project-")), Qt::LeftButton);
    QTest::mouseClick(card, Qt::RightButton, {}, QPoint(400, 30));
    // Three clicks, two signals: one for the row and one for the button. The right click opens
    // nothing, and the click on the button is not reported a second time by the row under it.
    QCOMPARE(opened.count(), 2);
  }

  void menuChoiceCarriesTheSummary_data() {
    QTest::addColumn<bool>("isReady");
    QTest::newRow("ready") << true;
    QTest::newRow("failed") << false;
  }

  void menuChoiceCarriesTheSummary() {
    QFETCH(bool, isReady);
    QWidget window;
    window.resize(1000, 400);
    const SummaryState state = isReady ? SummaryState{SummaryReady{ready()}} : SummaryState{SummaryFailed{}};
    auto* card = new ProjectCard(ProjectCardState(project(), state, false), false, &window);
    card->setGeometry(0, 0, 1000, ProjectCard::kRowHeight);
    window.show();
    QSignalSpy chosen(card, &ProjectCard::menuChosen);
    QTest::mouseClick(find<QToolButton>(window, key("project-menu-")), Qt::LeftButton);
    kit::settleEvents();
    auto* remove = window.findChild<QWidget*>(key("delete-project-"));
    QVERIFY(remove);
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    kit::settleEvents();
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).value<ProjectMenuAction>(), ProjectMenuAction::deleteProject);
    const auto summary = chosen.at(0).at(1).value<std::optional<ProjectSummary>>();
    // A failed summary travels as an empty optional, so a receiver has to check it before reading
    // a package path.
    QCOMPARE(summary.has_value(), isReady);
  }

  // The menu outlives no row: deleting the row while its menu is open ends the menu quietly.
  void rowDeletedWhileItsMenuIsOpen() {
    QWidget window;
    window.resize(1000, 400);
    auto* card = new ProjectCard(ProjectCardState(project(), SummaryReady{ready()}, false), false, &window);
    card->setGeometry(0, 0, 1000, ProjectCard::kRowHeight);
    window.show();
    QTest::mouseClick(find<QToolButton>(window, key("project-menu-")), Qt::LeftButton);
    kit::settleEvents();
    QVERIFY(window.findChild<QWidget*>(key("delete-project-")));
    delete card;
    kit::settleEvents();
    // The entries must be gone from the window too, or a later click could still choose for a
    // deleted row.
    QVERIFY(!window.findChild<QWidget*>(key("delete-project-")));
  }

  void thumbnailDecodesOrFallsBack() {
    test::TempDir temp;
    const fs::path good = writeJpeg(temp / "good.jpg");
    const fs::path bad = test::writeFile(temp / "bad.jpg", "not a jpeg");

    // The cache is asked by path and decode width. Checking that it starts without this file makes
    // the later hit proof that the row's own decode filled it.
    QVERIFY(!projectThumbnailCache().contains(QString::fromStdString(pathToUtf8(good)), ProjectThumbnail::kDecodeWidth));
    QWidget window;
    auto* card = new ProjectCard(ProjectCardState(project(), SummaryReady{ready(good)}, false), false, &window);
    kit::settleEvents();
    auto* thumbnail = window.findChild<ProjectThumbnail*>("project-thumbnail");
    QVERIFY(thumbnail);
    QVERIFY(thumbnail->showsImage());
    QVERIFY(projectThumbnailCache().contains(QString::fromStdString(pathToUtf8(good)), ProjectThumbnail::kDecodeWidth));
    // While the next one loads the old picture stays; an undecodable file shows the placeholder.
    card->setState(ProjectCardState(project(), SummaryReady{ready(bad)}, false));
    // No events have run since setState, so this sees the moment before the new result arrives.
    QVERIFY(thumbnail->showsImage());
    kit::settleEvents();
    QVERIFY(!thumbnail->showsImage());
    // Without a path the widget leaves the window at once, with no events run in between, so the
    // thumbnail pointer must not be used after this call.
    card->setState(ProjectCardState(project(), SummaryReady{ready()}, false));
    QVERIFY(!window.findChild<ProjectThumbnail*>("project-thumbnail"));
  }

  // A row deleted while its picture is decoded: the decode it shares with a row still there
  // reaches that row and the cache, quietly.
  void thumbnailOfADeletedRow() {
    // Turns a warning of any text into a failure of this test, so a decode that ends after its row
    // is gone may not complain either.
    QTest::failOnWarning(QRegularExpression(".*"));
    test::TempDir temp;
    const fs::path good = writeJpeg(temp / "good.jpg");
    QWidget window;
    auto* card = new ProjectCard(ProjectCardState(project(), SummaryReady{ready(good)}, false), false);
    new ProjectCard(ProjectCardState(project(), SummaryReady{ready(good)}, false), false, &window);
    delete card;
    kit::settleEvents();
    QVERIFY(projectThumbnailCache().contains(QString::fromStdString(pathToUtf8(good)), ProjectThumbnail::kDecodeWidth));
    auto* kept = window.findChild<ProjectThumbnail*>("project-thumbnail");
    QVERIFY(kept);
    QVERIFY(kept->showsImage());
  }

  void pillColours_data() {
    QTest::addColumn<DashboardStatus>("status");
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<QColor>("window");
    QTest::addColumn<double>("alpha");
    QTest::newRow("package ready, dark") << DashboardStatus::packageReady << Brightness::dark << QColor(0x1C1B22) << 0.16;
    QTest::newRow("package ready, light") << DashboardStatus::packageReady << Brightness::light << QColor(0xFFFFFF) << 0.12;
    QTest::newRow("needs attention, dark") << DashboardStatus::needsAttention << Brightness::dark << QColor(0x101010) << 0.16;
    QTest::newRow("needs attention, light") << DashboardStatus::needsAttention << Brightness::light << QColor(0xF7F7FA) << 0.12;
    QTest::newRow("checking, light") << DashboardStatus::checking << Brightness::light << QColor(0xFFFFFF) << 0.12;
  }

  // The painted background is the status colour of the palette's brightness, faint over the window.
  void pillColours() {
    QFETCH(DashboardStatus, status);
    QFETCH(Brightness, brightness);
    QFETCH(QColor, window);
    QFETCH(double, alpha);
    const StatusPillLook look = statusPillLook(status, brightness);
    // rgb() carries an opaque alpha in its top byte; the mask leaves the 24 bits of red, green and
    // blue for the comparison.
    QCOMPARE(look.foreground.rgb() & 0xFFFFFFu, dashboardStatusColor(status, brightness));
    QVERIFY(qAbs(look.background.alphaF() - alpha) < 0.01);

    StatusPill pill(status);
    pill.setPalette(paletteWithWindow(window));
    // The pill's background is translucent, so the window colour must be painted under it for the
    // blend below to come out.
    pill.setAutoFillBackground(true);
    pill.resize(pill.sizeHint());
    QCOMPARE(brightnessOf(pill.palette()), brightness);
    const QImage image = pill.grab().toImage();
    // A few pixels in from the left at half height, to land on the background rather than on the
    // text.
    const QColor painted = image.pixelColor(StatusPill::kRadius / 2 + 2, image.height() / 2);
    // A share alpha of the status colour over the rest of the window colour: a channel of 0 over
    // 255 at 0.12 gives 255 - 30.6 = 224.4. The tolerance of 2 allows for 8-bit rounding.
    const auto blend = [&](int over, int under) { return under + (over - under) * alpha; };
    QVERIFY(qAbs(painted.red() - blend(look.foreground.red(), window.red())) <= 2);
    QVERIFY(qAbs(painted.green() - blend(look.foreground.green(), window.green())) <= 2);
    QVERIFY(qAbs(painted.blue() - blend(look.foreground.blue(), window.blue())) <= 2);
  }

  void headerTitlesFollowTheColumns() {
    ProjectTableHeader header;
    header.resize(893 + 24, ProjectTableHeader::kHeight);
    header.show();
    QStringList shown;
    for (auto* label : header.findChildren<QLabel*>()) {
      if (label->isVisibleTo(&header) && !label->text().isEmpty()) shown << label->text();
    }
    QCOMPARE(shown, (QStringList{"Project", "Status", "Photos", "Selections"}));
    header.resize(894 + 24, ProjectTableHeader::kHeight);
    // Index 4 is the fifth title, Last updated, which relies on the order in which the labels were
    // added. It comes back at the same inner width of 894 as in the rows, so the header stays
    // aligned with them.
    QVERIFY(header.findChildren<QLabel*>().at(4)->isVisibleTo(&header));
  }
};

QTEST_MAIN(ProjectCardTest)
#include "project_card_test.moc"
