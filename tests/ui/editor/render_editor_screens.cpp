// Renders the finish editor's frame in each load state and its action bar with each reason
// that refuses the main actions, wide (1500) and narrow (1000), light and dark, into PNG files
// for a person to look at:
//
//   render_editor_screens <output folder>
//
// Run offscreen (scripts/screenshots.sh). Everything shown is fixture data, answered by the
// in-memory records.

#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <functional>

#include "assets/assets.h"
#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/editor/editor_frame.h"
#include "ui/editor/finish_editor_page.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/testing.h"
#include "ui/theme/app_font.h"
#include "ui/theme/style_sheet.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
using kit::settleEvents;
namespace fs = std::filesystem;

enum class Load { loading, packageMissing, draftUnusable, loaded };

struct Scene {
  QTemporaryDir dir;
  kit::JobRegistry jobs;
  testing::FakeWorkspaceServices fake{jobs, fs::path(dir.path().toStdString())};
  kit::FakeClock clock;
  QWidget window;
  FinishEditor* editor = nullptr;

  Scene(QSize size, Load load) {
    if (load == Load::draftUnusable) {
      const fs::path drafts = fs::path(dir.path().toStdString()) / "proj" / "finish_drafts" / "sub_1";
      fs::create_directories(drafts);
      std::ofstream(drafts / "draft.json") << "{";
    }
    ImportedSelection selection = makeSelection(14, {13, 14});
    selection.submission.photos[0].highlight = true;
    selection.submission.photos[4].creation = true;
    Project project;
    project.projectId = "proj";
    project.projectName = "Anna & Ben";
    window.setAutoFillBackground(true);
    window.resize(size);
    editor = new FinishEditor(project, selection, fake.arrange(), clock, &window);
    furnishFinishEditor(editor);
    editor->resize(size);
    fake.listArrangements.answerAlways({});
    fake.checkUndo.answerAlways({});
    window.show();
    settleEvents();
    if (load == Load::loading) return;
    fake.readIssuedPackage.answer(load == Load::packageMissing ? std::nullopt : std::optional(makeIssued(2, 5)));
    settleEvents();
    fake.outputFolder.answer(std::nullopt);
    settleEvents();
  }
  ~Scene() {
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    delete editor;
    testing::failWhatIsOpen(fake.readIssuedPackage, fake.outputFolder);
  }
  FinishEditorController& controller() { return editor->controller(); }
};

bool save(QWidget& window, const QString& folder, const QString& name) {
  settleEvents();
  const QString file = folder + "/" + name + ".png";
  if (!window.grab().save(file)) {
    std::fprintf(stderr, "render_editor_screens: cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

using Render = std::function<bool(const QString& folder, const QString& name, QSize size)>;

Render state(Load load) {
  return [load](const QString& folder, const QString& name, QSize size) {
    Scene scene(size, load);
    return save(scene.window, folder, name);
  };
}

// The loaded editor with pages laid out by lay, then notices set by note.
Render bar(std::function<void(FinishEditorState&)> lay) {
  return [lay](const QString& folder, const QString& name, QSize size) {
    Scene scene(size, Load::loaded);
    scene.controller().update(lay);
    return save(scene.window, folder, name);
  };
}

void pages(FinishEditorState& s, std::vector<std::vector<int>> content) {
  for (std::size_t i = 0; i < content.size(); ++i) {
    s.addPage();
    if (!content[i].empty()) s.putOnPage(ids(content[i]), static_cast<std::int64_t>(i));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_editor_screens <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  assets::initAssets();
  installApplicationFont();
  kit::setAnimationScale(0);

  const std::vector<std::pair<QString, Render>> renders{
      {"editor-loading", state(Load::loading)},
      {"editor-package-missing", state(Load::packageMissing)},
      {"editor-draft-unusable", state(Load::draftUnusable)},
      {"editor-no-pages", state(Load::loaded)},
      {"editor-unassigned", bar([](FinishEditorState& s) { pages(s, {{1, 2, 3}}); })},
      {"editor-page-below-minimum", bar([](FinishEditorState& s) {
         pages(s, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11}, {12}});
       })},
      {"editor-page-above-maximum", bar([](FinishEditorState& s) {
         pages(s, {{1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12}});
       })},
      {"editor-empty-page", bar([](FinishEditorState& s) { pages(s, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {}}); })},
      {"editor-ready-with-notices", bar([](FinishEditorState& s) {
         pages(s, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
         s.selected = {"p1", "p2", "p5"};
         s.cut = {"p2"};
         s.error = "The change couldn't be saved. Check the disk and try again.";
         s.notice = "Done. 12 photos were copied into 3 sheet folders.";
         s.arrangedPath = "/albums/Anna_Ben_selection_1";
       })},
      {"editor-round-open", bar([](FinishEditorState& s) {
         pages(s, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
         ReviewRoundRecord round;
         round.round = 2;
         round.createdAt = Timestamp{std::chrono::seconds{1'781'000'000}};  // 2026-06-09 10:13 UTC
         s.openRound = round;
       })},
  };
  bool ok = true;
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const Theme& theme = buildTheme(brightness);
    QApplication::setPalette(themePalette(theme));
    application.setStyleSheet(themeStyleSheet(theme));
    const QString suffix = brightness == Brightness::light ? "light" : "dark";
    for (const auto& [name, render] : renders) {
      ok = render(folder, name + "-1500-" + suffix, QSize(1500, 860)) && ok;
      ok = render(folder, name + "-1000-" + suffix, QSize(1000, 760)) && ok;
    }
  }
  return ok ? 0 : 1;
}
