// Renders the finish editor's pages panel on the editor's page in the program's window, from
// fixture data, at both window sizes, light and dark (scripts/screenshots.sh): no pages, a few
// pages with open and closed strips, a page over the maximum, the output folder missing, the
// rename dialog, a card being dragged, a strip photo's preview and the panel while a round is
// open; beside the gallery where the window is wide enough, below it where not.

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "tests/ui/editor/editor_page_scene.h"
#include "tests/ui/projects/project_fixtures.h"
#include "tests/ui/window_pointer.h"
#include "ui/gallery/pages_panel.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
namespace fs = std::filesystem;

struct Scene {
  const char* name;
  PageList pages;
  std::function<void(FinishEditorState&)> setup = nullptr;
  bool rename = false;
  // Pointer input through the window before the picture, with the clock to move on.
  std::function<void(QWidget& window, PagesPanel& panel, kit::FakeClock& clock)> act = nullptr;
};

std::vector<int> run(int from, int to) {
  std::vector<int> out;
  for (int n = from; n <= to; ++n) out.push_back(n);
  return out;
}

// Below the gallery the panel starts under the fold: the editor's scroll area brings its top up,
// as the photographer scrolls to it.
void showPanel(PagesPanel& panel) {
  for (QWidget* up = panel.parentWidget(); up; up = up->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(up);
    if (!area || !area->widget()) continue;
    area->verticalScrollBar()->setValue(panel.mapTo(area->widget(), QPoint()).y());
    kit::settleEvents();
    return;
  }
}

// The editor over 40 photos, two of them rejected by the customer and one set aside, with the
// scene's pages and state.
void render(sorvia::test::RenderHarness& harness, const Scene& scene, const fs::path& thumbs) {
  EditorPageScene page;
  page.open(harness, makeSelection(40, {39, 40}));
  page.load(makeIssued(3, 15));
  page.controller().update([&](FinishEditorState& s) {
    s.setLoadedDraft(makeDraft(s.selection(), scene.pages, {38}));
    for (int n = 1; n <= 40; ++n) {
      s.thumbs[photoId(n)] = (thumbs / ("IMG_" + std::to_string(1000 + n - 1) + ".jpg")).string();
    }
    s.stripPages.clear();
    if (scene.setup) scene.setup(s);
  });
  QWidget& window = page.window->window();
  PagesPanel* panel = window.findChild<PagesPanel*>();
  kit::settleEvents();
  showPanel(*panel);
  // The strips ask for their thumbnails when first painted; let them arrive.
  window.grab();
  kit::settleEvents();
  if (scene.rename) {
    if (auto* menu = page.find<QToolButton>("page-1-menu")) menu->click();
    kit::settleEvents();
    if (auto* row = page.find("page-1-rename")) click(row);
  }
  kit::settleEvents();
  if (scene.act) scene.act(window, *panel, page.clock);
  // Thumbnails decode on the pool; let them arrive and repaint.
  kit::settleEvents();
  page.window->shoot(QStringLiteral("pages-panel-%1").arg(scene.name));
  if (QTestPrivate::qtestMouseButtons) {
    // A drag still under way ends where it began.
    release(panel, Qt::LeftButton);
    kit::settleEvents();
  }
}

}  // namespace

int main(int argc, char** argv) {
  sorvia::test::RenderHarness harness(argc, argv);
  if (!harness.started()) return harness.exitCode();
  QTemporaryDir temp;
  const fs::path thumbs = fs::path(temp.path().toStdString()) / "thumbnails";
  sorvia::test::writePhotos(thumbs, 40, QSize(400, 300));

  const std::vector<Scene> scenes = {
      {"empty", {}},
      {"few-pages",
       {run(1, 4), run(5, 14), {15, 16}, {}},
       [](FinishEditorState& s) {
         s.stripPages = {1};
         s.openFolder(0);
         s.selected = {photoId(6), photoId(7)};
       }},
      {"over-maximum", {run(1, 17), run(18, 22)}},
      {"output-missing", {run(1, 5)}, [](FinishEditorState& s) { s.outputMissing = true; }},
      {"renaming", {run(1, 5), run(6, 9)}, nullptr, true},
      {"dragging-a-card",
       {run(1, 4), run(5, 8), run(9, 12)},
       nullptr,
       false,
       [](QWidget& window, PagesPanel&, kit::FakeClock&) {
         QWidget* handle = window.findChild<QWidget*>("page-1-select");
         press(handle);
         moveTo(handle, handle->rect().center() + QPoint(0, 30));
       }},
      {"strip-preview",
       {run(1, 4), run(5, 8)},
       nullptr,
       false,
       [](QWidget& window, PagesPanel& panel, kit::FakeClock& clock) {
         QWidget* strip = window.findChild<QWidget*>("page-1-thumbs");
         moveTo(strip, strip->mapFrom(&panel, panel.rectForKey("page-1-photo-p6").center()));
         clock.advance(std::chrono::milliseconds(450));
       }},
      {"round-open",
       {run(1, 4), run(5, 8)},
       [](FinishEditorState& s) {
         ReviewRoundRecord round;
         round.round = 1;
         round.status = ReviewRoundStatus::open;
         round.createdAt = Timestamp{std::chrono::seconds{1'781'000'000}};  // 2026-06-09 10:13 UTC
         s.openRound = round;
       }},
  };
  harness.everyLook(sorvia::test::kWindowSizes, [&](const sorvia::test::Look&) {
    for (const Scene& scene : scenes) render(harness, scene, thumbs);
  });
  return harness.exitCode();
}
