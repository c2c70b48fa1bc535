#pragma once
// A project's workspace page with the finish editor of its selection open inline over the
// page's content, in a window of its own or a given stack, over fixture data answered by the
// in-memory records.

#include <QSize>
#include <QTemporaryDir>
#include <QWidget>

#include <filesystem>

#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/workspace/fake_page_services.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/editor/editor_frame.h"
#include "ui/editor_page/finish_editor_page.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/testing.h"
#include "ui/workspace/inline_editor.h"
#include "ui/workspace/workspace_page.h"

namespace sorvia::ui::test {

struct InlineEditorScene {
  QTemporaryDir dir;
  kit::JobRegistry jobs;
  testing::FakeWorkspaceServices fake{jobs, std::filesystem::path(dir.path().toStdString())};
  testing::FakeOp<Project, std::string, std::string> updateSourceFolder;
  testing::FakeOp<std::optional<std::string>, std::string> readAccessCode;
  kit::FakeClock clock;
  QWidget window;
  kit::MessageBar bar{&window, clock};
  kit::ScreenStack* stack = new kit::ScreenStack(&window);
  ProjectWorkspacePage* page = nullptr;

  // host: a stack to push the page on (a shell's), the scene's own window otherwise; it
  // deletes its screens before the scene goes.
  explicit InlineEditorScene(QSize size, kit::ScreenStack* host = nullptr) {
    setInlineEditorFactory([this](QWidget* parent, Project project, ImportedSelection selection,
                                  ArrangeServices services, EditorHost host, std::function<void()> onClose) {
      return makeInlineFinishEditor(parent, std::move(project), std::move(selection), std::move(services),
                                    std::move(host), std::move(onClose), clock);
    });
    ImportedSelection selection = makeSelection(14, {13, 14});
    selection.submission.photos[0].highlight = true;
    selection.submission.photos[4].creation = true;
    Project project;
    project.projectId = "proj";
    project.projectName = "Anna & Ben";
    project.customerName = "Anna";
    project.sourceFolder = "/photos/Anna & Ben";
    project.sheetMin = 2;
    project.sheetMax = 5;
    DiskFacts disk;
    disk.manifestCount = 14;
    disk.package = DiskPackage{"/root/proj/packages/proj_r1.qvet", 4096, {}, 14};
    fake.readDisk.answerAlways(disk);
    fake.listImports.answerAlways({selection});
    fake.listArrangements.answerAlways({});
    fake.readIssuedPackage.answerAlways(makeIssued(2, 5));
    fake.outputFolder.answerAlways(std::nullopt);
    fake.checkUndo.answerAlways({});
    readAccessCode.answerAlways(std::nullopt);
    WorkspacePageServices services = testing::fakePageServices(fake, updateSourceFolder, readAccessCode, jobs);

    window.setAutoFillBackground(true);
    window.resize(size);
    stack->resize(size);
    stack->pushScreen(new QWidget);
    page = new ProjectWorkspacePage(project, std::move(services), clock);
    if (host) {
      host->pushScreen(page);
    } else {
      stack->pushScreen(page);
      window.show();
    }
    kit::settleEvents();
    // The selection is the photographer's to arrange: its editor opened by itself.
    if (auto* editor = qobject_cast<FinishEditor*>(page->inlineEditor())) {
      editor->controller().update([](FinishEditorState& s) {
        s.addPage();
        s.putOnPage(ids({1, 2, 3, 4}), 0);
        s.addPage();
        s.putOnPage(ids({5, 6, 7}), 1);
        s.binPhotos(ids({12}));
      });
    }
    kit::settleEvents();
  }
  ~InlineEditorScene() {
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    delete stack;
    kit::settleEvents();
    setInlineEditorFactory({});
    testing::failWhatIsOpen(updateSourceFolder);
  }
};

}  // namespace sorvia::ui::test
