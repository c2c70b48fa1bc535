// Renders a project's workspace page with the finish editor of its selection open inline over
// the page's content, its toolbar in the page's top bar, at 1280 x 720 and 900 x 700, light
// and dark, into PNG files for a person to look at:
//
//   render_inline_editor_screens <output folder>
//
// Run offscreen (scripts/screenshots.sh). Everything shown is fixture data, answered by the
// in-memory records.

#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdio>

#include "assets/assets.h"
#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/editor/editor_frame.h"
#include "ui/editor/finish_editor_page.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/testing.h"
#include "ui/theme/app_font.h"
#include "ui/theme/style_sheet.h"
#include "ui/workspace/inline_editor.h"
#include "ui/workspace/workspace_page.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
using kit::settleEvents;
namespace fs = std::filesystem;

struct Scene {
  QTemporaryDir dir;
  kit::JobRegistry jobs;
  testing::FakeWorkspaceServices fake{jobs, fs::path(dir.path().toStdString())};
  testing::FakeOp<Project, std::string, std::string> updateSourceFolder;
  testing::FakeOp<std::optional<std::string>, std::string> readAccessCode;
  kit::FakeClock clock;
  QWidget window;
  kit::MessageBar bar{&window, clock};
  kit::ScreenStack* stack = new kit::ScreenStack(&window);
  ProjectWorkspacePage* page = nullptr;

  explicit Scene(QSize size) {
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
    WorkspacePageServices services;
    services.workspace = fake.services();
    services.updateSourceFolder = updateSourceFolder.member();
    services.readAccessCode = readAccessCode.member();
    services.projectFolder = [](const std::string& id) { return "/root/" + id; };
    services.jobs = &jobs;

    window.setAutoFillBackground(true);
    window.resize(size);
    stack->resize(size);
    stack->pushScreen(new QWidget);
    page = new ProjectWorkspacePage(project, std::move(services), clock);
    stack->pushScreen(page);
    window.show();
    settleEvents();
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
    settleEvents();
  }
  ~Scene() {
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    delete stack;
    settleEvents();
    setInlineEditorFactory({});
    testing::failWhatIsOpen(updateSourceFolder);
  }
};

bool save(QWidget& window, const QString& folder, const QString& name) {
  settleEvents();
  const QString file = folder + "/" + name + ".png";
  if (!window.grab().save(file)) {
    std::fprintf(stderr, "render_inline_editor_screens: cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_inline_editor_screens <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  assets::initAssets();
  installApplicationFont();
  kit::setAnimationScale(0);

  bool ok = true;
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const Theme& theme = buildTheme(brightness);
    QApplication::setPalette(themePalette(theme));
    application.setStyleSheet(themeStyleSheet(theme));
    const QString suffix = brightness == Brightness::light ? "light" : "dark";
    for (const QSize size : {QSize(1280, 720), QSize(900, 700)}) {
      Scene scene(size);
      ok = save(scene.window, folder, QString("workspace-inline-editor-%1-%2").arg(size.width()).arg(suffix)) && ok;
    }
  }
  return ok ? 0 : 1;
}
