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

#include <cstdio>

#include "assets/assets.h"
#include "tests/ui/editor/inline_editor_scene.h"
#include "ui/kit/animation.h"
#include "ui/theme/app_font.h"
#include "ui/theme/style_sheet.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
using kit::settleEvents;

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
      InlineEditorScene scene(size);
      ok = save(scene.window, folder, QString("workspace-inline-editor-%1-%2").arg(size.width()).arg(suffix)) && ok;
    }
  }
  return ok ? 0 : 1;
}
