// Renders the finish editor's pages panel from fixture data, light and dark, into PNG files for
// a person to look at:
//
//   render_pages_panel_screens <output folder>
//
// Run offscreen (scripts/screenshots.sh). Shown: no pages, a few pages with open and closed
// strips, a page over the maximum, the output folder missing, the rename dialog, and the panel
// beside the gallery (wide) and below it (narrow).

#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <functional>

#include "assets/assets.h"
#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/window_pointer.h"
#include "tests/ui/projects/project_fixtures.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "ui/editor/pages_panel.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/job_registry.h"
#include "ui/kit/testing.h"
#include "ui/theme/app_font.h"
#include "ui/theme/style_sheet.h"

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

bool render(const QString& folder, const QString& name, const Scene& scene, bool wide, const fs::path& thumbs) {
  kit::JobRegistry jobs;
  QTemporaryDir stores;
  testing::FakeWorkspaceServices fakes(jobs, fs::path(stores.path().toStdString()));
  kit::FakeClock clock;
  Project project;
  project.projectId = "proj";
  auto selection = makeSelection(40, {39, 40});
  FinishEditorController editor(project, selection, fakes.arrange(), clock);
  editor.update([&](FinishEditorState& s) {
    s.issued = makeIssued(3, 15);
    s.setLoadedDraft(makeDraft(s.selection(), scene.pages, {38}));
    s.loading = false;
    for (int n = 1; n <= 40; ++n) {
      s.thumbs[photoId(n)] = (thumbs / ("IMG_" + std::to_string(1000 + n - 1) + ".jpg")).string();
    }
    s.stripPages.clear();
    if (scene.setup) scene.setup(s);
  });

  const QSize size = wide ? QSize(400, 720) : QSize(852, 760);
  QWidget window;
  window.resize(size);
  window.setAutoFillBackground(true);
  auto* panel = new PagesPanel(editor, &window, &window);
  panel->setWide(wide);
  panel->setGeometry(QRect(QPoint(20, 20), size - QSize(40, 40)));
  window.show();
  kit::settleEvents();
  if (!wide) {
    // Below the gallery the panel takes its natural height.
    panel->resize(panel->width(), std::min(panel->sizeHint().height(), size.height() - 40));
    kit::settleEvents();
  }
  // The strips ask for their thumbnails when first painted; let them arrive.
  window.grab();
  kit::settleEvents();
  if (scene.rename) {
    if (auto* menu = window.findChild<QToolButton*>("page-1-menu")) menu->click();
    kit::settleEvents();
    if (auto* row = window.findChild<QWidget*>("page-1-rename")) {
      click(row);
    }
  }
  kit::settleEvents();
  if (scene.act) scene.act(window, *panel, clock);
  // Thumbnails decode on the pool; let them arrive and repaint.
  kit::settleEvents();
  const QString file = folder + "/" + name + ".png";
  const bool saved = window.grab().save(file);
  std::printf("%s\n", qPrintable(file));
  for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
  kit::settleEvents();
  if (QTestPrivate::qtestMouseButtons) {
    // A drag still under way ends where it began.
    release(panel, Qt::LeftButton);
    kit::settleEvents();
  }
  delete panel;
  editor.dispose();
  kit::settleEvents();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_pages_panel_screens <output folder>\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  assets::initAssets();
  installApplicationFont();
  kit::setAnimationScale(0);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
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
         s.openRound = round;
       }},
  };
  bool ok = true;
  for (const auto& [brightness, suffix] : {std::pair{Brightness::light, "light"}, std::pair{Brightness::dark, "dark"}}) {
    const Theme& theme = buildTheme(brightness);
    QApplication::setPalette(themePalette(theme));
    app.setStyleSheet(themeStyleSheet(theme));
    for (const bool wide : {true, false}) {
      for (const Scene& scene : scenes) {
        const QString name =
            QString("pages-panel-%1-%2-%3").arg(scene.name).arg(wide ? "wide" : "narrow").arg(suffix);
        ok = render(folder, name, scene, wide, thumbs) && ok;
      }
    }
  }
  return ok ? 0 : 1;
}
