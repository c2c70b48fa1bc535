// Closing the window while the editor saves: the close waits for the running save and for the
// one queued behind it, says that it is saving when that takes longer than a moment, and the
// newest draft is whole on disk when the window has gone.

#include <QLabel>
#include <QtTest>

#include <future>
#include <memory>

#include "core/util/files.h"
#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/app/app_main.h"
#include "ui/editor/editor_controller.h"
#include "ui/kit/clock.h"
#include "ui/kit/job_registry.h"
#include "ui/kit/testing.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
namespace fs = std::filesystem;

namespace {

// Delivers what is posted without waiting for the pool, which a held save keeps busy.
void deliver() {
  for (int round = 0; round < 8; ++round) QCoreApplication::sendPostedEvents();
}

}  // namespace

class CloseGuardTest : public QObject {
  Q_OBJECT

 private slots:
  void closingWaitsForTheSaves_data() {
    QTest::addColumn<bool>("editorGone");
    QTest::newRow("the editor still open") << false;
    QTest::newRow("the editor closed before the window") << true;
  }

  void closingWaitsForTheSaves() {
    QFETCH(bool, editorGone);
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    kit::JobRegistry jobs;
    testing::FakeWorkspaceServices fakes{jobs, root};
    fakes.readIssuedPackage.answerAlways(makeIssued(1, 3));
    fakes.outputFolder.answerAlways(std::nullopt);
    // A slow disk: every save waits in the store until the test lets it go.
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    ArrangeServices services = fakes.arrange();
    services.draftStore = [root, released](Project project) {
      return FinishDraftStore(root / project.projectId, [released] {
        released.wait();
        return Timestamp{};
      });
    };
    kit::FakeClock clock;
    QWidget window;
    new app::CloseGuard(window, jobs, clock);
    window.show();

    Project project;
    project.projectId = "proj";
    const ImportedSelection selection = makeSelection(4);
    auto editor = std::make_unique<FinishEditorController>(project, selection, services, clock);
    editor->start();
    kit::settleEvents();
    QVERIFY(editor->state().draft());
    editor->update([](FinishEditorState& s) { s.addPage(); });  // runs, held in the store
    editor->update([](FinishEditorState& s) { s.putOnPage(ids({2, 1}), 0); });  // queued behind it
    deliver();
    if (editorGone) editor.reset();

    window.close();
    deliver();
    QVERIFY(window.isVisible());
    QVERIFY(!window.findChild<QLabel*>("closing-saving"));
    clock.advance(app::kSavingShownAfter);
    auto* saving = window.findChild<QLabel*>("closing-saving");
    QVERIFY(saving && saving->isVisible());
    QCOMPARE(saving->text(), QString::fromUtf8(app::kSavingText.data()));

    letGo.set_value();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 60'000);  // a bound for a slow shared machine
    // Read the moment the window went: nothing was left for the pool to finish.
    const fs::path drafts = root / "proj" / "finish_drafts" / selection.submission.submissionId;
    const auto latest = FinishDraft::tryParse(readFileBytes(drafts / "draft.json"));
    QVERIFY(latest);
    QCOMPARE(pagesOf(*latest), (PageList{{2, 1}}));
    const auto previous = FinishDraft::tryParse(readFileBytes(drafts / "draft.prev.json"));
    QVERIFY(previous);
    QCOMPARE(pagesOf(*previous), (PageList{{}}));
    kit::settleEvents();
    testing::failWhatIsOpen(fakes.readIssuedPackage, fakes.outputFolder, fakes.isDirectory);
  }
};

QTEST_MAIN(CloseGuardTest)
#include "close_guard_test.moc"
