// Switching the theme with a screen open, as Settings does: the program keeps running, nothing
// is rebuilt, and what the screens painted in the old theme takes the new one's colours.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

#include "assets/assets.h"
#include "core/project/preferences.h"
#include "tests/ui/account/auth_test_support.h"
#include "tests/ui/account/recording_browser.h"
#include "tests/ui/editor/inline_editor_scene.h"
#include "tests/ui/projects/fake_project_services.h"
#include "ui/account/account_pages.h"
#include "ui/kit/animation.h"
#include "ui/kit/clock.h"
#include "ui/kit/image_cache.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/testing.h"
#include "ui/projects/create_project_page.h"
#include "ui/projects/project_card.h"
#include "ui/projects/project_list_page.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/shell_controller.h"
#include "ui/theme/app_font.h"
#include "ui/theme/system_scheme.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/viewer/viewer_overlay.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;

namespace {

// Opens one screen per data row, switches the preference to dark, light and dark again, and checks
// that a sampled colour follows while the widgets stay the same objects. Each screen struct builds
// its window with the fakes, clock and account that its pages call, and stays alive for the whole
// row. The theme controller is made before the screen and turns each change of preference into new
// colours once the events are settled. sample() then reads the shown colour and pairs it with the
// one the theme prescribes.
enum class Screen { projectList, createPage, inlineEditor, pushedEditor, viewer, settings, settingsOverInlineEditor };
// What a row looks at after each switch; none: only that the screen is still there.
enum class Probe { none, tableEdge, tableTitle, newProjectIcon, cardFace, galleryToolIcon, pageChip, pagesCount, pageMenuIcon };

}  // namespace

// The macro specialises a Qt template, so it has to stand at global scope after the enums are
// complete. That is why the unnamed namespace is closed before it and opened again below.
Q_DECLARE_METATYPE(Screen)
Q_DECLARE_METATYPE(Probe)

namespace {

// A window holding a screen stack, as the shell gives the pages.
struct StackWindow {
  QWidget window;
  // Owned by the window, which deletes it together with the pages pushed onto it.
  kit::ScreenStack* stack = new kit::ScreenStack(&window);
  kit::FakeClock clock;

  StackWindow() {
    window.resize(1280, 720);
    // No layout manages the stack, so it has to be given the window's size by hand.
    stack->resize(window.size());
    stack->pushScreen(new QWidget);  // the bottom screen, which never pops
    window.show();
  }
  void push(QWidget* page) {
    stack->pushScreen(page);
    kit::settleEvents();
  }
};

struct ListScreen : StackWindow {
  FakeListServices fake;
  ListScreen() {
    // The page asks for its projects only through the fake, so the rows appear when the test
    // answers and not before.
    auto* page = new ProjectListPage(fake.services(), {}, std::nullopt, {}, clock);
    push(page);
    page->start();
    kit::settleEvents();
    // Start and settle come first because the request has to be in the queue before it can be
    // answered. The second settle lets the page build its two rows, which the table probes need.
    answer(fake.lists[0], {kAnna, kBen});
    kit::settleEvents();
  }
};

struct CreateScreen : StackWindow {
  Queue<Project> creates;
  // Nothing is submitted in this test. The queue only gives the page a valid function to call.
  CreateScreen() { push(new CreateProjectPage([this](NewProject) { return next(creates); }, clock)); }
};

// Built before the window and gone after it, so the page never outlives what it calls.
struct EditorFakes {
  QTemporaryDir dir;
  kit::JobRegistry jobs;
  // Declared last because it is built from the two members above it: the registry and the folder's
  // path.
  testing::FakeWorkspaceServices fakes{jobs, std::filesystem::path(dir.path().toStdString())};
};

struct EditorScreen : EditorFakes, StackWindow {
  EditorScreen() {
    // The answers are set before the page is pushed, since pushing settles the events and the page
    // may ask at once.
    fakes.readIssuedPackage.answerAlways(makeIssued(1, 4));
    fakes.outputFolder.answerAlways(std::nullopt);
    fakes.listArrangements.answerAlways({});
    Project project;
    project.projectId = "proj";
    project.projectName = "Anna & Ben";
    push(new FinishEditorPage(project, makeSelection(6), fakes.arrange(), clock));
  }
};

struct ViewerScreen {
  // The loader returns a null image, so the viewer runs without any picture files. The cache and
  // the clock come before the window because the overlay, a child of the window, holds pointers to
  // both.
  kit::ImageCache cache{1024 * 1024, [](const QString&, int) { return QImage(); }};
  kit::FakeClock clock;
  QWidget window;
  ViewerScreen() {
    window.resize(1000, 700);
    PhotoViewerOverlay::Options options;
    options.cache = &cache;
    options.clock = &clock;
    std::vector<ViewerPhoto> photos(2);
    // Gives ids p0 and p1 with names IMG_0.jpg and IMG_1.jpg, so that the viewer has a second
    // photo beside the one it opens on.
    for (int i = 0; i < 2; ++i) {
      photos[static_cast<std::size_t>(i)].id = "p" + std::to_string(i);
      photos[static_cast<std::size_t>(i)].name = "IMG_" + std::to_string(i) + ".jpg";
    }
    auto* overlay = new PhotoViewerOverlay(std::move(photos), 0, std::nullopt, true, options, &window);
    overlay->setGeometry(window.rect());
    window.show();
    kit::settleEvents();
  }
};

struct SettingsScreen : StackWindow {
  QTemporaryDir folder;
  sorvia::test::SignInAccount scripted{folder.path().toStdString()};
  sorvia::test::RecordingBrowser browser;
  explicit SettingsScreen(std::shared_ptr<AppPreferences> preferences) {
    // Signed in before the page is made, so that the page finds an account from the start.
    scripted.signIn();
    push(new SettingsPage(scripted.account, std::move(preferences), clock, browser.opener()));
  }
};

// The shell with a signed-in account, a project's workspace with its editor open inline in the
// stack, and Settings open over it: where the photographer switches the theme.
struct ShellScreen {
  QTemporaryDir folder;
  sorvia::test::SignInAccount scripted{folder.path().toStdString()};
  kit::FakeClock clock;
  ShellController controller;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppShell* shell = nullptr;
  std::unique_ptr<InlineEditorScene> scene;

  explicit ShellScreen(std::shared_ptr<AppPreferences> preferences) {
    scripted.signIn();
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    // The shell's pages are made with this struct's clock, and its preferences are the ones the
    // test changes, so a switch reaches the open Settings page.
    shell = new AppShell(&controller, scripted.account, std::move(preferences), [] { return new QWidget; }, clock,
                         [this](AccountSection section) { return makeAccountPage(section, clock); });
    column->addWidget(shell);
    window->resize(1280, 720);
    window->show();
    kit::settleEvents();
    // Built into the shell's own stack instead of a window of its own, so that the editor lies
    // below Settings as it does in the program.
    scene = std::make_unique<InlineEditorScene>(QSize(1280, 720), shell->stack());
    // Only after the editor is in place, so that Settings opens over it and the editor has to take
    // the new theme while covered.
    controller.setAccountSection(AccountSection::settings);
    kit::settleEvents();
  }
  ~ShellScreen() {
    // Left to the order of the members, the scene would go before the window that still holds its
    // widgets. Resetting the window first takes the widgets down while the scene, the controller,
    // the clock and the account still exist; the settle then runs what the teardown queued.
    window.reset();
    kit::settleEvents();
  }
};

// The first opaque pixel of a picture, scanning rows from the top.
QRgb firstOpaque(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Only fully opaque pixels count: those on a smoothed edge carry partial alpha and could
      // give a slightly different colour.
      if (qAlpha(image.pixel(x, y)) == 255) return image.pixel(x, y) | 0xff000000u;
    }
  }
  // No opaque pixel at all, as with an empty icon. The comparison reads this as black, #000000.
  return 0;
}

QWidget* found(const QWidget& window, const char* key) {
  return window.findChild<QWidget*>(QString::fromLatin1(key));
}

// The colour the probe shows now, and the one it should show in theme.
std::pair<QRgb, QRgb> sample(Probe probe, const QWidget& window, const Theme& theme) {
  // Probe::none falls through to an equal pair, {0, 0}, so its comparison passes and only the
  // widget checks decide. A missing page widget gives {0, 1} instead, #000000 against #000001,
  // which fails the comparison rather than crashing.
  switch (probe) {
    case Probe::none:
      break;
    case Probe::tableEdge: {
      QWidget* frame = found(window, "project-table");
      // The middle of the top pixel row, well away from the corners, shows the frame's border
      // line. Taken from a grab, it is what was painted and not merely what the palette says.
      return {frame->grab().toImage().pixel(frame->width() / 2, 0) | 0xff000000u, theme.surfaces.line};
    }
    case Probe::tableTitle: {
      auto* title = window.findChild<ProjectTableHeader*>()->findChild<QLabel*>();
      // Read from the palette through the role the label draws its text with, because the pixels
      // of small text are blended with the background.
      return {title->palette().color(title->foregroundRole()).rgb(), theme.scheme.onSurfaceVariant};
    }
    case Probe::newProjectIcon: {
      auto* button = qobject_cast<QPushButton*>(found(window, "header-new-project"));
      return {firstOpaque(button->icon().pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32)),
              theme.scheme.onPrimary};
    }
    case Probe::cardFace: {
      QWidget* card = found(window, "create-card");
      // Four pixels in from the left edge at half height, where the card's plain face is expected
      // rather than its border or its contents.
      return {card->grab().toImage().pixel(4, card->height() / 2) | 0xff000000u, theme.surfaces.cardBackground};
    }
    case Probe::galleryToolIcon: {
      auto* button = qobject_cast<QToolButton*>(found(window, "new-folder"));
      return {firstOpaque(button->icon().pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32)),
              theme.scheme.primary};
    }
    case Probe::pageMenuIcon: {
      auto* button = qobject_cast<QToolButton*>(found(window, "page-0-menu"));
      if (!button) return {0, 1};
      return {firstOpaque(button->icon().pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32)),
              theme.scheme.onSurfaceVariant};
    }
    case Probe::pagesCount: {
      auto* count = qobject_cast<QLabel*>(found(window, "all-count"));
      if (!count) return {0, 1};
      return {count->palette().color(count->foregroundRole()).rgb(), theme.scheme.onSurfaceVariant};
    }
    case Probe::pageChip: {
      // Matches names such as page-0-status and page-12-status. value(0) gives null for an empty
      // list, which the next line turns into a failed comparison.
      auto* chip = window.findChildren<QLabel*>(QRegularExpression(QStringLiteral("^page-\\d+-status$"))).value(0);
      if (!chip) return {0, 1};
      return {chip->palette().color(chip->foregroundRole()).rgb(), theme.status.warning};
    }
  }
  return {0, 0};
}

}  // namespace

class ThemeSwitchTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Runs once before all rows. With animations scaled to zero, no colour is sampled halfway
    // through a transition.
    kit::setAnimationScale(0.0);
    assets::initAssets();
    installApplicationFont();
  }

  void survivesAndFollows_data() {
    QTest::addColumn<Screen>("screen");
    QTest::addColumn<Probe>("probe");
    QTest::newRow("project list, table edge") << Screen::projectList << Probe::tableEdge;
    QTest::newRow("project list, column titles") << Screen::projectList << Probe::tableTitle;
    QTest::newRow("project list, new project icon") << Screen::projectList << Probe::newProjectIcon;
    QTest::newRow("create page, card") << Screen::createPage << Probe::cardFace;
    // A row without a probe still goes through all three switches; it checks only that the screen
    // survives with its widgets unchanged.
    QTest::newRow("workspace with the inline editor") << Screen::inlineEditor << Probe::none;
    QTest::newRow("inline editor, page status chip") << Screen::inlineEditor << Probe::pageChip;
    QTest::newRow("inline editor, pages panel count") << Screen::inlineEditor << Probe::pagesCount;
    QTest::newRow("inline editor, page card menu icon") << Screen::inlineEditor << Probe::pageMenuIcon;
    QTest::newRow("pushed editor") << Screen::pushedEditor << Probe::none;
    QTest::newRow("pushed editor, gallery tool icon") << Screen::pushedEditor << Probe::galleryToolIcon;
    QTest::newRow("photo viewer") << Screen::viewer << Probe::none;
    QTest::newRow("settings") << Screen::settings << Probe::none;
    QTest::newRow("settings over the inline editor") << Screen::settingsOverInlineEditor << Probe::none;
  }
  void survivesAndFollows() {
    QFETCH(Screen, screen);
    QFETCH(Probe, probe);
    QTemporaryDir folder;
    auto preferences = std::make_shared<AppPreferences>(folder.path().toStdString());
    // Starts from light, so that the first switch, to dark, is a real change.
    preferences->setThemeMode(ThemeMode::light);
    SystemSchemeInputs offscreen;
    offscreen.offscreen = true;
    SystemColorScheme system(offscreen);
    // Made before the screen, so the screen is first painted in the light theme. It is also
    // declared before the screen's holder, so it outlives the screen.
    ThemeController controller(*qApp, *preferences, system);

    // Holds whichever struct the row builds. A shared_ptr<void> made from a typed one keeps the
    // original deleter, so the right destructor still runs. The window pointer below points into
    // this object and is valid only as long as it is held.
    std::shared_ptr<void> open;
    QWidget* window = nullptr;
    switch (screen) {
      case Screen::projectList: {
        auto list = std::make_shared<ListScreen>();
        window = &list->window;
        open = list;
        break;
      }
      case Screen::createPage: {
        auto create = std::make_shared<CreateScreen>();
        window = &create->window;
        open = create;
        break;
      }
      case Screen::inlineEditor: {
        auto scene = std::make_shared<InlineEditorScene>(QSize(1280, 720));
        // Checked before the switch, so that a scene without its editor does not pass for one that
        // survived.
        QVERIFY(scene->page->inlineEditor() != nullptr);
        window = &scene->window;
        open = scene;
        break;
      }
      case Screen::pushedEditor: {
        auto editor = std::make_shared<EditorScreen>();
        window = &editor->window;
        open = editor;
        break;
      }
      case Screen::viewer: {
        auto viewer = std::make_shared<ViewerScreen>();
        window = &viewer->window;
        open = viewer;
        break;
      }
      case Screen::settingsOverInlineEditor: {
        auto shell = std::make_shared<ShellScreen>(preferences);
        QVERIFY(shell->scene->page->inlineEditor() != nullptr);
        // Makes sure that Settings is really open over the editor; otherwise the row would only
        // repeat the plain inline editor.
        QVERIFY(shell->window->findChild<QWidget*>(QStringLiteral("settings-theme")));
        window = shell->window.get();
        open = shell;
        break;
      }
      case Screen::settings: {
        auto settings = std::make_shared<SettingsScreen>(preferences);
        window = &settings->window;
        open = settings;
        break;
      }
    }
    // Taken after the screen has settled, so that widgets still being built are not mistaken later
    // for ones a switch added.
    const QList<QWidget*> before = window->findChildren<QWidget*>();

    // Goes both ways and then to dark again, which catches a colour that follows the first change
    // but stays fixed from then on.
    for (const Brightness brightness : {Brightness::dark, Brightness::light, Brightness::dark}) {
      preferences->setThemeMode(brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
      kit::settleEvents();
      QCOMPARE(controller.brightness(), brightness);
      const auto [shown, wanted] = sample(probe, *window, buildTheme(brightness));
      // Compared as #rrggbb names, which leave out alpha and make a failure readable.
      QCOMPARE(QColor(shown).name(), QColor(wanted).name());
    }
    // Repolished in place: the widgets the screen had before are the ones it has now.
    QCOMPARE(window->findChildren<QWidget*>().size(), before.size());
    // The equal count above and this check together mean the same set of widgets: the count alone
    // would miss one replaced by another. Only addresses are compared, so a widget that is gone is
    // not touched.
    for (QWidget* widget : before) QVERIFY(window->findChildren<QWidget*>().contains(widget));
  }
};

QTEST_MAIN(ThemeSwitchTest)
#include "theme_switch_test.moc"
