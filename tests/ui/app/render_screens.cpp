// Renders the screens from fixture data into PNG files, for a person to look at:
//
//   render_screens <output folder>
//
// Run offscreen in UTC (scripts/screenshots.sh). Nothing reaches a server: the services are
// offline. Every date shown comes from fixed times, so two runs draw the same pictures.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/selection/import_store.h"
#include "core/util/files.h"
#include "tests/arrange/arrange_recovery_support.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/app/offline_services.h"
#include "tests/ui/projects/project_fixtures.h"
#include "ui/app/lumorra.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/testing.h"
#include "ui/kit/win_menu.h"
#include "ui/projects/project_list_page.h"
#include "ui/theme/app_font.h"

namespace {

namespace fs = std::filesystem;
using namespace sorvia;

Timestamp fixedNow() { return test::worldTime(); }

bool save(QWidget& window, const QString& folder, const QString& name) {
  const QString file = folder + "/" + name + ".png";
  if (!window.grab().save(file)) {
    std::fprintf(stderr, "render_screens: cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

QWidget* dialogContent(kit::BlurredDialog&) {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  auto* text = new QLabel("A dialog over the blurred window");
  text->setTextFormat(Qt::PlainText);
  layout->addWidget(text);
  layout->addWidget(new QPushButton("Close"));
  return content;
}

// A projects root with a project in every dashboard status. The one still being checked is kept
// aside until a window has loaded the others, so that its summary can be held back.
class StatusProjects {
 public:
  // Each change a minute after the one before, so that the rows keep one order.
  explicit StatusProjects(const fs::path& projectsRoot)
      : root_(projectsRoot), repository_(root_, [this] { return fixedNow() - std::chrono::hours(2) + std::chrono::minutes(++changes_); }) {
    const fs::path photos = temp_ / "photos";
    test::writePhotos(photos, 3, QSize(480, 320));
    const std::string photoFolder = pathToUtf8(photos);

    create("Studio portraits", "");
    fs::create_directories(temp_ / "no-previews");
    withFolder(create("Garden party", "Mila Hart"), pathToUtf8(temp_ / "no-previews"));
    previews(withFolder(create("Harbour engagement", "Noah & Ines"), photoFolder), photos);
    const Project packaged = previews(withFolder(create("Vineyard wedding", "Lena Vogel"), photoFolder), photos);
    test::writeFile(root_ / packaged.projectId / "packages" / (packaged.projectId + "_r1.qvet"), "package");

    test::WorldOptions received;
    received.projectName = "Summer wedding";
    copyProject(*worlds_.emplace_back(std::make_unique<test::World>(received)));

    test::WorldOptions arranged;
    arranged.projectName = "Mountain elopement";
    auto recovery = std::make_unique<test::RecoveryWorld>(arranged);
    recovery->arrange();
    copyProject(recovery->world);
    recoveries_.push_back(std::move(recovery));

    test::WorldOptions damaged;
    damaged.projectName = "Autumn wedding";
    auto& attention = *worlds_.emplace_back(std::make_unique<test::World>(damaged));
    const fs::path copied = copyProject(attention);
    test::writeFile(copied / "finish_drafts" / attention.selection.record.submissionId / "draft.json", "{not json");

    const Project unreadable = create("Family reunion", "The Okafors");
    test::writeFile(root_ / unreadable.projectId / "selections", "not a folder");

    const Project checking = create("Christening", "Sara Lindqvist");
    checkingId_ = checking.projectId;
    fs::rename(root_ / checkingId_, aside());
  }

  ~StatusProjects() { SelectionImportStore::makeTreeWritable(root_); }

  // Loads the page's list again with the held-back project in it and its summary not yet in:
  // every worker of the pool waits until the returned release is called.
  std::function<void()> holdBackOne(ui::ProjectListPage& page) {
    fs::rename(aside(), root_ / checkingId_);
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    bool held = false;
    ui::ProjectListController* controller = page.controller();
    // Runs inside the load, after the list is in and before the summaries are asked for.
    const auto connection = QObject::connect(controller, &ui::ProjectListController::changed, controller, [&, open] {
      if (held || !controller->state().projects) return;
      for (int i = 0; i < kit::uiPool().maxThreadCount(); ++i) kit::uiPool().start([open] { open.wait(); });
      held = true;
    });
    reload_ = controller->load();
    while (!held) QCoreApplication::processEvents();
    QObject::disconnect(connection);
    for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
    return [this, gate] {
      gate->set_value();
      kit::settleEvents();
      fs::rename(root_ / checkingId_, aside());
    };
  }

 private:
  Project create(const std::string& name, const std::string& customer) {
    NewProject fields;
    fields.projectName = name;
    fields.customerName = customer;
    fields.eventName = "Ceremony";
    fields.sheetMin = 8;
    fields.sheetMax = 14;
    fields.highlightMax = fields.creationMax = 2;
    return repository_.create(fields);
  }
  Project withFolder(const Project& p, const std::string& folder) { return repository_.updateSourceFolder(p.projectId, folder); }
  Project previews(const Project& p, const fs::path& photos) {
    test::makePreviews(root_, p.projectId, photos);
    return p;
  }
  fs::path copyProject(const test::World& world) {
    const fs::path target = root_ / world.project.projectId;
    fs::copy(world.projectDirectory(), target, fs::copy_options::recursive);
    withFolder(world.project, world.project.sourceFolder.value_or(""));
    return target;
  }
  fs::path aside() const { return temp_ / "aside"; }

  test::TempDir temp_;
  fs::path root_;
  int changes_ = 0;
  ProjectRepository repository_;
  std::vector<std::unique_ptr<test::World>> worlds_;
  std::vector<std::unique_ptr<test::RecoveryWorld>> recoveries_;
  std::string checkingId_;
  QCoro::Task<> reload_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_screens <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  kit::setAnimationScale(0);
  ui::installApplicationFont();

  const auto dataFolder = fs::temp_directory_path() / ("sorvia-screens-" + std::to_string(QCoreApplication::applicationPid()));
  bool ok = true;
  {
    const app::StartedServices services = app::offlineServices(dataFolder);
    const auto emptyRepository = std::make_shared<ProjectRepository>(dataFolder / "no-projects", fixedNow);
    StatusProjects projects(services.projectsRoot);
    const auto repository = std::make_shared<ProjectRepository>(services.projectsRoot, fixedNow);
    ui::SystemSchemeInputs inputs;
    inputs.offscreen = true;
    ui::SystemColorScheme scheme(inputs);
    // A few days after the projects were made, so that their dates and the notices read sensibly.
    kit::FakeClock clock(QDateTime::fromSecsSinceEpoch(1773495060 + 3 * 86400, Qt::UTC));
    kit::JobRegistry jobs;

    const auto rootWindow = [&](QSize size, const std::shared_ptr<ProjectRepository>& shown) {
      auto window = std::make_unique<QWidget>();
      auto* layout = new QVBoxLayout(window.get());
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(new app::Lumorra(shown, std::nullopt, std::nullopt, services.reports.retention, services.account,
                                         services.preferences, services.updatePolicy, scheme, clock, jobs));
      window->resize(size);
      window->show();
      kit::settleEvents();
      return window;
    };
    // The list with every status, the held-back row still checking, while `draw` runs.
    const auto withEveryStatus = [&](QSize size, const auto& draw) {
      const auto window = rootWindow(size, repository);
      const auto release = projects.holdBackOne(*window->findChild<ui::ProjectListPage*>());
      draw(*window);
      release();
    };

    // The sidebar's three widths come from the window's width.
    const std::vector<QSize> sizes = {{1600, 900}, {1280, 720}, {900, 700}, {860, 700}};
    const std::vector<QSize> pageSizes = {{1280, 720}, {900, 700}};
    for (const auto& [mode, brightness] : {std::pair{ThemeMode::light, "light"}, std::pair{ThemeMode::dark, "dark"}}) {
      services.preferences->setThemeMode(mode);
      const auto named = [&](const char* what, QSize size) {
        return QString("%1-%2x%3-%4").arg(what).arg(size.width()).arg(size.height()).arg(brightness);
      };
      for (const QSize& size : sizes) {
        withEveryStatus(size, [&](QWidget& window) { ok &= save(window, folder, named("projects", size)); });
      }
      // The rows below the fold.
      withEveryStatus({1280, 720}, [&](QWidget& window) {
        auto* table = window.findChild<QWidget*>("project-table")->findChild<QScrollArea*>();
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
        ok &= save(window, folder, named("projects-end", {1280, 720}));
      });
      for (const QSize& size : pageSizes) {
        const auto window = rootWindow(size, emptyRepository);
        ok &= save(*window, folder, named("projects-empty", size));
      }
      for (const QSize& size : pageSizes) {
        const auto window = rootWindow(size, emptyRepository);
        window->findChild<QPushButton*>("header-new-project")->click();
        kit::settleEvents();
        // No name, a minimum above the maximum and a count that is no number.
        // As typed: the page follows what the user edits, not what code sets.
        const auto type = [&](const char* key, const QString& text) {
          auto* edit = window->findChild<QLineEdit*>(key);
          edit->setText(text);
          Q_EMIT edit->textEdited(text);
        };
        type("create-sheet-min", "14");
        type("create-sheet-max", "8");
        type("create-highlight-max", "two");
        window->findChild<QPushButton*>("create-project-submit")->click();
        kit::settleEvents();
        ok &= save(*window, folder, named("create-errors", size));
      }
      withEveryStatus({1280, 720}, [&](QWidget& window) {
        auto dialog = kit::openBlurredDialog(window.findChild<app::Lumorra*>(), dialogContent);
        for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
        ok &= save(window, folder, named("dialog", {1280, 720}));
      });
      withEveryStatus({1280, 720}, [&](QWidget& window) {
        auto* root = window.findChild<app::Lumorra*>();
        std::vector<kit::WinMenuItem> items;
        items.push_back(kit::winMenuItem(root, QIcon(), "Open", 1));
        items.push_back(kit::winMenuItem(root, QIcon(), "Show in folder", 2));
        items.push_back(kit::winMenuItem(root, QIcon(), "Delete", 3).danger());
        auto menu = kit::openWinMenu(root, root->mapToGlobal(QPoint(600, 200)), std::move(items));
        for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
        ok &= save(window, folder, named("menu", {1280, 720}));
      });
    }
  }
  SelectionImportStore::makeTreeWritable(dataFolder);
  fs::remove_all(dataFolder);
  return ok ? 0 : 1;
}
