// Wiring of the workspace page: keys as object names, the 1100 px breakpoint, the Stop of a
// running scan, what busy disables, the leaving guard, the ready card's send dialog, and the
// finish editor hosted over the content (through a stand-in made by the page's factory).

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include "assets/assets.h"
#include "tests/ui/window_pointer.h"
#include "tests/ui/workspace/fake_page_services.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/busy_circle.h"
#include "ui/kit/clock.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/testing.h"
#include "ui/shell/shell_location_reporter.h"
#include "ui/workspace/blocks.h"
#include "ui/workspace/inline_editor.h"
#include "ui/workspace/workspace_page.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::testing;
using kit::settleEvents;

namespace {

// An empty folder gives a project that still has to choose its photo folder; a path such as
// "/photos" gives one that can scan. The name matters too, as the tests look for "crumb-Ben" in
// the top bar.
Project projectWith(std::optional<std::string> folder) {
  Project p;
  p.projectId = "prj_" + std::string(32, 'b');
  p.projectName = "Ben";
  p.sheetMin = 3;
  p.sheetMax = 15;
  p.sourceFolder = std::move(folder);
  return p;
}

// The minute sets the order in which selections count as received: with s1 at minute 0 and s2 at
// minute 5, the page treats s2 as the latest. The mode set here is the customer's own arranging,
// which ownPages and laterOwnPages change.
ImportedSelection received(std::string id, int minute = 0) {
  ImportedSelection selection;
  selection.submission.submissionId = std::move(id);
  selection.submission.submissionMode = SubmissionMode::completeItMyself;
  // The minute is added as 60 seconds: minute 5 gives 1'773'482'400 + 300 = 1'773'482'700.
  selection.submission.submittedAt = Timestamp(std::chrono::seconds(1'773'482'400 + 60 * minute));
  selection.intact = true;
  return selection;
}

// A selection the photographer arranges, so the page's work happens in the editor.
ImportedSelection ownPages(std::string id) {
  // Built on received() at minute 0, so apart from the mode it equals the customer's kind. With an
  // editor factory set, the page opens the editor for such a selection by itself.
  ImportedSelection selection = received(std::move(id));
  selection.submission.submissionMode = SubmissionMode::photographerFinish;
  return selection;
}

// Stands in for the finish editor: hands the host its toolbar after the frame, takes it back
// when it goes, and closes when the test says so.
class FakeEditor : public QWidget {
 public:
  // Keeps the selection, the host values and the close callback where the tests can reach them,
  // since they act through these members instead of through controls of the editor's own. The
  // toolbar starts hidden and as a child of the editor, until the host places it.
  FakeEditor(QWidget* parent, ImportedSelection shown, EditorHost shared, std::function<void()> close)
      : QWidget(parent), selection(std::move(shown)), host(std::move(shared)), onClose(std::move(close)) {
    setObjectName("fake-editor");
    toolbar = new QWidget(this);
    toolbar->setObjectName("fake-toolbar");
    toolbar->hide();
    // The constructor runs inside the factory call, before the page has been given the widget. The
    // zero timer puts the handover off until the event loop runs, and with this as its context it
    // is dropped if the editor is destroyed first.
    QTimer::singleShot(0, this, [this] {
      if (host.toolbar) host.toolbar->set(toolbar);
    });
  }
  // The host's toolbar value is cleared only while it still names this toolbar, so that one set by
  // a later editor is left alone. The toolbar is deleted by hand because the host moves it into
  // the page's top bar, where it is no longer a child of the editor.
  ~FakeEditor() override {
    if (host.toolbar && host.toolbar->value() == toolbar) host.toolbar->set(nullptr);
    // If the toolbar went first, with whatever widget it was placed in, the QPointer is null and
    // the delete does nothing.
    delete toolbar;
  }

  ImportedSelection selection;
  // The values shared with the page. Its toolbar, bin count and bin switch are tested for null
  // before they are used.
  EditorHost host;
  // Tests call this in place of a click on a close button.
  std::function<void()> onClose;
  QPointer<QWidget> toolbar;
};

// The page hosts the stand-in while this lives.
struct Hosting {
  // The factory is set globally, not per page, so a Hosting must be declared before the Window: a
  // page with the photographer's own pages opens its editor while the Window is still being
  // constructed. Declared first, it is also destroyed last, after the page.
  Hosting() {
    setInlineEditorFactory([](QWidget* parent, Project, ImportedSelection selection, ArrangeServices, EditorHost host,
                              std::function<void()> onClose) -> QWidget* {
      return new FakeEditor(parent, std::move(selection), std::move(host), std::move(onClose));
    });
  }
  // All tests share one process, so the factory is taken away again;
  // withoutAFactoryTheEditorIsAPage relies on there being none.
  ~Hosting() { setInlineEditorFactory({}); }
};

// The disk of a project whose package is made. With no selection received the page shows the ready
// card for it; with one received it goes on to the stage selectionReceived.
DiskFacts packaged() {
  DiskFacts disk;
  disk.manifestCount = 3;
  disk.package = DiskPackage{"/root/prj/packages/prj_r1.QVET", 4096, {}, 3};
  return disk;
}

// One window with the page on its screen stack, over services that wait for the test's answers.
// The widget is declared first and so destroyed last: the stack and the page in it are its
// descendants and go after the fakes and the clock, so nothing they do while being destroyed may
// reach for those. The fake services take the job registry, which therefore stands before them.
struct Window {
  QWidget window;
  kit::FakeClock clock;
  kit::MessageBar bar{&window, clock};
  kit::ScreenStack* stack = new kit::ScreenStack(&window);
  kit::JobRegistry jobs;
  FakeWorkspaceServices fake{jobs};
  // These two operations are separate from the fake workspace services and are handed to the page
  // beside them.
  FakeOp<Project, std::string, std::string> updateSourceFolder;
  FakeOp<std::optional<std::string>, std::string> readAccessCode;
  ProjectWorkspacePage* page = nullptr;
  // Each read of a package record waits for the test, so a reload can be held back.
  static inline bool holdIssuedPackage = false;

  // The standing answers are set before the page is made, so that its first reads find them. The
  // closing settleEvents lets those reads finish: a test starts with the loaded page, not with one
  // still loading.
  Window(int width, Project project, DiskFacts disk = {}, std::vector<ImportedSelection> selections = {},
         std::vector<ArrangementInfo> arrangements = {}) {
    window.resize(width, 720);
    stack->resize(window.size());
    // An empty screen under the page, so that leaving has somewhere to go. The stack's depth is
    // therefore 2 while the page is there and 1 once it has gone back.
    stack->pushScreen(new QWidget);
    fake.readDisk.answerAlways(disk);
    readAccessCode.answerAlways(std::nullopt);
    fake.listImports.answerAlways(std::move(selections));
    fake.listArrangements.answerAlways(std::move(arrangements));
    fake.outputFolder.answerAlways(std::nullopt);
    // The constructor is the one place that reads the flag, so a test sets it before making the
    // Window and puts it back right after. Held back, the read stays open until the test answers
    // or fails it.
    if (!holdIssuedPackage) fake.readIssuedPackage.answerAlways(std::nullopt);
    WorkspacePageServices services = fakePageServices(fake, updateSourceFolder, readAccessCode, jobs);
    page = new ProjectWorkspacePage(std::move(project), std::move(services), clock);
    stack->pushScreen(page);
    window.show();
    // Qt reports a focus widget only for an active window, and several tests compare
    // QApplication::focusWidget().
    QApplication::setActiveWindow(&window);
    settleEvents();
  }
  // This body runs before the members are destroyed, while the fakes can still fail the calls a
  // test left open. Open dialogs and the menu are taken away first.
  ~Window() {
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    // With no menu open find() returns null, and deleting null does nothing.
    delete find("win-menu");
    failWhatIsOpen(fake.scan, fake.processPreviews, fake.createPackage, fake.pickFolder, fake.openPackageFolder,
                   updateSourceFolder, fake.setCompleted, fake.pickFile, fake.importBytes, fake.checkUndo,
                   fake.readIssuedPackage);
  }
  // Searches the whole window, open dialogs included, and gives null when nothing has the key.
  // Some keys exist twice: "import-selection" is on the page and in the received-selections panel,
  // so tests that mean the panel's button search from the panel.
  template <typename W = QWidget>
  W* find(const QString& key) const {
    return window.findChild<W*>(key);
  }
  // Asks whether the widget would show in the window, so one that is built but hidden, or sits in
  // a hidden parent, counts as not shown. find() alone tells that it is built. A missing widget
  // gives false.
  bool shown(const QString& key) const {
    QWidget* widget = find(key);
    return widget && widget->isVisibleTo(&window);
  }
  FakeEditor* editor() const { return dynamic_cast<FakeEditor*>(page->inlineEditor()); }
  // Needs a living page with its reporter. Tests in which the page goes back look at the stack's
  // depth instead.
  const ShellLocation& location() const { return page->findChild<ShellLocationReporter*>()->location(); }
  // Opens the More menu, notes its rows and removes it again, so a second call does not find the
  // rows of the first. With no menu found the list is empty.
  QStringList menuKeys() {
    page->openMoreMenu();
    settleEvents();
    QStringList keys;
    if (QWidget* menu = find("win-menu")) {
      for (QWidget* row : menu->findChildren<QWidget*>()) {
        if (row->objectName().startsWith("more-") && row->objectName() != "more-menu") {
          // A disabled row gets a "!" at its end: "more-folder!" means that the row is there but
          // can't be chosen, while "more-folder" would mean an enabled one.
          keys << row->objectName() + (row->isEnabled() ? "" : "!");
        }
      }
      delete menu;
      settleEvents();
    }
    return keys;
  }
};

// A later selection that the photographer arranges on pages.
ImportedSelection laterOwnPages(std::string id) {
  // Minute 5 makes it newer than received("s1"), so the page moves on to it as the latest
  // selection, at the stage finishPages.
  ImportedSelection selection = received(std::move(id), 5);
  selection.submission.submissionMode = SubmissionMode::photographerFinish;
  return selection;
}

ArrangementInfo arrangementOf(std::string submissionId, ArrangementState state) {
  ArrangementInfo arrangement;
  // The id is derived before the submission id is moved away two lines on; the other way round it
  // would be built from a moved-from string. For "s1" it is "arr_s1".
  arrangement.id = "arr_" + submissionId;
  arrangement.state = state;
  arrangement.submissionId = std::move(submissionId);
  arrangement.arrangedPath = "/out/Ben";
  arrangement.present = true;
  return arrangement;
}

// The widget itself (by its text or, drawn, its accessible name) or a label shown inside it
// carries the text.
bool showsText(const QWidget* widget, const QString& text) {
  // The comparison is exact, with no partial match. The widget's own text counts whether or not it
  // is visible; the caller checks that with shown().
  if (widget->accessibleName() == text) return true;
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && button->text() == text) return true;
  if (const auto* label = qobject_cast<const QLabel*>(widget); label && label->text() == text) return true;
  // Labels inside count only while they are visible, so text left in a hidden part does not pass.
  for (const QLabel* label : widget->findChildren<QLabel*>()) {
    if (label->isVisibleTo(widget->window()) && label->text() == text) return true;
  }
  return false;
}

// A press as the mouse makes it, through the window.
void press(QWidget* button) {
  // The click goes to the native window at the button's centre, and Qt finds the widget there. A
  // button that is covered or scrolled out of sight does not get it, while QTest::mouseClick on
  // the widget would reach it regardless.
  QTest::mouseClick(button->window()->windowHandle(), Qt::LeftButton, {},
                    button->mapTo(button->window(), button->rect().center()));
}

}  // namespace

// Qt Test runs the private slots one by one, and a slot whose name ends in _data supplies the rows
// for the one it is named after. Page tests build a Window of their own, so they share no page
// state; what they do share is the editor factory, the editor opener and holdIssuedPackage.
class WorkspacePageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs once, before the first test. The animation scale is global and 0 takes the running time
  // out of animations, so that settleEvents is enough to see where they end.
  void initTestCase() {
    kit::setAnimationScale(0);
    assets::initAssets();
  }
  void keysOfAFreshProject();
  void breakpoint_data();
  void breakpoint();
  void stopCancelsTheScan();
  void backDuringAScanAsksFirst();
  void readyCardSendsThroughTheDialog();
  void arrangedCardMarksTheProjectComplete();
  void historyListsTheLatestSelectionsRuns();
  void allSelectionsDialogShowsThePanel();
  void panelsImportTurnsTheCircleWhileItRuns();
  void panelsRowsSurviveANotification_data();
  void panelsRowsSurviveANotification();
  void importOutcomeShowsOnThePage();
  void stageButtonOpensTheEditorInline();
  void closingWhereOnlyTheEditorIsLeftGoesBack_data();
  void closingWhereOnlyTheEditorIsLeftGoesBack();
  void closingWhileAScanRunsStays();
  void closeWaitsAtMostTwoSecondsForTheReload();
  void binValuesFlowBothWays();
  void withoutAFactoryTheEditorIsAPage();
  void aFailedArrangeClearsBusyAndReachesTheBar_data();
  void aFailedArrangeClearsBusyAndReachesTheBar();
  void aNewStepErrorTakesFocus();
  void failedPhotosWaitUnderShowThem();
  void aWorkflowNotificationKeepsTheFocus();
  void aNewSelectionKeepsScrollFocusAndHoverElsewhere();
  void eachNotificationShowsWhatItMust_data();
  void eachNotificationShowsWhatItMust();
};

// With no photo folder the primary button has to offer choosing one, and whatever needs the folder
// has to be absent.
void WorkspacePageTest::keysOfAFreshProject() {
  Window w(1280, projectWith(std::nullopt));
  for (const char* key : {"more-menu", "card-primary", "workspace-status", "setup-rail",
                          "other-actions", "import-selection", "all-selections", "project-details", "stage-title"}) {
    QVERIFY2(w.find(key), key);
  }
  // The rail's steps are not looked up as widgets: the rail is asked for the rectangle that
  // belongs to a key, and an empty one means it has no such step.
  for (const char* key : {"rail-0", "rail-3"}) QVERIFY2(!w.find<SetupRail>("setup-rail")->rectForKey(key).isEmpty(), key);
  QVERIFY(!w.find("show-photo-folder"));
  QCOMPARE(w.find<QPushButton>("card-primary")->text(), QString("Choose photo folder"));
  QTest::mouseClick(w.find<QPushButton>("card-primary"), Qt::LeftButton);
  settleEvents();
  // One call to the folder dialog is open, waiting for the answer. An empty answer stands for no
  // folder chosen.
  QCOMPARE(w.fake.pickFolder.open(), 1);
  w.fake.pickFolder.answer(std::nullopt);
  settleEvents();
  // The details dialog of a fresh project.
  QTest::mouseClick(w.find("project-details"), Qt::LeftButton);
  settleEvents();
  QVERIFY(w.find("details-dialog"));
  // The values are numbered from 0, so finding 3 but not 4 pins the end of the list for a project
  // without a folder.
  QVERIFY(w.find("detail-value-3"));
  QVERIFY(!w.find("detail-value-4"));
}

void WorkspacePageTest::breakpoint_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("wide");
  // The two widths on either side of the limit: 1100 already counts as wide, 1099 does not.
  QTest::newRow("1099: strip and the menu's middle group") << 1099 << false;
  QTest::newRow("1100: side panel") << 1100 << true;
}

// What the side panel offers when wide has to move elsewhere when narrow, so the panel, the strip
// and the menu's photo folder row are checked together against the same flag.
void WorkspacePageTest::breakpoint() {
  QFETCH(int, width);
  QFETCH(bool, wide);
  Window w(width, projectWith("/photos"));
  QCOMPARE(w.page->isWide(), wide);
  QCOMPARE(w.shown("side-panel"), wide);
  QCOMPARE(w.shown("summary-strip"), !wide);
  QCOMPARE(w.menuKeys().contains("more-photofolder"), !wide);
  // Crossing the breakpoint switches at once.
  w.window.resize(wide ? 1099 : 1100, 720);
  settleEvents();
  // The same page has switched over: from 1099 to 1100 it becomes wide, and from 1100 to 1099
  // narrow.
  QCOMPARE(w.page->isWide(), !wide);
  QCOMPARE(w.shown("side-panel"), !wide);
}

void WorkspacePageTest::stopCancelsTheScan() {
  Window w(1280, projectWith("/photos"));
  QTest::mouseClick(w.find<QPushButton>("card-primary"), Qt::LeftButton);
  settleEvents();
  QVERIFY(w.page->controller()->state().scanning);
  QVERIFY(!w.find("card-primary"));  // no buttons while a step runs
  QVERIFY(w.menuKeys().contains("more-folder!"));
  QTest::mouseClick(w.find<QPushButton>("progress-cancel"), Qt::LeftButton);
  settleEvents();
  // Stop only raises the cancelled flag of the running call. The scan ends when the service itself
  // gives up, which the test plays next by failing it with ScanCancelledException.
  QVERIFY(*w.fake.scan.oldest()->cancelled);
  w.fake.scan.fail(std::make_exception_ptr(ScanCancelledException()));
  settleEvents();
  // A cancelled scan leaves the page able to start again, so the primary button is back.
  QVERIFY(!w.page->controller()->state().scanning);
  QVERIFY(w.find("card-primary"));
}

void WorkspacePageTest::backDuringAScanAsksFirst() {
  Window w(1280, projectWith("/photos"));
  // The scan is started through the controller, as this test is about leaving and not about the
  // button.
  w.page->controller()->runScan();
  settleEvents();
  QTest::mouseClick(w.find<QToolButton>("workspace-back"), Qt::LeftButton);
  settleEvents();
  QVERIFY(w.find("stop-leave-dialog"));
  QTest::mouseClick(w.find<QPushButton>("stop-leave-keep"), Qt::LeftButton);
  settleEvents();
  // Keeping on means both that the page is still on the stack and that the scan was not stopped.
  QCOMPARE(w.stack->depth(), 2);
  QVERIFY(w.page->controller()->state().scanning);
  // Lets the scan end in the usual way before the window goes.
  w.fake.scan.answer(ScanResult{});
  settleEvents();
}

void WorkspacePageTest::readyCardSendsThroughTheDialog() {
  DiskFacts disk;
  disk.manifestCount = 3;
  disk.package = DiskPackage{"/root/prj/packages/prj_r1.QVET", 4096, {}, 3};
  Window w(1280, projectWith("/photos"), disk);
  QVERIFY(w.find("ready-card"));
  // The setup rail belongs to the steps before a package exists, so the ready card and the rail
  // are not there together.
  QVERIFY(!w.find("setup-rail"));
  QTest::mouseClick(w.find<QPushButton>("send-to-customer"), Qt::LeftButton);
  settleEvents();
  QVERIFY(w.find("send-dialog"));
  QTest::mouseClick(w.find<QPushButton>("send-show-folder"), Qt::LeftButton);
  settleEvents();
  // The folder is opened by the package's own path, as the disk facts gave it; the first argument
  // of the first call holds it.
  QCOMPARE(std::get<0>(w.fake.openPackageFolder.asked().at(0)), std::string("/root/prj/packages/prj_r1.QVET"));
}

void WorkspacePageTest::arrangedCardMarksTheProjectComplete() {
  ArrangementInfo active;
  active.id = "arr_1";
  active.state = ArrangementState::active;
  active.submissionId = "s1";
  active.arrangedPath = "/out/Ben";
  active.present = true;
  Window w(1280, projectWith("/photos"), packaged(), {received("s1")}, {active});
  // An active, present arrangement of the received selection is what brings the stage with the
  // arranged folder and the button for completing the project.
  QVERIFY(w.find("stage-open-arranged"));
  QVERIFY(!w.find("project-completed"));
  QTest::mouseClick(w.find<QPushButton>("project-complete"), Qt::LeftButton);
  settleEvents();
  QTest::mouseClick(w.find<QPushButton>("project-mark-complete"), Qt::LeftButton);
  settleEvents();
  QCOMPARE(w.fake.setCompleted.asked().size(), std::size_t(1));
  // The second argument of setCompleted is the time of completion: a value marks the project
  // complete, an empty one reopens it, as the second call below checks.
  QVERIFY(std::get<1>(w.fake.setCompleted.asked().at(0)).has_value());
  Project done = projectWith("/photos");
  done.completedAt = Timestamp(std::chrono::seconds(1'773'482'400));
  // The page takes its new state from the project in the answer, so the completed mark is expected
  // only after this. Reopening works the same way, with a project that has no completion time.
  w.fake.setCompleted.answer(done);
  settleEvents();
  QVERIFY(w.find("project-completed"));
  QVERIFY(!w.find("project-complete"));
  QTest::mouseClick(w.find<QPushButton>("project-reopen"), Qt::LeftButton);
  settleEvents();
  QCOMPARE(w.fake.setCompleted.asked().size(), std::size_t(2));
  QVERIFY(!std::get<1>(w.fake.setCompleted.asked().at(1)).has_value());
  w.fake.setCompleted.answer(projectWith("/photos"));
  settleEvents();
  QVERIFY(w.find("project-complete"));
}

// The history under the stage card is limited to the latest selection: s2 came five minutes after
// s1, so arr_2 is listed and arr_1 is not, though both were read.
void WorkspacePageTest::historyListsTheLatestSelectionsRuns() {
  ArrangementInfo older;
  older.id = "arr_1";
  older.state = ArrangementState::undone;
  older.submissionId = "s1";
  ArrangementInfo latest;
  latest.id = "arr_2";
  latest.state = ArrangementState::active;
  latest.submissionId = "s2";
  latest.arrangedPath = "/out/Ben";
  latest.present = true;
  Window w(1280, projectWith("/photos"), packaged(), {received("s1"), received("s2", 5)}, {older, latest});
  UndoResult available;
  available.outcome = UndoOutcome::available;
  // Set before the history is opened, so that the undo button of arr_2 can be expected to be
  // enabled.
  w.fake.checkUndo.answerAlways(available);
  QVERIFY(w.shown("history"));
  QVERIFY(!w.find("arrangements"));
  QTest::mouseClick(w.find<QPushButton>("history"), Qt::LeftButton);
  settleEvents();
  QVERIFY(w.shown("arrangement-arr_2"));
  QVERIFY(!w.find("arrangement-arr_1"));
  QVERIFY(w.find<QPushButton>("undo-arr_2")->isEnabled());
  // Kept open across the page's rebuilds.
  w.page->findChild<WorkspaceController*>()->workflow()->dismissOutcome();
  settleEvents();
  QVERIFY(w.shown("arrangement-arr_2"));
  QTest::mouseClick(w.find<QPushButton>("history"), Qt::LeftButton);
  settleEvents();
  // The same button closes the history again. With its rows gone, those found next can only be the
  // dialog's.
  QVERIFY(!w.find("arrangements"));
  // The all-selections panel lists every run of the project.
  QTest::mouseClick(w.find("all-selections"), Qt::LeftButton);
  settleEvents();
  QWidget* dialog = w.find("selections-dialog");
  QVERIFY(dialog);
  QVERIFY(dialog->findChild<QWidget*>("arrangement-arr_1"));
  QVERIFY(dialog->findChild<QWidget*>("arrangement-arr_2"));
}

void WorkspacePageTest::allSelectionsDialogShowsThePanel() {
  Window w(1280, projectWith("/photos"), packaged(), {received("s1"), received("s2", 5)});
  QTest::mouseClick(w.find("all-selections"), Qt::LeftButton);
  settleEvents();
  QWidget* dialog = w.find("selections-dialog");
  QVERIFY(dialog);
  QVERIFY(dialog->findChild<QWidget*>("received-selections"));
  // The row keys carry the submission id, so this one shows that the second selection has its own
  // row.
  QVERIFY(dialog->findChild<QWidget*>("arrange-pages-s2"));
  QTest::mouseClick(w.find<QPushButton>("selections-close"), Qt::LeftButton);
  settleEvents();
  QVERIFY(!w.find("selections-dialog"));
}

void WorkspacePageTest::panelsImportTurnsTheCircleWhileItRuns() {
  Window w(1280, projectWith("/photos"), packaged(), {received("s1")});
  QTest::mouseClick(w.find("all-selections"), Qt::LeftButton);
  settleEvents();
  // Looks the button up anew at each use, as the panel may build it again, and starts from the
  // panel because the page has an import button with the same key.
  const auto import = [&w] { return w.find("received-selections")->findChild<QPushButton*>("import-selection"); };
  QVERIFY(!kit::busyIconOf(import()));
  QTest::mouseClick(import(), Qt::LeftButton);
  settleEvents();
  QVERIFY(!import()->isEnabled());
  // The import is still waiting for the file dialog here, which counts as running: the button is
  // disabled and its circle visible before a file has been picked.
  QVERIFY(kit::busyIconOf(import()) && kit::busyIconOf(import())->isVisible());
  w.fake.pickFile.answer(std::nullopt);  // the file dialog cancelled
  settleEvents();
  QVERIFY(import()->isEnabled());
  QVERIFY(!kit::busyIconOf(import()));
}

void WorkspacePageTest::importOutcomeShowsOnThePage() {
  Window w(1280, projectWith("/photos"), packaged());
  QVERIFY(!w.find("import-outcome"));
  QTest::mouseClick(w.find("import-selection"), Qt::LeftButton);
  settleEvents();
  // Answering the file dialog sends the picked bytes on to importBytes, which is then open for the
  // refusal below.
  w.fake.pickFile.answer(PickedSelectionFile{"selection.json", "{}"});
  settleEvents();
  SelectionImportStoreResult refused;
  refused.status = SelectionImportStatus::rejected;
  w.fake.importBytes.answer(refused);
  settleEvents();
  QVERIFY(w.shown("import-outcome"));
  // A rejected file is shown as an error block inside the outcome, and it stays until it is
  // dismissed.
  QVERIFY(w.find("import-outcome")->findChild<ErrorBlock*>());
  QTest::mouseClick(w.find<QPushButton>("import-outcome-dismiss"), Qt::LeftButton);
  settleEvents();
  QVERIFY(!w.find("import-outcome"));
}

void WorkspacePageTest::stageButtonOpensTheEditorInline() {
  // Declared before the Window, so the page finds the factory from its start.
  Hosting hosting;
  Window w(1280, projectWith("/photos"), packaged(), {received("s1")});
  QVERIFY(!w.editor());  // the customer arranged it: nothing opens by itself
  QVERIFY(!w.location().onArrange);
  QTest::mouseClick(w.find<QPushButton>("stage-edit-pages"), Qt::LeftButton);
  settleEvents();
  QVERIFY(w.editor());
  QCOMPARE(w.editor()->selection.submission.submissionId, std::string("s1"));
  QVERIFY(w.shown("arrange-in-s1"));
  // The toolbar has left the editor for the page's top bar. It arrives after a zero timer, so this
  // holds only once events have settled.
  QVERIFY(w.find("workspace-top-bar")->isAncestorOf(w.editor()->toolbar));
  QVERIFY(w.editor()->toolbar->isVisibleTo(&w.window));
  // The content stays built, only hidden.
  QVERIFY(!w.shown("workspace-scroll"));
  QVERIFY(w.find("stage-card"));
  QCOMPARE(w.location().section, ShellSection::arrange);
  QVERIFY(w.location().onBin);
  QVERIFY(w.find("crumb-Ben"));
  // The editor lies inside the page and is no screen of its own, so the depth stays at 2.
  QCOMPARE(w.stack->depth(), 2);

  // The customer's own pages: the page still has its card to show, so it stays.
  w.editor()->onClose();
  settleEvents();
  QVERIFY(!w.page->inlineEditor());
  QCOMPARE(w.stack->depth(), 2);
  QVERIFY(w.shown("workspace-scroll"));
  QVERIFY(w.shown("stage-edit-pages"));
  // The toolbar sat in the top bar, not under the editor, so its being gone shows that the editor
  // cleaned it up on its way out.
  QVERIFY(!w.find("fake-toolbar"));
  QVERIFY(!w.find("crumb-Ben"));
  QCOMPARE(w.location().section, ShellSection::overview);
  QVERIFY(!w.location().onBin);
}

void WorkspacePageTest::closingWhereOnlyTheEditorIsLeftGoesBack_data() {
  // One column names the way out; the test turns it into a single action and expects the same end
  // for all four.
  QTest::addColumn<QString>("how");
  QTest::newRow("the editor's close") << "close";
  QTest::newRow("the project crumb") << "crumb";
  QTest::newRow("the back button") << "back";
  QTest::newRow("the Projects crumb") << "projects";
}

void WorkspacePageTest::closingWhereOnlyTheEditorIsLeftGoesBack() {
  QFETCH(QString, how);
  Hosting hosting;
  Window w(1280, projectWith("/photos"), packaged(), {ownPages("s1")});
  // Opened by itself once the selections have loaded; no card, pill or other actions under it.
  QVERIFY(w.editor());
  // With the photographer's own pages there is nothing else to show, so closing the editor would
  // leave an empty page. That is why closing it also goes back.
  QVERIFY(w.find("editor-stage"));
  QVERIFY(!w.find("stage-card"));
  QVERIFY(!w.find("workspace-status"));
  QVERIFY(!w.find("other-actions"));
  QVERIFY(w.location().onArrange);
  if (how == "close") w.editor()->onClose();
  if (how == "crumb") QTest::mouseClick(w.find("crumb-Ben"), Qt::LeftButton);
  if (how == "back") QTest::mouseClick(w.find<QToolButton>("workspace-back"), Qt::LeftButton);
  if (how == "projects") QTest::mouseClick(w.find("crumb-Projects"), Qt::LeftButton);
  settleEvents();
  // The fake clock moves only when told to, and the way back needs this step of 100 ms before the
  // page has left the stack.
  w.clock.advance(std::chrono::milliseconds(100));
  settleEvents();
  // Only the empty screen under the page is left.
  QCOMPARE(w.stack->depth(), 1);
}

void WorkspacePageTest::closingWhileAScanRunsStays() {
  Hosting hosting;
  Window w(1280, projectWith("/photos"), packaged(), {ownPages("s1")});
  QVERIFY(w.editor());
  // A running scan is work the page must not leave behind, so closing the editor here closes just
  // the editor.
  w.page->controller()->runScan();
  settleEvents();
  w.editor()->onClose();
  settleEvents();
  w.clock.advance(std::chrono::milliseconds(100));
  settleEvents();
  QVERIFY(!w.page->inlineEditor());
  // The same selection with no scan running ends at depth 1, as the test before this one shows.
  QCOMPARE(w.stack->depth(), 2);
  // Opened by itself only once; the sidebar's Arrange Pages opens it again.
  QVERIFY(!w.page->inlineEditor());
  QVERIFY(w.location().onArrange);
  // The reported action is called directly, as the sidebar would call it.
  w.location().onArrange();
  settleEvents();
  QVERIFY(w.editor());
  w.fake.scan.answer(ScanResult{});
  settleEvents();
}

void WorkspacePageTest::closeWaitsAtMostTwoSecondsForTheReload() {
  Hosting hosting;
  Window::holdIssuedPackage = true;
  Window w(1280, projectWith("/photos"), packaged(), {ownPages("s1")});
  // Put back before the first check, because a failed QVERIFY or QCOMPARE returns from the test
  // and would leave the flag set for the tests after it.
  Window::holdIssuedPackage = false;
  // Answers the read of the first load, so the editor can open. The read that closing starts is a
  // second one, and that one is left open.
  w.fake.readIssuedPackage.answer(std::nullopt);
  settleEvents();
  QVERIFY(w.editor());
  QTest::mouseClick(w.find("crumb-Ben"), Qt::LeftButton);
  settleEvents();
  QCOMPARE(w.fake.readIssuedPackage.open(), 1);  // the reload never finishes
  // The limit is tried from both sides: at 1999 ms the editor is still there, and one more
  // millisecond, 2000 in all, ends the wait though the read is still open.
  w.clock.advance(std::chrono::milliseconds(1999));
  settleEvents();
  QVERIFY(w.editor());
  w.clock.advance(std::chrono::milliseconds(1));
  settleEvents();
  // Looked up through the window, since editor() would go through a page that may have been
  // destroyed.
  QVERIFY(!w.find("fake-editor"));  // the page itself may be gone already
  w.clock.advance(std::chrono::milliseconds(100));
  settleEvents();
  QCOMPARE(w.stack->depth(), 1);
}

void WorkspacePageTest::binValuesFlowBothWays() {
  Hosting hosting;
  Window w(1280, projectWith("/photos"), packaged(), {ownPages("s1")});
  FakeEditor* editor = w.editor();
  QVERIFY(editor && editor->host.binCount && editor->host.binActive);
  // The count set on the editor's side has to arrive in the location the page reports, without
  // switching the Rejected view on.
  editor->host.binCount->set(3);
  settleEvents();
  QCOMPARE(w.location().binCount, std::int64_t(3));
  QVERIFY(!w.location().binActive);
  // The sidebar's Rejected shows the editor's bin; the editor's own toggle tells the sidebar.
  w.location().onBin();
  // No events are settled between these steps, so the switch has to pass between the sidebar and
  // the editor at once, in both directions.
  QVERIFY(editor->host.binActive->value());
  QVERIFY(w.location().binActive);
  editor->host.binActive->set(false);
  QVERIFY(!w.location().binActive);
  // Arrange Pages while open leaves the Rejected view.
  editor->host.binActive->set(true);
  w.location().onArrange();
  QVERIFY(!editor->host.binActive->value());
  // The same editor, not a new one: Arrange Pages on an open editor changes its view and nothing
  // else.
  QCOMPARE(w.editor(), editor);
}

void WorkspacePageTest::withoutAFactoryTheEditorIsAPage() {
  std::optional<ImportedSelection> opened;
  // The opener is global, as the factory is, and writes into a local variable by reference, so it
  // must be taken away before this test ends. It takes the selection and finishes at once, since
  // nothing here needs an editor screen.
  setEditorOpener([&opened](QWidget*, Project, ImportedSelection selection, ArrangeServices) -> QCoro::Task<> {
    opened = std::move(selection);
    co_return;
  });
  Window w(1280, projectWith("/photos"), packaged(), {ownPages("s1")});
  QVERIFY(!opened);  // nothing opens by itself
  QVERIFY(w.find("stage-card"));
  QVERIFY(!w.location().onArrange);
  QTest::mouseClick(w.find<QPushButton>("stage-edit-pages"), Qt::LeftButton);
  settleEvents();
  // Taken away before the checks that follow, since a failed one returns at once.
  setEditorOpener({});
  QVERIFY(opened);
  // With no factory the opener gets the selection and nothing is hosted inside the page.
  QVERIFY(!w.page->inlineEditor());
}


void WorkspacePageTest::aFailedArrangeClearsBusyAndReachesTheBar_data() {
  QTest::addColumn<bool>("fromPanel");
  QTest::newRow("the stage card's button") << false;
  QTest::newRow("the selections panel's tile") << true;
}

void WorkspacePageTest::aFailedArrangeClearsBusyAndReachesTheBar() {
  QFETCH(bool, fromPanel);
  // With the package record held back, an arrange started below stays at its first step, before
  // anything is confirmed.
  Window::holdIssuedPackage = true;
  Window w(1280, projectWith("/photos"), packaged(), {received("s1")});
  Window::holdIssuedPackage = false;
  if (fromPanel) {
    press(w.find("all-selections"));
    settleEvents();
    // The button is taken from the panel, as its key names the selection and the panel holds one
    // tile for each.
    press(w.find("received-selections")->findChild<QPushButton*>("arrange-pages-s1"));
  } else {
    press(w.find("stage-arrange"));
  }
  settleEvents();
  const SelectionWorkflow* workflow = w.page->controller()->workflow();
  // The busy mark is set as soon as the arrange starts, although the row's text does not say so
  // yet.
  QCOMPARE(workflow->arrangingId(), std::optional<std::string>("s1"));
  // Nothing is confirmed yet, so the row does not say it is arranging.
  QVERIFY(!workflow->statusTexts().count("s1") || workflow->statusTexts().at("s1") != "Arranging\u2026");

  // A damaged record of the issued package.
  QTest::ignoreMessage(QtWarningMsg, "Arranging failed: The package record can't be read.");
  // The failure is expected in two places: in the log, by the warning announced above, without
  // which Qt Test fails the test, and in the message bar, with the bare text of the exception.
  w.fake.readIssuedPackage.fail(std::make_exception_ptr(std::runtime_error("The package record can't be read.")));
  settleEvents();
  // Were the id to stay set, the selection would count as arranging with nothing running.
  QVERIFY(!workflow->arrangingId());
  QVERIFY(!workflow->statusTexts().count("s1") || workflow->statusTexts().at("s1") != "Arranging\u2026");
  QCOMPARE(w.bar.text(), QString("The package record can't be read."));
}

void WorkspacePageTest::aNewStepErrorTakesFocus() {
  Window w(1280, projectWith("/photos"));
  press(w.find("card-primary"));
  settleEvents();
  QVERIFY(w.page->controller()->state().scanning);
  w.fake.scan.fail(std::make_exception_ptr(std::runtime_error("The photo folder can't be read.")));
  settleEvents();
  QWidget* error = w.find("step-error");
  QVERIFY(error);
  // Focus on the error lets the keyboard and a screen reader land on it, now that the pressed
  // button has been replaced by the running step.
  QVERIFY(error->hasFocus());
}

// The photos a preview run left out are listed only once "Show them" is opened; the section
// stays as the photographer left it when the page is built again.
void WorkspacePageTest::failedPhotosWaitUnderShowThem() {
  Window w(1280, projectWith("/photos"));
  // The presses go through the native window, so it has to be on the screen first.
  QVERIFY(QTest::qWaitForWindowExposed(&w.window));
  ScanResult scan;
  scan.sourceFolder = "/photos";
  // Three photos, of which the preview run below finishes the first and leaves out the other two.
  for (const char* name : {"a.jpg", "broken.jpg", "odd.png"}) {
    PhotoRecord photo;
    photo.photoId = std::string("p_") + name;
    photo.originalFilename = name;
    photo.relativeSourcePath = name;
    scan.photos.push_back(photo);
  }
  QVERIFY(w.find<QPushButton>("card-primary"));
  // The primary button means the next step each time: this press starts the scan and the one after
  // it the previews. It is looked up again because the card is built anew in between.
  press(w.find<QPushButton>("card-primary"));
  settleEvents();
  w.fake.scan.answer(scan);
  settleEvents();
  QVERIFY(w.find<QPushButton>("card-primary"));
  press(w.find<QPushButton>("card-primary"));
  settleEvents();
  ProcessingResult run;
  run.photos = {ProcessedPhoto{scan.photos[0]}};
  // The raw reasons are not shown as they are: the first becomes "This image couldn't be read."
  // and "disk full" becomes "This photo couldn't be prepared."
  run.issues = {{scan.photos[1], "Unsupported or corrupt image"}, {scan.photos[2], "disk full"}};
  w.fake.processPreviews.answer(run);
  settleEvents();
  // Two failed photos don't hold the project back: with one photo prepared the package can be
  // made, and the notice counts the 2 that are left out.
  QCOMPARE(w.page->controller()->stage(), WorkspaceStage::createPackage);

  QVERIFY(w.shown("failed-photos"));
  QCOMPARE(w.find<NoticeBlock>("failed-photos")->message(), QString("2 photos are not included in this package."));
  auto* show = w.find<QPushButton>("failed-photos-show");
  QVERIFY(show && w.shown("failed-photos-show"));
  QCOMPARE(show->text(), QString("Show them"));
  // The list starts closed, while trying again is offered straight away.
  QVERIFY(!w.shown("failed-photos-list"));
  QVERIFY(w.shown("failed-try-again"));

  press(show);
  settleEvents();
  QVERIFY(w.shown("failed-photos-list"));
  QCOMPARE(w.find<QLabel>("failed-photos-list")->text(),
           QString("broken.jpg \u2014 This image couldn't be read.\nodd.png \u2014 This photo couldn't be prepared."));
  // Built again across the layouts' breakpoint: still open.
  w.window.resize(1000, 720);
  // A width of 1000 is under the 1100 limit, so the narrow layout takes over and the section is
  // built again.
  w.stack->resize(w.window.size());
  settleEvents();
  QVERIFY(w.shown("failed-photos-list"));

  // Looked up again, as the pointer from before the rebuild may name a button that is gone. This
  // press closes the list.
  press(w.find<QPushButton>("failed-photos-show"));
  settleEvents();
  QVERIFY(!w.shown("failed-photos-list"));
}

void WorkspacePageTest::panelsRowsSurviveANotification_data() {
  QTest::addColumn<int>("change");
  // The numbers are the cases of the switch in the test.
  QTest::newRow("the selections read again") << 0;
  QTest::newRow("a new selection") << 1;
  QTest::newRow("an arrange result") << 2;
  QTest::newRow("an import started") << 3;
}

// The received-selections panel rebuilds only the part that changed: the tile the keyboard is
// on keeps its widgets and the focus, whatever else the workflow's notification brings.
void WorkspacePageTest::panelsRowsSurviveANotification() {
  QFETCH(int, change);
  Window w(1280, projectWith("/photos"), packaged(), {received("s1"), received("s2", 5)});
  QTest::mouseClick(w.find("all-selections"), Qt::LeftButton);
  settleEvents();
  QWidget* panel = w.find("received-selections");
  QVERIFY(panel);
  // A QPointer turns null when its widget is deleted, so comparing it later with what has the same
  // key shows whether the row was kept or built again.
  QPointer<QWidget> tile = panel->findChild<QWidget*>("selection-s1");
  QPointer<QPushButton> arrange = panel->findChild<QPushButton*>("arrange-pages-s1");
  QPointer<QPushButton> import = panel->findChild<QPushButton*>("import-selection");
  QVERIFY(tile && arrange && import);
  arrange->setFocus();
  QCOMPARE(QApplication::focusWidget(), arrange.data());

  SelectionWorkflow* workflow = w.page->controller()->workflow();
  switch (change) {
    case 0:
      // The same answers are read a second time: a notification with nothing new in it.
      kit::startFlow("Reading the selections", nullptr, workflow->refresh());
      break;
    case 1:
      // The new answer has to stand before the refresh asks for it. With s3 the list gains a tile,
      // and the one for s1 still has to stay.
      w.fake.listImports.answerAlways({received("s1"), received("s2", 5), received("s3", 9)});
      kit::startFlow("Reading the selections", nullptr, workflow->refresh());
      break;
    case 2:
      workflow->setArrangeResult("Photos arranged into 3 sheets.", false);
      break;
    case 3:
      // The file dialog is left open, so the import is running while the widgets are compared; it
      // is answered at the end.
      kit::startFlow("Import", nullptr, workflow->importSelection(w.page));
      break;
  }
  settleEvents();
  QCOMPARE(panel->findChild<QWidget*>("selection-s1"), tile.data());
  QCOMPARE(panel->findChild<QPushButton*>("arrange-pages-s1"), arrange.data());
  QCOMPARE(panel->findChild<QPushButton*>("import-selection"), import.data());
  // An import changes the panel's own import button, so for that row the widgets are compared but
  // the focus is not.
  if (change != 3) QCOMPARE(QApplication::focusWidget(), arrange.data());
  if (change == 3) w.fake.pickFile.answer(std::nullopt);
}

// The selections read again, as a notification of the workflow does, change nothing the main
// column shows: the button the keyboard is on stays, with the focus and the pointer's hover.
void WorkspacePageTest::aWorkflowNotificationKeepsTheFocus() {
  Window w(1280, projectWith("/photos"), packaged(), {received("s1")});
  QVERIFY(QTest::qWaitForWindowExposed(&w.window));
  QPushButton* button = nullptr;
  // Tabs on until a push button in the main column has the focus. The bound of 40 ends the loop if
  // there is none, and the check after it fails.
  for (int tab = 0; tab < 40 && !button; ++tab) {
    QTest::keyClick(w.window.windowHandle(), Qt::Key_Tab);
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    if (focused && w.find("workspace-main")->isAncestorOf(focused)) button = focused;
  }
  QVERIFY(button);
  // The key is noted so that the button can be looked up afresh after the refresh and compared
  // with the one kept.
  const QString key = button->objectName();
  QVERIFY(!key.isEmpty());
  QPointer<QPushButton> kept(button);
  // The pointer is moved onto the button, so that losing the hover would show a rebuild even if
  // the focus had been given back.
  QTest::mouseMove(test::windowOf(button), test::inWindow(button, {}));
  settleEvents();
  QVERIFY(button->underMouse());

  kit::startFlow("Reading the selections", nullptr, w.page->controller()->workflow()->refresh());
  settleEvents();
  QVERIFY(kept);
  QCOMPARE(QApplication::focusWidget(), kept.data());
  QVERIFY(kept->underMouse());
  QCOMPARE(w.find<QPushButton>(key), kept.data());  // the same button, not one built again
}

// A new selection arriving builds the stage card again and nothing else: the tile the
// photographer scrolled down to and tabbed onto keeps the focus, the pointer's hover and its
// place on the screen; so does it when an import starts beside it.
void WorkspacePageTest::aNewSelectionKeepsScrollFocusAndHoverElsewhere() {
  Window w(1280, projectWith("/photos"), packaged(), {received("s1")});
  // At a height of 420 the content does not fit, so tabbing to the project details has to scroll.
  // Without that the check on the scroll position would prove nothing.
  w.window.resize(1280, 420);
  w.stack->resize(w.window.size());
  settleEvents();
  QVERIFY(QTest::qWaitForWindowExposed(&w.window));
  QScrollBar* bar = w.find<QScrollArea>("workspace-scroll")->verticalScrollBar();
  QWidget* tile = nullptr;
  for (int tab = 0; tab < 40 && !tile; ++tab) {
    QTest::keyClick(w.window.windowHandle(), Qt::Key_Tab);
    if (QApplication::focusWidget() && QApplication::focusWidget() == w.find("project-details")) tile = w.find("project-details");
  }
  QVERIFY(tile);
  QVERIFY(bar->value() > 0);  // the page scrolled to bring the tile into sight
  const int scrolled = bar->value();
  QTest::mouseMove(test::windowOf(tile), test::inWindow(tile, {}));
  settleEvents();
  QVERIFY(tile->underMouse());
  QPointer<QWidget> kept(tile);
  // The card is watched as well, as the one part that is expected to be replaced.
  QPointer<QWidget> card(w.find("stage-card"));
  QVERIFY(card);

  // There is no factory here, so the photographer's own pages bring a card for arranging them and
  // no editor that would cover the content.
  w.fake.listImports.answerAlways({received("s1"), laterOwnPages("s2")});
  kit::startFlow("Reading the selections", nullptr, w.page->controller()->workflow()->refresh());
  settleEvents();
  QCOMPARE(w.page->controller()->stage(), WorkspaceStage::finishPages);
  QVERIFY(!card);  // built again for the new selection
  QVERIFY(showsText(w.find("stage-card"), "Arrange the pages"));
  QVERIFY(kept);
  QCOMPARE(QApplication::focusWidget(), kept.data());
  QVERIFY(kept->underMouse());
  // The new card may differ in height from the old one, yet the view must not jump.
  QCOMPARE(bar->value(), scrolled);

  // An import disables its own tile where it stands: the tiles beside it stay as they were.
  kit::startFlow("Import", nullptr, w.page->controller()->workflow()->importSelection(w.page));
  settleEvents();
  QVERIFY(!w.find("import-selection")->isEnabled());
  QVERIFY(kept);
  QCOMPARE(QApplication::focusWidget(), kept.data());
  QVERIFY(kept->underMouse());
  // The cancelled dialog ends the import, and its tile is enabled again with the view still in
  // place.
  w.fake.pickFile.answer(std::nullopt);
  settleEvents();
  QVERIFY(w.find("import-selection")->isEnabled());
  QCOMPARE(bar->value(), scrolled);
}

namespace {

// A change the page is told of, and the control that must show after it.
struct Notification {
  // Called once, between the two looks at the control. It may settle events itself when it takes
  // several steps, as the scan rows do.
  std::function<void(Window&)> change;
  QString key;
  QString text;  // the control's text or a label's inside it; empty: the control alone
  // Compared both ways: false asks for a control that is shown but disabled.
  bool enabled = true;
  // Compared with what was seen before the change, so a row can't pass by accident on something
  // that was already there.
  bool stays = false;  // shown before the change too
  bool fresh = false;  // a project with its photo folder and nothing else, else one selection received
};

SelectionWorkflow* workflowOf(Window& w) { return w.page->controller()->workflow(); }

// Reads only the arrangements again, with the new answer in place first; newSelection() refreshes
// the selections instead.
void arrangementsRead(Window& w, std::vector<ArrangementInfo> arrangements) {
  w.fake.listArrangements.answerAlways(std::move(arrangements));
  kit::startFlow("Loading the arrangements", nullptr, workflowOf(w)->loadArrangeState());
}

void newSelection(Window& w) {
  w.fake.listImports.answerAlways({received("s1"), laterOwnPages("s2")});
  kit::startFlow("Reading the selections", nullptr, workflowOf(w)->refresh());
}

// A local static, built once and then kept, so the test can hold a reference into it. The test
// data carries only the row's index, which spares the struct from having to be a test data type.
const std::vector<std::pair<const char*, Notification>>& notifications() {
  static const std::vector<std::pair<const char*, Notification>> rows{
      {"a new selection: its card", {newSelection, "stage-edit-pages", "Arrange pages"}},
      {"a new selection: the summary counts it", {newSelection, "fact-selections", "2"}},
      {"an arrangement finished",
       {[](Window& w) { arrangementsRead(w, {arrangementOf("s1", ArrangementState::active)}); }, "stage-open-arranged",
        "Open arranged folder"}},
      {"an arrangement finished: its history",
       {[](Window& w) { arrangementsRead(w, {arrangementOf("s1", ArrangementState::active)}); }, "history", "History"}},
      {"an arrangement needs attention",
       {[](Window& w) { arrangementsRead(w, {arrangementOf("s1", ArrangementState::interrupted)}); }, "attention-banner",
        "Needs your attention"}},
      {"the arrange result",
       {[](Window& w) { workflowOf(w)->setArrangeResult("Photos arranged into 3 sheets.", false); }, "arrange-success",
        "Photos arranged into 3 sheets."}},
      {"an arrange failure",
       {[](Window& w) { workflowOf(w)->setArrangeResult("The output folder is full.", true); }, "workspace-main",
        "The output folder is full."}},
      {"an import started",
       {[](Window& w) { kit::startFlow("Import", nullptr, workflowOf(w)->importSelection(w.page)); }, "import-selection",
        {}, false}},
      {"an import started: the stage card stays", {[](Window& w) {
         // The same change as in the row before, seen from the stage card: its button must be
         // there before and after, and stay enabled while an import runs.
         kit::startFlow("Import", nullptr, workflowOf(w)->importSelection(w.page));
       }, "stage-arrange", "Arrange photos", true, true}},
      {"a scan started", {[](Window& w) { press(w.find("card-primary")); }, "stage-card", "Finding your photos", true,
                          false, true}},
      {"a scan's counter",
       {[](Window& w) {
          // The press starts the scan, and settling makes sure that its call is open before
          // progress is reported. The 12 is the count that comes back in "12 files checked".
          press(w.find("card-primary"));
          settleEvents();
          w.fake.scan.progress(12, 0);
        },
        "stage-card", "12 files checked", true, false, true}},
      {"a scan's end", {[](Window& w) {
         press(w.find("card-primary"));
         settleEvents();
         // An empty result is a finished scan that found nothing, and the card has to say so.
         w.fake.scan.answer(ScanResult{});
       }, "stage-card", "No photos found. Supported types: JPG, PNG, WEBP.", true, false, true}},
  };
  return rows;
}

}  // namespace

void WorkspacePageTest::eachNotificationShowsWhatItMust_data() {
  QTest::addColumn<int>("row");
  for (int row = 0; row < int(notifications().size()); ++row) QTest::newRow(notifications()[row].first) << row;
}

// Each kind of notification reaches the region that shows it.
void WorkspacePageTest::eachNotificationShowsWhatItMust() {
  QFETCH(int, row);
  const Notification& notification = notifications()[row].second;
  // The Window holds widgets that can't be copied or moved, so it is built in place inside the
  // optional, with the arguments the row needs.
  std::optional<Window> shown;
  if (notification.fresh) {
    shown.emplace(1280, projectWith("/photos"));
  } else {
    // The vector's type is written out because emplace can't deduce it from bare braces.
    shown.emplace(1280, projectWith("/photos"), packaged(), std::vector<ImportedSelection>{received("s1")});
  }
  Window& w = *shown;
  // Makes sure of the starting point: the scan rows need the primary button of findPhotos, and the
  // others a received selection.
  QCOMPARE(w.page->controller()->stage(),
           notification.fresh ? WorkspaceStage::findPhotos : WorkspaceStage::selectionReceived);
  // Looks the control up by its key on each call, so one that was built again counts as well. All
  // parts must hold together: shown, with the text if one is given, and enabled as the row says.
  const auto showing = [&] {
    QWidget* control = w.find(notification.key);
    return control && w.shown(notification.key) &&
           (notification.text.isEmpty() || showsText(control, notification.text)) &&
           control->isEnabled() == notification.enabled;
  };
  // For "an import started" this is false, as the button is there but still enabled while the row
  // asks for a disabled one; after the change it is true.
  const bool before = showing();
  notification.change(w);
  settleEvents();
  QVERIFY2(showing(), qPrintable(notification.key));
  QCOMPARE(before, notification.stays);
  // The import rows leave the file dialog open; it is answered as cancelled before the window
  // goes.
  if (w.fake.pickFile.open()) w.fake.pickFile.answer(std::nullopt);
  settleEvents();
}

QTEST_MAIN(WorkspacePageTest)
#include "workspace_page_test.moc"

