#pragma once
// The finish editor's page on the stack of the program's window, for the renderers that draw the
// editor and what opens over it: a temporary project folder under the in-memory records, the
// page pushed over the shell, and the records' first answers as the editor opens.

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/render_harness.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/editor/editor_frame.h"
#include "ui/editor_page/finish_editor_page.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/testing.h"

namespace sorvia::ui::test {

struct EditorPageScene {
  QTemporaryDir dir;
  kit::JobRegistry jobs;
  testing::FakeWorkspaceServices fake{jobs, std::filesystem::path(dir.path().toStdString())};
  kit::FakeClock clock;
  std::unique_ptr<sorvia::test::ShellWindow> window;
  FinishEditor* editor = nullptr;

  EditorPageScene() = default;
  EditorPageScene(const EditorPageScene&) = delete;
  EditorPageScene& operator=(const EditorPageScene&) = delete;
  // What is still open over the window closes first; then the records fail what is still asked.
  ~EditorPageScene() {
    if (window) {
      for (auto* open : window->window().findChildren<kit::BlurredDialog*>()) open->dismiss();
      kit::settleEvents();
    }
    window.reset();
    testing::failWhatIsOpen(fake.readIssuedPackage, fake.outputFolder);
  }

  // The project's folder under the records, where its drafts and rounds are kept.
  std::filesystem::path projectFolder() const { return std::filesystem::path(dir.path().toStdString()) / "proj"; }

  static Project project() {
    Project project;
    project.projectId = "proj";
    project.projectName = "Anna & Ben";
    return project;
  }

  // Pushes the page over a shell window at the harness's look; the editor then asks for the
  // package record and the output folder.
  void open(sorvia::test::RenderHarness& harness, ImportedSelection selection, std::optional<ArrangeServices> services = {}) {
    fake.listArrangements.answerAlways({});
    fake.checkUndo.answerAlways({});
    window = std::make_unique<sorvia::test::ShellWindow>(harness);
    auto* page = new FinishEditorPage(project(), std::move(selection), services ? *services : fake.arrange(), clock);
    editor = page->editor();
    window->push(page);
  }

  // Answers the editor's first questions: the package record (none: it is missing) and no saved
  // output folder.
  void load(std::optional<IssuedPackageRecord> issued) {
    fake.readIssuedPackage.answer(std::move(issued));
    kit::settleEvents();
    fake.outputFolder.answer(std::nullopt);
    kit::settleEvents();
  }

  FinishEditorController& controller() { return editor->controller(); }
  template <class T = QWidget>
  T* find(const char* name) const {
    return window->window().findChild<T*>(QString::fromLatin1(name));
  }
};

}  // namespace sorvia::ui::test
