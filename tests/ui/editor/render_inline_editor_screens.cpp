// Renders a project's workspace page in the program's window with the finish editor of its
// selection open inline over the page's content, its toolbar in the page's top bar, at both
// window sizes, light and dark (scripts/screenshots.sh). Everything shown is fixture data,
// answered by the in-memory records.

#include <memory>

#include "tests/ui/editor/inline_editor_scene.h"
#include "tests/ui/render_harness.h"
#include "ui/kit/testing.h"

int main(int argc, char** argv) {
  sorvia::test::RenderHarness harness(argc, argv);
  if (!harness.started()) return harness.exitCode();
  harness.everyLook(sorvia::test::kWindowSizes, [&](const sorvia::test::Look& look) {
    // Declared before the window, so it goes after it: the window deletes the scene's page
    // while the scene's records are still there.
    std::unique_ptr<sorvia::ui::test::InlineEditorScene> scene;
    sorvia::test::ShellWindow window(harness);
    scene = std::make_unique<sorvia::ui::test::InlineEditorScene>(look.size, &window.stack());
    sorvia::kit::settleEvents();
    window.shoot("workspace-inline-editor");
  });
  return harness.exitCode();
}
