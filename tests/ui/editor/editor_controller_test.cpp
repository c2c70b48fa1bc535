/*
 * Runs the editor's controller over fake workspace services and real draft files in a temporary
 * folder, and checks loading, saving, the notice timer, undo and the thumbnail paths. World
 * prepares the selection and the folder; open() starts a controller whose load then waits for the
 * fakes, and openLoaded() answers that load as well. Tests change the draft through update() and
 * settle events before reading a file, because saves finish later than the edit. The clock is
 * fake, so showing and fading move on only when a test advances it.
 */
#include <QtTest>

#include <fstream>

#include "core/photos/manifest.h"
#include "core/util/files.h"
#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/editor/editor_controller.h"
#include "ui/kit/job_registry.h"
#include "ui/kit/testing.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Qt Test accepts only types known to the meta-type system as data columns, and these macros have
// to stand outside any namespace.
Q_DECLARE_METATYPE(PageList)
Q_DECLARE_METATYPE(DraftLoadStatus)
Q_DECLARE_METATYPE(SubmissionMode)

namespace {

// What lies on disk before the editor opens. It goes through the data table as an int, since it is
// not declared as a meta-type above.
enum class Stored { nothing, saved, otherSelection, garbage, previousOnly };

// Creates the folders on the way, so a file can be placed before the store has made any. The
// stream is a temporary and closes at the end of its statement, so the bytes can be read as soon
// as this returns.
void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One editor over the fakes, with its stores in a temporary folder.
struct World {
  QTemporaryDir dir;
  kit::JobRegistry jobs;
  testing::FakeWorkspaceServices fakes{jobs, fs::path(dir.path().toStdString())};
  kit::FakeClock clock;
  Project project;
  ImportedSelection selection;
  std::unique_ptr<FinishEditorController> editor;
  // Counts the changed signals and is not reset, so tests compare it with a value taken earlier.
  int changes = 0;

  // The pages are listed against their order: the first open of own pages is expected to give
  // {1,2} before {3,4}, so code that kept the list order would fail. Photo 8 is rejected.
  explicit World(SubmissionMode mode = SubmissionMode::photographerFinish) {
    project.projectId = "proj";
    selection = makeSelection(8, {8}, mode);
    selection.submission.pages = {{1, 2, ids({3, 4})}, {2, 1, ids({1, 2})}};
  }
  // After the editor is gone, the open calls are failed and events settled, so that waiting steps
  // and pending saves end while the folder and the fakes still exist.
  ~World() {
    editor.reset();
    testing::failWhatIsOpen(fakes.readIssuedPackage, fakes.outputFolder, fakes.isDirectory);
    kit::settleEvents();
  }

  fs::path projectFolder() const { return fs::path(dir.path().toStdString()) / "proj"; }
  // Follows the store's layout, finish_drafts/<submission id>/draft.json, with draft.prev.json
  // beside it. Tests that plant or read files directly depend on it.
  fs::path draftFile(const char* name = "draft.json") const {
    return projectFolder() / "finish_drafts" / selection.submission.submissionId / name;
  }
  // A second store over the same folder, with a fixed time, for writing a draft before any editor
  // exists.
  FinishDraftStore store() const { return FinishDraftStore(projectFolder(), [] { return Timestamp{}; }); }

  // May be called again: the new controller replaces the old one, which is destroyed. The signal
  // is connected before start(), so changes made while starting are counted too.
  void open() {
    editor = std::make_unique<FinishEditorController>(project, selection, fakes.arrange(), clock);
    QObject::connect(editor.get(), &FinishEditorController::changed, [this] { ++changes; });
    editor->start();
  }
  // Opens and answers the load with a package record and no output folder.
  void openLoaded() {
    // The answers are set before opening, so settling once carries the load through to its end.
    fakes.readIssuedPackage.answerAlways(makeIssued(1, 3));
    fakes.outputFolder.answerAlways(std::nullopt);
    open();
    kit::settleEvents();
  }
  FinishEditorState& state() { return editor->state(); }
  // Fills a new page to the record's limit of 3, then asks for one photo more: a no-room error.
  void overfillPage() {
    editor->update([](FinishEditorState& s) {
      s.addPage();
      s.putOnPage(ids({1, 2, 3}), 0);
      s.moveTo({"p4"}, 0);
    });
  }
};

}  // namespace

class EditorControllerTest : public QObject {
  Q_OBJECT

 private slots:
  void loadsTheDraft_data();
  void loadsTheDraft();
  void aFailingStepShowsTheLoadError();
  void outputFolder_data();
  void outputFolder();
  void closedWhileLoadingSetsNothing();
  void savesRunInOrder();
  void savesOutliveTheEditor();
  void failedSaveShowsAndNextEditClears();
  void noticeTimer();
  void closingTheErrorStopsTheTimer();
  void undoAndRedoTell();
  void thumbnailsStayInsideTheProject();
};

// An incompatible or damaged draft gives no draft at all instead of a fresh one, while a selection
// never opened before gets one: the submitted pages for own pages, an empty draft for finishing.
void EditorControllerTest::loadsTheDraft_data() {
  QTest::addColumn<SubmissionMode>("mode");
  QTest::addColumn<int>("stored");
  QTest::addColumn<DraftLoadStatus>("status");
  QTest::addColumn<bool>("hasDraft");
  QTest::addColumn<PageList>("pages");
  const auto own = SubmissionMode::completeItMyself;
  const auto finish = SubmissionMode::photographerFinish;
  QTest::newRow("first open of own pages") << own << int(Stored::nothing) << DraftLoadStatus::none << true
                                           << PageList{{1, 2}, {3, 4}};
  QTest::newRow("first open to finish") << finish << int(Stored::nothing) << DraftLoadStatus::none << true
                                        << PageList{};
  QTest::newRow("saved draft") << own << int(Stored::saved) << DraftLoadStatus::loaded << true << PageList{{5}};
  QTest::newRow("previous copy only") << finish << int(Stored::previousOnly) << DraftLoadStatus::recoveredFromPrevious
                                      << true << PageList{{5}};
  QTest::newRow("another selection's draft") << own << int(Stored::otherSelection) << DraftLoadStatus::incompatible
                                             << false << PageList{};
  QTest::newRow("unreadable draft") << own << int(Stored::garbage) << DraftLoadStatus::damaged << false << PageList{};
}

void EditorControllerTest::loadsTheDraft() {
  QFETCH(SubmissionMode, mode);
  QFETCH(int, stored);
  QFETCH(DraftLoadStatus, status);
  QFETCH(bool, hasDraft);
  QFETCH(PageList, pages);
  World w(mode);
  switch (static_cast<Stored>(stored)) {
    case Stored::nothing: break;
    case Stored::saved: w.store().save(w.selection, *makeDraft(w.selection, {{5}})); break;
    // The current file is cut off after one brace, so only the previous copy can be read.
    case Stored::previousOnly:
      writeFile(w.draftFile("draft.prev.json"), makeDraft(w.selection, {{5}})->toFileBytes());
      writeFile(w.draftFile(), "{");
      break;
    // Only the revision differs, 2 instead of 1. The submission id names the folder, so the file
    // is found and has to be turned away by its content.
    case Stored::otherSelection: {
      auto other = w.selection;
      other.submission.revision = 2;
      writeFile(w.draftFile(), makeDraft(other, {{5}})->toFileBytes());
      break;
    }
    case Stored::garbage: writeFile(w.draftFile(), "not json"); break;
  }
  const bool fileBefore = fs::exists(w.draftFile());
  w.openLoaded();
  QVERIFY(!w.state().loading);
  QCOMPARE(w.state().loadStatus, status);
  QCOMPARE(bool(w.state().draft()), hasDraft);
  QVERIFY(w.state().issued);
  if (hasDraft) QCOMPARE(pagesOf(*w.state().draft()), pages);
  QCOMPARE(fs::exists(w.draftFile()), fileBefore);  // nothing written before the first edit
  QVERIFY(!w.state().error);
}

// The load's steps run one after another: once the package record fails, the output folder is not
// asked for, and neither record nor draft is set.
void EditorControllerTest::aFailingStepShowsTheLoadError() {
  World w;
  w.open();
  w.fakes.readIssuedPackage.fail(std::make_exception_ptr(std::runtime_error("damaged record")));
  kit::settleEvents();
  QVERIFY(!w.state().loading);
  QCOMPARE(w.state().error, std::optional<std::string>(kLoadFailedText));
  QVERIFY(!w.state().issued);
  QVERIFY(!w.state().draft());
  QCOMPARE(w.fakes.outputFolder.asked().size(), std::size_t(0));
}

void EditorControllerTest::outputFolder_data() {
  QTest::addColumn<QString>("folder");  // "" for none saved
  QTest::addColumn<bool>("isDirectory");
  QTest::addColumn<bool>("missing");
  QTest::newRow("none saved") << "" << false << false;
  QTest::newRow("saved and there") << "/out" << true << false;
  QTest::newRow("saved and gone") << "/out" << false << true;
}

void EditorControllerTest::outputFolder() {
  QFETCH(QString, folder);
  QFETCH(bool, isDirectory);
  QFETCH(bool, missing);
  World w;
  w.fakes.readIssuedPackage.answerAlways(makeIssued());
  w.fakes.outputFolder.answerAlways(folder.isEmpty() ? std::nullopt : std::optional(folder.toStdString()));
  w.fakes.isDirectory.answerAlways(isDirectory);
  w.open();
  kit::settleEvents();
  QCOMPARE(w.state().outputMissing, missing);
  QCOMPARE(w.state().outputFolder.value_or(""), folder.toStdString());
  // The directory test is made once for a saved folder and not at all when none is saved.
  QCOMPARE(w.fakes.isDirectory.asked().size(), std::size_t(folder.isEmpty() ? 0 : 1));
}

void EditorControllerTest::closedWhileLoadingSetsNothing() {
  World w;
  w.open();
  kit::settleEvents();
  // The controller still exists after dispose(), so its state can be read: it must stay at loading
  // and send no signal when the answer arrives.
  w.editor->dispose();
  w.fakes.readIssuedPackage.answer(makeIssued());
  kit::settleEvents();
  QVERIFY(w.state().loading);
  QVERIFY(!w.state().issued);
  QCOMPARE(w.changes, 0);

  // Destroyed while a step waits: the step resumes later and stops.
  w.open();
  kit::settleEvents();
  w.editor.reset();
  w.fakes.readIssuedPackage.answer(makeIssued());
  kit::settleEvents();
  // Covers both halves: neither the disposed nor the destroyed controller went on to the next
  // step.
  QCOMPARE(w.fakes.outputFolder.asked().size(), std::size_t(0));
}

void EditorControllerTest::savesRunInOrder() {
  World w;
  w.openLoaded();
  // Two edits, two saves: first one empty page, then photo 1 on it.
  w.editor->update([](FinishEditorState& s) { s.addPage(); });
  w.editor->update([](FinishEditorState& s) { s.putOnPage({"p1"}, 0); });
  bool done = false;
  // The coroutine uses the lambda's captures after it suspends, so the lambda needs a name that
  // lives until the events are settled.
  auto waiting = [&]() -> QCoro::Task<> {
    co_await w.editor->saved();
    done = true;
  };
  waiting();
  kit::settleEvents();
  QVERIFY(done);
  const auto latest = FinishDraft::tryParse(readFile(w.draftFile()));
  const auto previous = FinishDraft::tryParse(readFile(w.draftFile("draft.prev.json")));
  QVERIFY(latest && previous);
  QCOMPARE(pagesOf(*latest), (PageList{{1}}));
  // The previous copy holds what the first save wrote. Saves run in the wrong order, or merged
  // into one, would not leave the empty page here.
  QCOMPARE(pagesOf(*previous), (PageList{{}}));
  QVERIFY(!w.state().error);
}

void EditorControllerTest::savesOutliveTheEditor() {
  World w;
  w.openLoaded();
  w.editor->update([](FinishEditorState& s) { s.addPage(); });
  w.editor->update([](FinishEditorState& s) { s.addPage(); });
  // Destroyed with saves still pending; they have to finish without the editor, and the file must
  // end with the later draft of two pages.
  w.editor.reset();
  kit::settleEvents();
  const auto latest = FinishDraft::tryParse(readFile(w.draftFile()));
  QVERIFY(latest);
  QCOMPARE(latest->pageCount(), std::size_t(2));
}

void EditorControllerTest::failedSaveShowsAndNextEditClears() {
  World w;
  w.openLoaded();
  // A file where the drafts' folder belongs makes every save fail.
  writeFile(w.projectFolder() / "finish_drafts", "");
  w.editor->update([](FinishEditorState& s) { s.addPage(); });
  kit::settleEvents();
  QCOMPARE(w.state().error, std::optional<std::string>(kSaveFailedText));
  // A failed save does not take the edit back; the page stays in the shown draft.
  QCOMPARE(w.state().draft()->pageCount(), std::size_t(1));

  fs::remove(w.projectFolder() / "finish_drafts");
  w.editor->update([](FinishEditorState& s) { s.putOnPage({"p2"}, 0); });
  // Checked before settling: the edit itself clears the error, ahead of the result of its save.
  // The check after settling shows that the save succeeded too.
  QVERIFY(!w.state().error);
  kit::settleEvents();
  QVERIFY(!w.state().error);
  // The page added during the failed save is here too, since a save writes the whole draft and not
  // just the last edit.
  QCOMPARE(pagesOf(*FinishDraft::tryParse(readFile(w.draftFile()))), (PageList{{2}}));
}

void EditorControllerTest::noticeTimer() {
  World w;
  w.openLoaded();
  w.overfillPage();
  QVERIFY(w.state().error);
  // Tests both limits to the millisecond: 2999 + 1 starts the fade, and 449 + 1 more removes the
  // error.
  w.clock.advance(2999ms);
  QVERIFY(!w.state().fading);
  w.clock.advance(1ms);
  QVERIFY(w.state().fading);
  QVERIFY(w.state().error);
  w.clock.advance(449ms);
  QVERIFY(w.state().error);
  const int before = w.changes;
  w.clock.advance(1ms);
  QVERIFY(!w.state().error && !w.state().fading);
  // Taking the error away and ending the fade are told in a single signal.
  QCOMPARE(w.changes, before + 1);

  // A new notice restarts the timer from the beginning.
  w.editor->update([](FinishEditorState& s) { s.moveTo({"p4"}, 0); });
  w.clock.advance(2000ms);
  w.editor->update([](FinishEditorState& s) { s.moveTo({"p5"}, 0); });
  w.clock.advance(2000ms);
  QVERIFY(!w.state().fading);
  w.clock.advance(1000ms);
  QVERIFY(w.state().fading);
}

void EditorControllerTest::closingTheErrorStopsTheTimer() {
  World w;
  w.openLoaded();
  w.overfillPage();
  w.editor->closeError();
  QVERIFY(!w.state().error);
  // Set directly, without update(), so it starts no timer of its own. If the closed error's timer
  // were still running, it would remove this text within the 5000 ms.
  w.state().notice = "kept";
  w.clock.advance(5000ms);
  QCOMPARE(w.state().notice, std::optional<std::string>("kept"));
  QVERIFY(!w.state().fading);
}

void EditorControllerTest::undoAndRedoTell() {
  World w;
  w.openLoaded();
  w.editor->update([](FinishEditorState& s) { s.binPhotos({"p3"}); });
  const int before = w.changes;
  // Undo and redo return the id of the photo concerned, and each sends one signal.
  QCOMPARE(w.editor->undo(), std::optional<std::string>("p3"));
  QCOMPARE(w.changes, before + 1);
  QCOMPARE(w.editor->redo(), std::optional<std::string>("p3"));
  QCOMPARE(w.state().draft()->bin(), ids({3}));
  kit::settleEvents();
  // The file shows bin {3} again, so the state after the redo is what was saved last.
  QCOMPARE(FinishDraft::tryParse(readFile(w.draftFile()))->bin(), ids({3}));
}

// Paths in the manifest are resolved against the project folder and kept only if they stay below
// it.
void EditorControllerTest::thumbnailsStayInsideTheProject() {
  World w;
  std::vector<ProcessedPhoto> entries;
  const auto entry = [](const std::string& id, const std::string& thumb, const std::string& preview) {
    ProcessedPhoto p;
    p.photo.photoId = id;
    p.photo.originalFilename = id + ".jpg";
    p.photo.relativeSourcePath = id + ".jpg";
    p.thumbnailPath = thumb;
    p.previewPath = preview;
    p.thumbnailSha256 = p.previewSha256 = std::string(64, '0');
    return p;
  };
  entries.push_back(entry("p1", "thumbnails/p1.jpg", "previews/p1.jpg"));
  // The thumbnail climbs out of the project and is dropped. The preview has a ".." too but ends
  // inside, so it is kept in its shortened form, previews/p2.jpg.
  entries.push_back(entry("p2", "../elsewhere/p2.jpg", "previews/../previews/p2.jpg"));
  // An absolute path, and a path that means the project folder itself; neither is taken.
  entries.push_back(entry("p3", "/etc/p3.jpg", "."));
  // Has to be on disk before the editor opens, because the paths are read during the load.
  writeManifest(entries, w.projectFolder());
  w.openLoaded();
  const auto folder = pathToUtf8(w.projectFolder());
  QCOMPARE(w.state().thumbs.size(), std::size_t(1));
  QCOMPARE(w.state().thumbs.at("p1"), folder + "/thumbnails/p1.jpg");
  QCOMPARE(w.state().previews.size(), std::size_t(2));
  QCOMPARE(w.state().previews.at("p2"), folder + "/previews/p2.jpg");
}

// Nothing here creates a widget, so a core application with its event loop is enough.
QTEST_GUILESS_MAIN(EditorControllerTest)
#include "editor_controller_test.moc"
