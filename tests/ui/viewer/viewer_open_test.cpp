/*
 * Checks how the photo viewer opens from the editor's gallery and how it acts back on the editor.
 * Most tests build a World, which loads an editor on faked services and shows a window with or
 * without a shell. They open the viewer over the list the gallery shows, send it keys and read the
 * outcome from the editor's state: bin, undo stack, selection and anchor. Two table-driven tests
 * need no window and call viewerPhotos() and followViewer() directly.
 */
#include <QtTest>

#include <QApplication>
#include <QLabel>

#include "assets/assets.h"
#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/editor/editor_controller.h"
#include "ui/kit/animation.h"
#include "ui/kit/job_registry.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/testing.h"
#include "ui/shell/shell_controller.h"
#include "ui/shell/shell_scope.h"
#include "ui/viewer/viewer_bridge.h"
#include "ui/viewer/viewer_open.h"
#include "ui/viewer/viewer_overlay.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
namespace fs = std::filesystem;

namespace {

// Lets the data tables, which hold plain QStrings, be compared with optional fields: QCOMPARE
// needs the same type on both sides.
std::optional<std::string> opt(const QString& s) {
  return s.isEmpty() ? std::nullopt : std::optional<std::string>(s.toStdString());
}

// A loaded editor over eight photos (p8 rejected by the customer) on pages [p1 p2] [p3 p4],
// its gallery in a window, with or without a shell around it.
struct World {
  QTemporaryDir dir;
  kit::JobRegistry jobs;
  // Built from jobs and dir, so both must be declared above it; members are initialised in order
  // of declaration.
  testing::FakeWorkspaceServices fakes{jobs, fs::path(dir.path().toStdString())};
  kit::FakeClock clock;
  Project project;
  ImportedSelection selection;
  std::unique_ptr<FinishEditorController> editor;
  QWidget window;
  QWidget* gallery = nullptr;
  std::unique_ptr<ShellController> shell;

  // Photos are named p1 to p8. Pages take p1 to p4 and p8 is rejected, which leaves p5, p6 and p7
  // for the top level. The fakes get their answers before start() is called, and refreshItems()
  // runs before a test reads shownIds.
  explicit World(bool withShell) {
    project.projectId = "proj";
    selection = makeSelection(8, {8}, SubmissionMode::completeItMyself);
    selection.submission.pages = {{1, 2, ids({1, 2})}, {2, 2, ids({3, 4})}};
    fakes.readIssuedPackage.answerAlways(makeIssued(1, 6));
    fakes.outputFolder.answerAlways(std::nullopt);
    editor = std::make_unique<FinishEditorController>(project, selection, fakes.arrange(), clock);
    editor->start();
    kit::settleEvents();
    editor->update([](FinishEditorState& s) { s.refreshItems(); });
    window.resize(900, 700);
    gallery = new QWidget(&window);
    // The gallery must be able to take the focus, since tests check that closing the viewer gives
    // it back.
    gallery->setFocusPolicy(Qt::StrongFocus);
    if (withShell) {
      shell = std::make_unique<ShellController>();
      new ShellScope(&window, shell.get(), nullptr, nullptr, nullptr);
      // What the shell does with its overlay view.
      QObject::connect(shell.get(), &ShellController::overlayChanged, &window, [this] {
        // The overlay is null once the viewer has closed, and then there is nothing to insert.
        if (shell->overlay()) kit::OverlayHost::of(&window)->insert(shell->overlay());
      });
    }
    window.show();
    QApplication::setActiveWindow(&window);
  }
  // The shell and then the editor go first, while the window and the fakes still exist. Requests
  // still open are failed after that, and the last events run before the members are destroyed.
  ~World() {
    if (shell) shell->dispose();
    editor.reset();
    testing::failWhatIsOpen(fakes.readIssuedPackage, fakes.outputFolder, fakes.isDirectory);
    kit::settleEvents();
  }

  FinishEditorState& state() { return editor->state(); }
  // Opens over the list shown at this moment, so a test that changes folder or view must call
  // refreshItems() first.
  void open(const std::string& id) { openPhotoViewer(gallery, *editor, id, state().shownIds); }
  // Looked up afresh at each call and null when no viewer is in the window, which is how tests
  // tell that it has gone.
  PhotoViewerOverlay* viewer() { return window.findChild<PhotoViewerOverlay*>(); }
  // Needs an open viewer. Events are settled after the key so that work it queued is done before
  // the caller checks anything.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(viewer(), key, modifiers);
    kit::settleEvents();
  }
  // Needs a loaded draft, and an editor that has not been reset.
  PhotoIds bin() { return state().draft()->bin(); }
};

}  // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data, and the other
// slots once.
class ViewerOpenTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the first test. Scaling animations to zero lets tests check the result right
  // after a key.
  void initTestCase() {
    assets::initAssets();
    kit::setAnimationScale(0);
  }
  void photosCarryTheEditorsDetails_data();
  void photosCarryTheEditorsDetails();
  void theSelectionFollowsTheViewer_data();
  void theSelectionFollowsTheViewer();
  void opensOverTheShellAndCullsIntoTheDraft();
  void opensOnThePageInPageOrder();
  void keepingInTheRejectedViewIsOneUndoStep();
  void aBusyEditorGivesAViewerWithoutCulling();
  void withoutAShellTheWindowsOverlayHoldsIt();
  void aPhotoOutsideTheListOpensNothing();
  void hooksOutliveTheEditorSafely();
};

void ViewerOpenTest::photosCarryTheEditorsDetails_data() {
  QTest::addColumn<QString>("id");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("page");
  QTest::addColumn<QString>("preview");
  QTest::addColumn<QString>("thumb");
  QTest::addColumn<bool>("highlight");
  QTest::addColumn<QString>("caption");
  // Empty strings stand for none.
  QTest::newRow("on a named page, marked") << "p2" << "IMG_2.jpg" << "Ceremony" << "/pv/p2.jpg" << "/th/p2.jpg" << true
                                           << "Us!";
  // p3 is on the second page, which has no name, so the label is made from the page's position
  // counted from one.
  QTest::newRow("on an unnamed page") << "p3" << "IMG_3.jpg" << "Page 2" << "" << "/th/p3.jpg" << false << "";
  QTest::newRow("unassigned") << "p5" << "IMG_5.jpg" << "" << "" << "" << false << "";
  QTest::newRow("not in the document") << "zz" << "Unknown photo" << "" << "" << "" << false << "";
}

void ViewerOpenTest::photosCarryTheEditorsDetails() {
  QFETCH(QString, id);
  QFETCH(QString, name);
  QFETCH(QString, page);
  QFETCH(QString, preview);
  QFETCH(QString, thumb);
  QFETCH(bool, highlight);
  QFETCH(QString, caption);
  auto selection = makeSelection(5);
  // Index 1 is p2, as the photos count from p1.
  selection.submission.photos[1].highlight = true;
  selection.submission.photos[1].caption = "Us!";
  FinishEditorState state(selection);
  DraftExtras extras;
  extras.names = {std::string("Ceremony"), std::nullopt};
  state.setLoadedDraft(FinishDraft::create(DraftIdentity::of(state.selection()), {ids({1, 2}), ids({3})}, extras));
  state.previews = {{"p2", "/pv/p2.jpg"}};
  state.thumbs = {{"p2", "/th/p2.jpg"}, {"p3", "/th/p3.jpg"}};
  // The row's photo is asked for second, after p1, so the test also sees that the result keeps the
  // order of the ids.
  const std::vector<ViewerPhoto> photos = viewerPhotos(state, {"p1", id.toStdString()});
  QCOMPARE(photos.size(), std::size_t(2));
  const ViewerPhoto& p = photos[1];
  QCOMPARE(QString::fromStdString(p.id), id);
  QCOMPARE(QString::fromStdString(p.name), name);
  QCOMPARE(p.page, opt(page));
  QCOMPARE(p.preview, opt(preview));
  QCOMPARE(p.thumb, opt(thumb));
  QCOMPARE(p.highlight, highlight);
  QVERIFY(!p.creation);
  QCOMPARE(p.caption, opt(caption));
}

void ViewerOpenTest::theSelectionFollowsTheViewer_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("selected");
  QTest::newRow("in the list") << 2 << "p7";
  QTest::newRow("first") << 0 << "p5";
  // The list in the test has three photos, so 3 is the first index beyond it.
  QTest::newRow("past the end changes nothing") << 3 << "p1";
  QTest::newRow("absent changes nothing") << -1 << "p1";
}

void ViewerOpenTest::theSelectionFollowsTheViewer() {
  QFETCH(int, index);
  QFETCH(QString, selected);
  EditorFixture f(8, {{1, 2}});
  f->selected = {"p1", "p2"};
  f->anchor = "p1";
  f->cursor = GalleryItem(std::string("p1"));
  followViewer(*f, {"p5", "p6", "p7"}, index);
  // The fixture starts with p1 and p2 selected and p1 as anchor and cursor. A row expecting p1
  // therefore means nothing changed, and the selection must still hold both photos.
  if (selected == "p1") {
    QCOMPARE(f->selected, (PhotoIdSet{"p1", "p2"}));
  } else {
    QCOMPARE(f->selected, PhotoIdSet{selected.toStdString()});
  }
  QCOMPARE(f->anchor, std::optional<std::string>(selected.toStdString()));
  QVERIFY(f->cursor == GalleryItem(selected.toStdString()));
}

// Follows one session through rejecting, saving, undoing, moving and closing, with each step
// building on the one before.
void ViewerOpenTest::opensOverTheShellAndCullsIntoTheDraft() {
  World w(true);
  // The top level shows p5 p6 p7, the photos on no page.
  QCOMPARE(w.state().shownIds, (PhotoIds{"p5", "p6", "p7"}));
  w.open("p6");
  auto* viewer = w.viewer();
  QVERIFY(viewer);
  QCOMPARE(w.shell->overlay(), viewer);
  QCOMPARE(viewer->state().photo().id, std::string("p6"));
  QVERIFY(viewer->findChild<QWidget*>("viewer-close"));
  QVERIFY(viewer->findChild<QLabel*>("viewer-hint"));

  // Down rejects p6, the second of p5 p6 p7. The list becomes p5 p7 and the viewer stays at index
  // 1, which is now p7.
  w.press(Qt::Key_Down);
  QCOMPARE(w.bin(), ids({6}));
  QCOMPARE(w.state().undoStack().size(), std::size_t(1));
  // The selection follows the shown photo.
  QCOMPARE(viewer->state().photo().id, std::string("p7"));
  QCOMPARE(w.state().selected, PhotoIdSet{"p7"});
  // Saved like any other edit.
  kit::finish(w.editor->saved());
  // A second store reads the draft back from the project's folder, so this checks the file and not
  // the editor's memory. The wait for saved() has to come first.
  QCOMPARE(FinishDraftStore(fs::path(w.dir.path().toStdString()) / "proj", [] { return Timestamp{}; })
               .load(w.selection)
               .draft->bin(),
           ids({6}));

  // Undo empties the bin and also takes the viewer back from p7 to the restored p6.
  w.press(Qt::Key_Z, Qt::ControlModifier);
  QVERIFY(w.bin().empty());
  QCOMPARE(viewer->state().photo().id, std::string("p6"));
  w.press(Qt::Key_Home);
  QCOMPARE(w.state().selected, PhotoIdSet{"p5"});
  QCOMPARE(w.state().anchor, std::optional<std::string>("p5"));

  w.press(Qt::Key_Escape);
  QCOMPARE(w.shell->overlay(), nullptr);
  // The focus returns to the gallery, and the selection stays on the photo last shown.
  QCOMPARE(w.window.focusWidget(), w.gallery);
  QCOMPARE(w.state().selected, PhotoIdSet{"p5"});
}

void ViewerOpenTest::opensOnThePageInPageOrder() {
  World w(true);
  w.editor->update([](FinishEditorState& s) {
    // Folders count from zero, so this is the second page, holding p3 and p4 and labelled "Page
    // 2".
    s.openFolder(1);
    s.refreshItems();
  });
  w.open("p4");
  auto& viewer = w.viewer()->state();
  QCOMPARE(viewer.count(), 2);
  QCOMPARE(viewer.at(0).id, std::string("p3"));
  QCOMPARE(viewer.photo().id, std::string("p4"));
  QCOMPARE(viewer.at(0).page, std::optional<std::string>("Page 2"));
  QCOMPARE(viewer.photo().page, std::optional<std::string>("Page 2"));
}

void ViewerOpenTest::keepingInTheRejectedViewIsOneUndoStep() {
  World w(true);
  w.editor->update([](FinishEditorState& s) {
    s.binPhotos({"p5", "p6"});
    s.setBin(true);
    s.refreshItems();
  });
  QCOMPARE(w.state().shownIds, (PhotoIds{"p5", "p6"}));
  // Taken after the setup, so that whatever binPhotos() added to the undo stack is not counted as
  // the viewer's step.
  const std::size_t steps = w.state().undoStack().size();
  w.open("p5");
  // In this view the list is the bin itself: keeping p5 takes it out of both, and p6 is left alone
  // in the viewer.
  w.press(Qt::Key_Up);
  QCOMPARE(w.bin(), ids({6}));
  QCOMPARE(w.state().undoStack().size(), steps + 1);
  QCOMPARE(w.viewer()->state().count(), 1);
  QCOMPARE(w.viewer()->state().photo().id, std::string("p6"));
  // Keeping the last rejected photo leaves nothing to browse: the viewer closes.
  w.press(Qt::Key_Up);
  QVERIFY(w.bin().empty());
  QCOMPARE(w.shell->overlay(), nullptr);
}

void ViewerOpenTest::aBusyEditorGivesAViewerWithoutCulling() {
  World w(true);
  // An open review round has to be in the state before the viewer opens, as the test expects a
  // viewer built without culling and without its hint.
  w.editor->update([](FinishEditorState& s) {
    ReviewRoundRecord round;
    round.status = ReviewRoundStatus::open;
    s.openRound = round;
  });
  w.open("p5");
  QVERIFY(!w.viewer()->state().culling());
  QVERIFY(!w.viewer()->findChild<QLabel*>("viewer-hint"));
  w.press(Qt::Key_Down);
  QVERIFY(w.bin().empty());
  // Viewing still works.
  w.press(Qt::Key_Right);
  QCOMPARE(w.state().selected, PhotoIdSet{"p6"});
}

void ViewerOpenTest::withoutAShellTheWindowsOverlayHoldsIt() {
  World w(false);
  w.open("p7");
  auto* viewer = w.viewer();
  QVERIFY(viewer);
  QCOMPARE(viewer->parentWidget(), kit::OverlayHost::of(&w.window));
  // The viewer covers the whole window.
  QCOMPARE(viewer->geometry(), w.window.rect());
  w.press(Qt::Key_Escape);
  QVERIFY(!w.viewer());
  QCOMPARE(kit::OverlayHost::of(&w.window)->count(), 0);
  QCOMPARE(w.window.focusWidget(), w.gallery);
}

void ViewerOpenTest::aPhotoOutsideTheListOpensNothing() {
  World w(true);
  w.open("p1");  // on a page, so not in the top level's list
  QVERIFY(!w.viewer());
  QCOMPARE(w.shell->overlay(), nullptr);
}

// The editor goes in two stages under an open viewer, disposed first and destroyed after. Keys
// that would reject, undo or move the selection must then do nothing to it.
void ViewerOpenTest::hooksOutliveTheEditorSafely() {
  World w(true);
  w.open("p5");
  w.editor->dispose();
  w.press(Qt::Key_Down);
  w.press(Qt::Key_Z, Qt::ControlModifier);
  // The bin can be read here because the editor is only disposed. After reset() there is no state
  // left to ask, so the later checks look at the shell and the focus.
  QVERIFY(w.bin().empty());
  w.editor.reset();
  w.press(Qt::Key_Down);
  w.press(Qt::Key_Right);
  w.press(Qt::Key_Escape);
  QCOMPARE(w.shell->overlay(), nullptr);
  // With the editor gone, closing does not hand the focus back to the gallery.
  QVERIFY(w.window.focusWidget() != w.gallery);
}

// Supplies main() with an application object. The moc file is included below because a class with
// Q_OBJECT is defined in this source file.
QTEST_MAIN(ViewerOpenTest)
#include "viewer_open_test.moc"
