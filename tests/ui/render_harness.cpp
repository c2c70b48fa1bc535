/*
 * Draws the program's windows to PNG files and checks each one as it is drawn. The harness fixes
 * what could change a picture from run to run (style, locale, font, clock, animations) and keeps
 * its services in a temporary folder of its own. For each look it sets the theme, lets the
 * renderer build a window, and shoot then checks layout and accessible names, saves the picture
 * and compares it with pictures taken after two theme round trips. Faults are counted on the way
 * and only turned into a result by exitCode. A ShellWindow takes over the theme while it is open,
 * so it has to be destroyed before the harness.
 */
#include "tests/ui/render_harness.h"

#include <QDir>
#include <QLocale>
#include <QRect>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <string>

#include "assets/assets.h"
#include "core/project/project_repository.h"
#include "core/selection/import_store.h"
#include "tests/ui/accessibility_walk.h"
#include "tests/ui/app/offline_services.h"
#include "tests/ui/layout_check.h"
#include "ui/app/lumorra.h"
#include "ui/kit/animation.h"
#include "ui/kit/message_bar.h"
#include "ui/shell/app_shell.h"
#include "ui/theme/app_font.h"

namespace sorvia::test {

namespace fs = std::filesystem;

namespace {

ui::SystemSchemeInputs offscreenScheme() {
  ui::SystemSchemeInputs inputs;
  inputs.offscreen = true;
  return inputs;
}

// 2026-03-17 13:31 UTC: a few days after the fixtures' projects were made.
QDateTime fixedNow() { return QDateTime::fromSecsSinceEpoch(1773495060 + 3 * 86400, Qt::UTC); }

// Any mode but dark is called light. The callers pass the mode of a look, which everyLook sets to
// one of the two.
const char* brightnessName(ThemeMode mode) { return mode == ThemeMode::dark ? "dark" : "light"; }

ThemeMode otherMode(ThemeMode mode) { return mode == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark; }

// The desktop portal's answer for a brightness.
ui::SystemSchemeInputs portalScheme(ThemeMode mode) {
  ui::SystemSchemeInputs inputs;
  // In the desktop portal's colour scheme setting, 1 asks for dark and 2 for light; 0 would state
  // no preference.
  inputs.portalColorScheme = mode == ThemeMode::dark ? 1u : 2u;
  return inputs;
}

// Where two pictures of one size differ: how many pixels, inside which rectangle.
struct Difference {
  qsizetype pixels = 0;
  QRect box;
};

Difference differenceOf(const QImage& a, const QImage& b) {
  Difference difference;
  if (a.size() != b.size()) {
    // Pictures of different size are not compared pixel by pixel; the larger area counts as
    // different. For 900x700 against 1280x720 that is 921600 pixels, in a box of 1280x720.
    difference.pixels = std::max(a.width() * a.height(), b.width() * b.height());
    difference.box = QRect(QPoint(0, 0), a.size().expandedTo(b.size()));
    return difference;
  }
  // Both are brought to one 32-bit format first, so that a row can be read as QRgb values whatever
  // format the grab gave.
  const QImage left = a.convertToFormat(QImage::Format_ARGB32);
  const QImage right = b.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < left.height(); ++y) {
    const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
    const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
    for (int x = 0; x < left.width(); ++x) {
      if (l[x] == r[x]) continue;
      ++difference.pixels;
      // Joining with a null rectangle gives the other one, so the first differing pixel starts the
      // box. Pixels at (2,3) and (5,4) give a box 4 wide and 2 high at (2,3).
      difference.box |= QRect(x, y, 1, 1);
    }
  }
  return difference;
}

}  // namespace

QString Look::name(const QString& what) const {
  return QStringLiteral("%1-%2x%3-%4").arg(what).arg(size.width()).arg(size.height()).arg(brightnessName(mode));
}

// started_ turns true only at the very end. After a wrong command line the services and the theme
// controller are not made, so main has to ask started() before it draws anything.
RenderHarness::RenderHarness(int& argc, char** argv)
    : application_(argc, argv), clock_(fixedNow()), scheme_(offscreenScheme()) {
  // As the program's main does before its window.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Dates and numbers are then written the same way on a machine with another locale.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  assets::initAssets();
  ui::installApplicationFont();
  // With no animations, a grab cannot catch a widget halfway through a transition.
  kit::setAnimationScale(0);
  // QApplication has already taken the options it knows out of argc, so what is left should be the
  // program and the output folder.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argc > 0 ? argv[0] : "renderer");
    return;
  }
  folder_ = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder_);
  const std::string program = fs::path(argc > 0 ? argv[0] : "renderer").filename().string();
  // The program's name and process id keep renderers that run at the same time out of each other's
  // data.
  dataFolder_ = fs::temp_directory_path() /
                ("sorvia-" + program + "-" + std::to_string(QCoreApplication::applicationPid()));
  // The services come before the theme controller, which is built on their preferences.
  services_ = app::offlineServices(dataFolder_);
  theme_ = std::make_unique<ui::ThemeController>(application_, *services_.preferences, scheme_);
  started_ = true;
}

RenderHarness::~RenderHarness() {
  kit::settleEvents();
  // The controller goes before the services because it was given a reference to their preferences.
  theme_.reset();
  services_ = {};
  // Empty when the command line was wrong; then there is nothing to clear away.
  if (!dataFolder_.empty()) {
    // Stored imports can be read-only, which could stop the removal. The error code form keeps a
    // failed removal from throwing out of the destructor.
    SelectionImportStore::makeTreeWritable(dataFolder_);
    std::error_code ignored;
    fs::remove_all(dataFolder_, ignored);
  }
}

// The look is stored before the preference changes, and the events are settled so that draw starts
// with the theme fully applied.
void RenderHarness::apply(const Look& look) {
  look_ = look;
  services_.preferences->setThemeMode(look.mode);
  kit::settleEvents();
}

void RenderHarness::everyLook(const std::vector<QSize>& sizes, const std::function<void(const Look&)>& draw) {
  // The theme is the outer loop: with the two usual sizes the order is light 1280x720, light
  // 900x700, dark 1280x720, dark 900x700.
  for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    for (const QSize size : sizes) {
      apply({size, mode});
      draw(look_);
    }
  }
}

void RenderHarness::everyTheme(QSize size, const std::function<void(const Look&)>& draw) {
  everyLook({size}, draw);
}

bool RenderHarness::shoot(QWidget& window, const QString& name, QSize asked) {
  // Pending layouts and repaints, without waiting for the pool: a renderer may hold it busy.
  for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
  ++pictures_;
  // A caller whose window has a size of its own passes it as asked; otherwise the window is
  // measured against the look.
  for (const LayoutFault& fault : checkLayout(window, asked.isEmpty() ? look_.size : asked)) {
    if (const KnownLayoutFault* known = knownFault(name, fault)) {
      // A fault on the known list is printed as a warning and counted apart, so it does not change
      // the exit code.
      ++known_;
      std::fprintf(stderr, "warning: %s: known %s: %s: %s (%s)\n", qPrintable(name), qPrintable(fault.rule),
                   qPrintable(fault.widget), qPrintable(fault.detail), known->reason);
    } else {
      ++faults_;
      std::fprintf(stderr, "layout fault: %s: %s: %s: %s\n", qPrintable(name), qPrintable(fault.rule),
                   qPrintable(fault.widget), qPrintable(fault.detail));
    }
  }
  // A control a screen reader meets without a name is as broken to its user as cut text.
  for (const QString& control : ui::test::unnamedControls(&window)) {
    // Counted with the layout faults, but not looked up in the known list: a control without a
    // name fails the run.
    ++faults_;
    std::fprintf(stderr, "layout fault: %s: no accessible name: %s\n", qPrintable(name), qPrintable(control));
  }
  const QString file = folder_ + QLatin1Char('/') + name + QStringLiteral(".png");
  // Grabbed before any theme switch, this picture is the reference for both round trips below.
  const QImage fresh = window.grab().toImage();
  if (!fresh.save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    // Remembered for exitCode, so a renderer that ignores the returned false still ends non-zero.
    // The theme checks are skipped for this window.
    writeFailed_ = true;
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  // First through the user's choice, then through the system's scheme. Both compare with the same
  // fresh picture, so each has to leave the preference and the scheme as it found them.
  switchThemeAndBack(window, name, fresh, false);
  switchThemeAndBack(window, name, fresh, true);
  return true;
}

// Delivers posted events only: timers and the thread pool are not waited for.
QImage RenderHarness::picture(QWidget& window) {
  for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
  return window.grab().toImage();
}

void RenderHarness::switchThemeAndBack(QWidget& window, const QString& name, const QImage& fresh, bool throughSystem) {
  const ThemeMode mode = look_.mode;
  AppPreferences& preferences = *services_.preferences;
  // Kept so that the system's scheme can be put back after the round trip.
  const ui::SystemSchemeInputs before = scheme_.inputs();
  if (throughSystem) {
    // "Same as computer" over a system showing the look's brightness, which then changes.
    scheme_.setInputs(portalScheme(mode));
    // The system already shows the look's brightness by now, so following it should not change the
    // colours yet.
    preferences.setThemeMode(ThemeMode::system);
    // The picture is thrown away. Taking it makes the window lay out and paint in this state, so
    // that anything it keeps from here would show in the final comparison.
    picture(window);
    scheme_.setInputs(portalScheme(otherMode(mode)));
    picture(window);
    scheme_.setInputs(portalScheme(mode));
  } else {
    preferences.setThemeMode(otherMode(mode));
    picture(window);
    preferences.setThemeMode(mode);
  }
  if (throughSystem) {
    // Back to the look's own choice, which shows the same brightness: a settings page then
    // shows that choice, as it does when opened fresh.
    preferences.setThemeMode(mode);
    // Put back only after the explicit choice is in force, so the window no longer follows the
    // system when its inputs change.
    scheme_.setInputs(before);
  }
  const QImage switched = picture(window);
  const Difference difference = differenceOf(fresh, switched);
  if (difference.pixels == 0) return;
  // Reads "light -> dark -> light" for a light look; the second marker stands twice in the text
  // and one value fills both.
  const QString route = QStringLiteral("%1%2 -> %3 -> %2")
                            .arg(throughSystem ? QStringLiteral("the system's scheme ") : QString())
                            .arg(QLatin1String(brightnessName(mode)))
                            .arg(QLatin1String(brightnessName(otherMode(mode))));
  const QString faults = folder_ + QStringLiteral("/theme-faults");
  QDir().mkpath(faults);
  // The ending, system or choice, keeps the two routes of one window from overwriting each other's
  // picture.
  const QString file = QStringLiteral("%1/%2-%3.png").arg(faults, name, throughSystem ? "system" : "choice");
  switched.save(file);
  const QRect& box = difference.box;
  // Put into the form of a layout fault, with no widget, so that the same known list can cover a
  // theme difference.
  const LayoutFault fault{QStringLiteral("theme switch"), QString(),
                          QStringLiteral("after %1, %2 pixels differ from fresh in %3x%4+%5+%6 (%7)")
                              .arg(route)
                              .arg(difference.pixels)
                              .arg(box.width())
                              .arg(box.height())
                              .arg(box.x())
                              .arg(box.y())
                              .arg(file)};
  if (const KnownLayoutFault* known = knownFault(name, fault)) {
    ++known_;
    std::fprintf(stderr, "warning: %s: known %s: %s (%s)\n", qPrintable(name), qPrintable(fault.rule),
                 qPrintable(fault.detail), known->reason);
    return;
  }
  ++themeFaults_;
  std::fprintf(stderr, "theme fault: %s: %s\n", qPrintable(name), qPrintable(fault.detail));
}

// Returns 2 when the harness did not start, 1 after a failed write or a fault not on the known
// list, and 0 otherwise. Known faults alone leave it at 0.
int RenderHarness::exitCode() {
  if (!started_) return 2;
  if (faults_ > 0 || themeFaults_ > 0) {
    std::fprintf(stderr, "%s: %d layout faults and %d theme faults in %d pictures\n",
                 qPrintable(QCoreApplication::applicationName()), faults_, themeFaults_, pictures_);
  }
  return writeFailed_ || faults_ > 0 || themeFaults_ > 0 ? 1 : 0;
}

void RenderHarness::rootViewOpened() {
  // Only the first root view drops the harness's controller. With two windows the count goes 0, 1,
  // 2 and back, and the controller returns when the last one closes.
  if (rootViews_++ == 0) theme_.reset();
}

void RenderHarness::rootViewClosed() {
  if (--rootViews_ == 0) {
    // Built anew over the same preferences and scheme, so it picks up the theme in force at that
    // moment.
    theme_ = std::make_unique<ui::ThemeController>(application_, *services_.preferences, scheme_);
  }
}

ShellWindow::ShellWindow(RenderHarness& harness, Options options, QSize size)
    : harness_(harness), size_(size.isEmpty() ? harness.look().size : size), window_(std::make_unique<QWidget>()) {
  app::StartedServices& services = harness.services();
  // Without a repository of its own the window reads the harness's projects root, with a clock
  // that gives the harness's fixed time.
  auto repository = options.repository ? options.repository
                                       : std::make_shared<ProjectRepository>(services.projectsRoot, [] {
                                           return Timestamp(std::chrono::seconds(fixedNow().toSecsSinceEpoch()));
                                         });
  window_->setWindowTitle(QStringLiteral("Sorvia"));
  // Called before the root view exists, so that two controllers do not apply the theme at once.
  harness.rootViewOpened();
  auto* layout = new QVBoxLayout(window_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout makes the root view a child of the window, which then owns it; root_ is only a way
  // to reach it.
  root_ = new app::Lumorra(std::move(repository), services.reports.arrange, services.reports.finishDraft,
                           services.reports.retention, options.account ? options.account : services.account,
                           services.preferences, options.updatePolicy ? options.updatePolicy : services.updatePolicy,
                           harness.systemScheme(), harness.clock(), harness.jobs());
  layout->addWidget(root_);
  new kit::MessageBar(window_.get(), harness.clock());
  window_->resize(size_);
  window_->show();
  kit::settleEvents();
}

// The window goes first and its last events are delivered; only then may the harness's own
// controller take the theme back.
ShellWindow::~ShellWindow() {
  window_.reset();
  kit::settleEvents();
  harness_.rootViewClosed();
}

ui::AppShell& ShellWindow::shell() {
  ui::AppShell* shell = root_->shell();
  // Asking for the shell while a gate is shown is a mistake in the renderer, so the program stops
  // with a message here. stack() and push() come through this check too.
  if (!shell) qFatal("the window shows a gate, not the shell");
  return *shell;
}

kit::ScreenStack& ShellWindow::stack() { return *shell().stack(); }

void ShellWindow::push(QWidget* screen) {
  stack().pushScreen(screen);
  kit::settleEvents();
}

bool ShellWindow::shoot(const QString& what) {
  // The name is made from the window's own size, which can differ from the look's, and the same
  // size is what the layout is checked against.
  return harness_.shoot(*window_, Look{size_, harness_.look().mode}.name(what), size_);
}

}  // namespace sorvia::test
