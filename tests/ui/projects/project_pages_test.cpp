// Wiring of the project list and the create page: keys as object names, what busy disables,
// the header's breakpoint, the banners' buttons and the delete dialog.

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "tests/ui/projects/fake_project_services.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/clock.h"
#include "ui/kit/screen_stack.h"
#include "ui/projects/create_project_page.h"
#include "ui/projects/project_card.h"
#include "ui/projects/project_list_page.h"
#include "ui/shell/sidebar_state.h"
#include "ui/workspace/blocks.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;

namespace {

// The search starts at the window that holds root, not at root itself, so any widget in the window
// serves as the starting point and a dialog outside the page is found too. It goes by object name
// and type together: a widget with the right key but another type gives null, as does a missing
// key.
template <typename W = QWidget>
W* find(const QWidget* root, const QString& key) {
  return root->window()->findChild<W*>(key);
}

// A missing widget counts as not shown, so a negated call passes both for a hidden widget and for
// one that does not exist. Tests that need the widget gone use find instead. Visibility is asked
// relative to the window, so it does not depend on the window really being on screen.
bool shown(const QWidget* root, const QString& key) {
  const QWidget* widget = find(root, key);
  return widget && widget->isVisibleTo(root->window());
}

const QStringList kFieldKeys{"create-project-name",  "create-customer-name", "create-event-name",
                             "create-sheet-min",     "create-sheet-max",     "create-highlight-max",
                             "create-creation-max"};

// A window holding a screen stack, as the shell gives the pages.
struct Window {
  // Declared before the stack, whose initializer takes its address.
  QWidget window;
  kit::ScreenStack* stack = new kit::ScreenStack(&window);
  kit::FakeClock clock;

  Window() {
    window.resize(1200, 800);
    // No layout ties the stack to the window, so every later resize of the window has to be
    // repeated on the stack by hand.
    stack->resize(window.size());
    stack->pushScreen(new QWidget);  // the bottom screen, which never pops
    window.show();
    // QApplication::focusWidget() gives null while no window of the application is active, and the
    // Enter test compares against it.
    QApplication::setActiveWindow(&window);
  }

  // The project list in a window of size, its load answered with listed.
  ProjectListPage* openList(FakeListServices& fake, QSize size, const std::vector<Project>& listed) {
    // The size is set before the page exists, so the page is laid out at that width from the
    // start. The load answered is the first in the fake, so each call needs a fresh one. Events
    // are settled last, which lets callers measure geometry straight away.
    window.resize(size);
    stack->resize(size);
    auto* page = new ProjectListPage(fake.services(), {}, std::nullopt, {}, clock);
    stack->pushScreen(page);
    page->start();
    answer(fake.lists[0], listed);
    settleEvents();
    return page;
  }

  // The page keeps a reference to the queue through the lambda, so the queue must outlive it. The
  // tests declare the queue before the Window for this reason: locals are destroyed in reverse
  // order.
  CreateProjectPage* openCreatePage(Queue<Project>& creates) {
    auto* page = new CreateProjectPage([&creates](NewProject) { return next(creates); }, clock);
    stack->pushScreen(page);
    settleEvents();
    return page;
  }
};

// count projects like Anna's, each with an id of its own.
std::vector<Project> numbered(int count) {
  std::vector<Project> listed;
  for (int i = 0; i < count; ++i) {
    Project project = kAnna;
    // The index is padded to two digits, so ids have equal length up to a count of 100: index 7
    // ends in 07 and index 11 in 11.
    project.projectId = "prj_" + std::string(30, '0') + (i < 10 ? "0" : "") + std::to_string(i);
    listed.push_back(project);
  }
  return listed;
}

// The events a widget receives from the moment it is watched.
struct EventLog : QObject {
  QList<QEvent::Type> types;
  explicit EventLog(QObject* watched) { watched->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    types.append(event->type());
    // False passes the event on to the watched widget, so logging does not change how it behaves.
    return false;
  }
};

}  // namespace

// Each test builds its own fakes and Window. Requests from a page wait in the fakes' queues until
// the test answers or fails them, which lets it check the state in between. Answered requests keep
// their place, so a second load is at index 1 and a queue's size counts all the requests made so
// far. Qt Test runs the slots in declared order and takes the rows of a test from the slot with
// the same name and _data.
class ProjectPagesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs once, before the first test. The tests only settle events before they check, so
  // animations must not take time of their own.
  void initTestCase() { kit::setAnimationScale(0); }
  void createKeysAndEnter();
  void createBusyDisablesEverything();
  void createPopsWithTheProject();
  void listEmptyThenListing();
  void listHeaderFollowsTheWidth();
  void listHeaderSharesTheRowsColumns_data();
  void listHeaderSharesTheRowsColumns();
  void listRowsTakeTheHeadersForm_data();
  void listRowsTakeTheHeadersForm();
  void listBannersDismiss();
  void listSummaryReachesOnlyItsRow();
  void deleteDialog_data();
  void deleteDialog();
};

void ProjectPagesTest::createKeysAndEnter() {
  Queue<Project> creates;
  Window w;
  CreateProjectPage* page = w.openCreatePage(creates);
  for (const QString& key : kFieldKeys) QVERIFY2(find<QLineEdit>(page, key), qPrintable(key));
  QVERIFY(find<QPushButton>(page, "create-project-cancel"));
  QVERIFY(find<QPushButton>(page, "create-project-submit"));
  QCOMPARE(find<QLineEdit>(page, "create-highlight-max")->text(), QStringLiteral("2"));

  // Enter moves on from every field but the last, which submits.
  QLineEdit* name = find<QLineEdit>(page, "create-project-name");
  name->setFocus();
  QTest::keyClicks(name, "Wedding");
  QTest::keyClick(name, Qt::Key_Return);
  QCOMPARE(QApplication::focusWidget(), find<QLineEdit>(page, "create-customer-name"));
  // A minimum of 8 over a maximum of 4 is a range that cannot be met. Enter in the last field then
  // sends nothing, and the error stands at the maximum alone.
  QTest::keyClicks(find<QLineEdit>(page, "create-sheet-min"), "8");
  QTest::keyClicks(find<QLineEdit>(page, "create-sheet-max"), "4");
  QLineEdit* last = find<QLineEdit>(page, "create-creation-max");
  QTest::keyClick(last, Qt::Key_Return);
  QVERIFY(creates.empty());
  QVERIFY(shown(page, "create-sheet-max-error"));
  QVERIFY(!shown(page, "create-sheet-min-error"));

  // Key clicks add to the text already there, so without this the old 4 would stay in the field
  // beside the 14.
  find<QLineEdit>(page, "create-sheet-max")->clear();
  QTest::keyClicks(find<QLineEdit>(page, "create-sheet-max"), "14");
  QTest::keyClick(last, Qt::Key_Return);
  // The first Enter has started a save that is still unanswered. The second must not start
  // another, so the queue holds one request, not two.
  QTest::keyClick(last, Qt::Key_Return);
  QCOMPARE(creates.size(), 1u);
  QVERIFY(!shown(page, "create-sheet-max-error"));
}

void ProjectPagesTest::createBusyDisablesEverything() {
  Queue<Project> creates;
  Window w;
  CreateProjectPage* page = w.openCreatePage(creates);
  page->controller()->setText(CreateField::name, "Wedding");
  page->controller()->setText(CreateField::sheetMin, "1");
  // Equal bounds are a valid range: with 1 and 1 the click below gets as far as a request.
  page->controller()->setText(CreateField::sheetMax, "1");
  QVERIFY(!shown(page, "create-project-progress"));
  QTest::mouseClick(find<QPushButton>(page, "create-project-submit"), Qt::LeftButton);
  QCOMPARE(creates.size(), 1u);

  // The request has not been answered yet, so this is the busy state. It lasts until the failure
  // below.
  for (const QString& key : kFieldKeys) QVERIFY(!find(page, key)->isEnabled());
  QVERIFY(!find(page, "create-project-cancel")->isEnabled());
  QVERIFY(!find(page, "create-project-submit")->isEnabled());
  QVERIFY(shown(page, "create-project-progress"));

  // A failed save gives the fields back for another try. The page shows its own wording, and the
  // exception's "disk full" does not reach the user.
  fail(creates[0], std::runtime_error("disk full"));
  for (const QString& key : kFieldKeys) QVERIFY(find(page, key)->isEnabled());
  QVERIFY(!shown(page, "create-project-progress"));
  QVERIFY(shown(page, "create-project-error"));
  QCOMPARE(find<ErrorBlock>(page, "create-project-error")->message(), QStringLiteral("We couldn't save the project. Try again."));
}

void ProjectPagesTest::createPopsWithTheProject() {
  Queue<Project> creates;
  Window w;
  // Shared, so a result that arrives after a failed check writes nowhere harmful.
  auto result = std::make_shared<std::optional<std::optional<Project>>>();
  // The outer optional stays empty until the push has finished; the inner one is empty when the
  // page closed without a project. Checking *result && **result therefore means finished with a
  // project, and *result && !**result means finished without one.
  auto run = [&w, &creates, result]() -> QCoro::Task<> {
    auto pushing = w.stack->push<Project>(new CreateProjectPage([&](NewProject) { return next(creates); }, w.clock));
    *result = co_await pushing;
  };
  auto running = run();
  settleEvents();
  // The cast holds only because the push has already put the create page on top.
  auto* page = static_cast<CreateProjectPage*>(w.stack->top());
  page->controller()->setText(CreateField::name, "Wedding");
  page->controller()->setText(CreateField::sheetMin, "1");
  page->controller()->setText(CreateField::sheetMax, "2");
  page->controller()->submit();
  answer(creates[0], kAnna);
  QVERIFY(*result && **result);
  QCOMPARE((**result)->projectId, kAnna.projectId);
  // Only the bottom screen from the Window's constructor is left.
  QCOMPARE(w.stack->depth(), 1);

  // Cancel leaves without a result.
  result->reset();
  // The earlier task has finished by now, as the checks on its result show, so it can be replaced.
  running = run();
  settleEvents();
  QTest::mouseClick(find<QPushButton>(w.stack->top(), "create-project-cancel"), Qt::LeftButton);
  settleEvents();
  QVERIFY(*result && !**result);

  // So does the "Projects" crumb.
  result->reset();
  running = run();
  settleEvents();
  QWidget* crumb = find(w.stack->top(), "crumb-Projects");
  QVERIFY(crumb);
  QTest::mouseClick(crumb, Qt::LeftButton);
  settleEvents();
  QVERIFY(*result && !**result);
  w.clock.advance(std::chrono::milliseconds(40));  // the walk's pause, after which it finds the list
  settleEvents();
  // The one request is from the first round; neither Cancel nor the crumb has sent a save.
  QVERIFY(creates.size() == 1u);
}

void ProjectPagesTest::listEmptyThenListing() {
  FakeListServices fake;
  Window w;
  auto* page = new ProjectListPage(fake.services(), {}, std::nullopt, {}, w.clock);
  w.stack->pushScreen(page);
  page->start();
  settleEvents();
  answer(fake.lists[0], {});
  QVERIFY(shown(page, "empty-create-project"));
  QVERIFY(!shown(page, "project-search"));
  QVERIFY(!shown(page, "header-new-project"));

  // The second load gets its own place in the queue, so it is answered at index 1.
  page->controller()->load();
  answer(fake.lists[1], {kAnna, kBen});
  QVERIFY(shown(page, "project-search"));
  QVERIFY(shown(page, "header-new-project"));
  QVERIFY(shown(page, "project-table"));
  QVERIFY(shown(page, "project-card-" + QString::fromStdString(kAnna.projectId)));
  QVERIFY(page->findChild<ProjectTableHeader*>()->isVisibleTo(&w.window));

  QTest::keyClicks(find<QLineEdit>(page, "project-search"), "zz");
  QVERIFY(shown(page, "no-search-results"));
  // No column titles over a table without rows.
  QVERIFY(!page->findChild<ProjectTableHeader*>()->isVisibleTo(&w.window));
  QCOMPARE(find<QLabel>(page, "no-search-results")->text(), QStringLiteral("No project matches \"zz\"."));
  // A row that the search leaves out is removed, not just hidden, which is why this asks find and
  // not shown.
  QVERIFY(!find(page, "project-card-" + QString::fromStdString(kAnna.projectId)));
}

void ProjectPagesTest::listHeaderFollowsTheWidth() {
  FakeListServices fake;
  Window w;
  auto* page = new ProjectListPage(fake.services(), {}, std::nullopt, {}, w.clock);
  w.stack->pushScreen(page);
  page->start();
  answer(fake.lists[0], {kAnna});
  QWidget* search = find(page, "project-search");
  QWidget* button = find(page, "header-new-project");
  // A shared parent is the test's sign of the wide form. At 850 px the two widgets must have
  // different parents.
  const QWidget* wideParent = search->parentWidget();
  QCOMPARE(wideParent, button->parentWidget());  // side by side in the header
  // The search field stays before the button however often the header is placed again.
  for (int width : {1300, 1250, 1200}) {
    w.window.resize(width, 800);
    w.stack->resize(w.window.size());
    settleEvents();
    QVERIFY2(search->geometry().right() < button->geometry().left(), qPrintable(QString::number(width)));
  }

  w.window.resize(850, 700);
  w.stack->resize(w.window.size());
  settleEvents();
  QVERIFY(search->parentWidget() != button->parentWidget());  // on its own row below the bar
  QVERIFY(search->isVisibleTo(&w.window));
  QVERIFY(button->isVisibleTo(&w.window));
}

void ProjectPagesTest::listHeaderSharesTheRowsColumns_data() {
  QTest::addColumn<int>("projects");
  QTest::addColumn<int>("height");
  QTest::addColumn<bool>("scrolls");
  // The count and height are picked together so that two rows fit in 800 px and twelve do not fit
  // in 600 px.
  QTest::newRow("all rows shown") << 2 << 800 << false;
  QTest::newRow("rows scroll") << 12 << 600 << true;
}

// The header's columns stand over the rows' columns, whether the scroll bar takes its room or
// not: the header is exactly as wide as a row, and starts where the rows start.
void ProjectPagesTest::listHeaderSharesTheRowsColumns() {
  QFETCH(int, projects);
  QFETCH(int, height);
  QFETCH(bool, scrolls);
  FakeListServices fake;
  Window w;
  const std::vector<Project> listed = numbered(projects);
  ProjectListPage* page = w.openList(fake, {1200, height}, listed);
  auto* card = find(page, "project-card-" + QString::fromStdString(listed.front().projectId));
  auto* header = page->findChild<ProjectTableHeader*>();
  QVERIFY(card && header && header->isVisibleTo(&w.window));
  // This confirms the premise of the data row. If twelve rows ever fitted, the width checks below
  // would pass without covering the scroll bar.
  QCOMPARE(find(page, "project-table")->findChild<QScrollArea*>()->verticalScrollBar()->isVisibleTo(&w.window), scrolls);
  // Both positions are mapped to the window to give them the same origin, whatever their parents
  // are.
  QCOMPARE(header->mapTo(&w.window, QPoint(0, 0)).x(), card->mapTo(&w.window, QPoint(0, 0)).x());
  QCOMPARE(header->width(), card->width());
}

void ProjectPagesTest::listRowsTakeTheHeadersForm_data() {
  QTest::addColumn<int>("windowWidth");
  QTest::addColumn<int>("projects");
  QTest::addColumn<int>("height");
  // Around the widths where the table's rows just fit, with the scroll bar taking its room and
  // without it.
  for (int width = 1085; width <= 1110; ++width) {
    // The 26 widths from 1085 to 1110, each with and without scrolling, make 52 data rows.
    QTest::addRow("%d px, rows scroll", width) << width << 12 << 600;
    QTest::addRow("%d px, all rows shown", width) << width << 2 << 800;
  }
}

// The header and every row show the same form, and each row holds its Open and menu buttons
// inside itself, so a project can be opened and deleted from the list at every width.
void ProjectPagesTest::listRowsTakeTheHeadersForm() {
  QFETCH(int, windowWidth);
  QFETCH(int, projects);
  QFETCH(int, height);
  FakeListServices fake;
  Window w;
  const std::vector<Project> listed = numbered(projects);
  // The page stands right of the shell's sidebar.
  ProjectListPage* page = w.openList(fake, {windowWidth - kSidebarWidth, height}, listed);
  auto* header = page->findChild<ProjectTableHeader*>();
  QVERIFY(header);
  // The header's own visibility sets what the rows must match, so the test does not need to know
  // the exact width at which the form changes.
  const bool tableForm = header->isVisibleTo(&w.window);
  auto* viewport = find(page, "project-table")->findChild<QScrollArea*>()->viewport();
  for (const Project& project : listed) {
    const QString id = QString::fromStdString(project.projectId);
    auto* card = find(page, "project-card-" + id);
    auto* pill = find(page, "status-pill-" + id);
    QVERIFY(card && pill);
    // One line of cells in the table; Open below the pill in the compact form.
    const QWidget* open = find(page, "open-project-" + id);
    QVERIFY(open);
    // Open starting above the pill's lower edge means they share a line. With a pill from 20 to
    // 44, Open at 18 counts as the table form and Open at 52 as the compact one.
    QCOMPARE(open->mapTo(card, QPoint(0, 0)).y() < pill->mapTo(card, QPoint(0, pill->height())).y(), tableForm);
    for (const QString& key : {"open-project-" + id, "project-menu-" + id}) {
      const QWidget* button = find(page, key);
      QVERIFY2(button && button->isVisibleTo(card), qPrintable(key));
      const QRect inCard(button->mapTo(card, QPoint(0, 0)), button->size());
      QVERIFY2(card->rect().contains(inCard), qPrintable(key));
      const QRect inViewport(button->mapTo(viewport, QPoint(0, 0)), button->size());
      // QRect::right() is left plus width minus one, so in a viewport 1000 px wide the last
      // allowed value is 999. Only the horizontal range is checked, because lower rows may be out
      // of view until the list is scrolled.
      QVERIFY2(inViewport.left() >= 0 && inViewport.right() < viewport->width(), qPrintable(key));
    }
  }
}

void ProjectPagesTest::listBannersDismiss() {
  FakeListServices fake;
  Window w;
  StartupRecovery recovery;
  recovery.arrangeReport = ArrangeStartupReport{{"arr_1"}, {}, {}, {}, {}, {{kAnna.projectId, "arr_2", "x"}}};
  Project finished = kBen;
  // The completion time is set so that 30 hours of the retention period are left: completion plus
  // period equals now plus 30 hours. Now comes from the fake clock, so the result does not depend
  // on when the test runs.
  finished.completedAt = Timestamp(std::chrono::milliseconds(w.clock.now().toMSecsSinceEpoch())) -
                         kRetentionPeriod + std::chrono::hours(30);
  auto* page = new ProjectListPage(fake.services(), recovery, RetentionReport{{"Cleo"}, {}}, {}, w.clock);
  w.stack->pushScreen(page);
  page->start();
  settleEvents();
  QVERIFY(shown(page, "startup-attention"));
  QVERIFY(shown(page, "startup-info"));
  QVERIFY(!find(page, "retention-erased"));  // waits for the list
  answer(fake.lists[0], {kAnna, finished});
  QVERIFY(shown(page, "retention-erased"));

  QTest::mouseClick(find<QPushButton>(page, "startup-info-dismiss"), Qt::LeftButton);
  settleEvents();
  // Dismissing removes the banner from the window instead of hiding it, and the other banner has
  // to stay.
  QVERIFY(!find(page, "startup-info"));
  QVERIFY(shown(page, "startup-attention"));
  QTest::mouseClick(find<QPushButton>(page, "retention-erased-dismiss"), Qt::LeftButton);
  settleEvents();
  QVERIFY(!find(page, "retention-erased"));

  // The key carries the project's id, so the click and the recorded call can both be tied to this
  // one project.
  const QString reopen = "retention-reopen-" + QString::fromStdString(kBen.projectId);
  QTest::mouseClick(find<QPushButton>(page, reopen), Qt::LeftButton);
  QCOMPARE(fake.completionCalls.size(), 1u);
  QCOMPARE(fake.completionCalls[0].first, kBen.projectId);
}

void ProjectPagesTest::listSummaryReachesOnlyItsRow() {
  FakeListServices fake;
  Window w;
  auto* page = new ProjectListPage(fake.services(), {}, std::nullopt, {}, w.clock);
  w.stack->pushScreen(page);
  page->start();
  answer(fake.lists[0], {kAnna, kBen});
  const QString annaKey = "project-card-" + QString::fromStdString(kAnna.projectId);
  const QString benKey = "project-card-" + QString::fromStdString(kBen.projectId);
  auto* anna = find<ProjectCard>(page, annaKey);
  auto* ben = find<ProjectCard>(page, benKey);
  // The parent and both card pointers are kept to show later that the summary updated the existing
  // cards and did not rebuild the rows.
  QWidget* rowsParent = anna->parentWidget();
  // Events left over from building the list must be delivered before the log starts, or they would
  // be counted against the summary.
  settleEvents();

  const EventLog annaEvents(anna);
  // Summaries are requested in row order, so index 1 is Ben's. Answering it before Anna's also
  // shows that the order of arrival does not matter.
  answer(fake.summaries[1], ProjectSummary{});
  QVERIFY(ben->state().summary());
  QVERIFY(!anna->state().summary());
  QCOMPARE(find<ProjectCard>(page, benKey), ben);
  QCOMPARE(find<ProjectCard>(page, annaKey), anna);
  QCOMPARE(anna->parentWidget(), rowsParent);
  QCOMPARE(page->findChildren<ProjectCard*>().size(), 2);
  QCOMPARE(annaEvents.types, QList<QEvent::Type>{});  // neither re-laid out nor re-shown

  // A summary for a row the search hides is there when the search is cleared.
  auto* search = find<QLineEdit>(page, "project-search");
  QTest::keyClicks(search, "Ben");
  QVERIFY(!find(page, annaKey));
  // Anna's card is not in the list at this moment, so the summary has to be kept somewhere other
  // than in the card.
  answer(fake.summaries[0], ProjectSummary{});
  search->clear();
  settleEvents();
  // The card is looked up again because the search removed the earlier one, and the old pointer
  // may no longer be valid.
  QVERIFY(find<ProjectCard>(page, annaKey)->state().summary());
}

void ProjectPagesTest::deleteDialog_data() {
  QTest::addColumn<QString>("answer");  // a button's key, or "escape"
  QTest::addColumn<bool>("erased");
  QTest::newRow("confirmed") << "delete-project-confirm" << true;
  QTest::newRow("cancelled") << "delete-project-cancel" << false;
  QTest::newRow("escape") << "escape" << false;
}

void ProjectPagesTest::deleteDialog() {
  QFETCH(QString, answer);
  QFETCH(bool, erased);
  FakeListServices fake;
  Window w;
  auto* page = new ProjectListPage(fake.services(), {}, std::nullopt, {}, w.clock);
  w.stack->pushScreen(page);
  page->start();
  // The fetched local named answer hides the helper function of the same name, so the call needs
  // its namespace.
  test::answer(fake.lists[0], {kAnna});

  page->controller()->deleteProject(kAnna);
  settleEvents();
  QWidget* dialog = find(page, "delete-project-dialog");
  QVERIFY(dialog && dialog->isVisibleTo(&w.window));
  QVERIFY(find<QLabel>(dialog, QString()) != nullptr);
  if (answer == "escape") {
    // Escape is sent to the layer around the dialog, not to the dialog itself. The cast gives null
    // if the parent is of another type.
    auto* layer = qobject_cast<kit::BlurredDialog*>(dialog->parentWidget());
    QVERIFY(layer);
    QTest::keyClick(layer, Qt::Key_Escape);
  } else {
    QTest::mouseClick(find<QPushButton>(dialog, answer), Qt::LeftButton);
  }
  settleEvents();
  // Only confirming erases; cancel and Escape must leave the queue empty. The dialog closes in all
  // three cases.
  QCOMPARE(fake.erases.size(), erased ? 1u : 0u);
  QVERIFY(!find(page, "delete-project-dialog"));
}

// The macro creates the application object before running the slots. The .moc include after it is
// needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ProjectPagesTest)
#include "project_pages_test.moc"
