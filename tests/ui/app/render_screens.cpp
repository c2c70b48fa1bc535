// Renders the project list and the create page in the program's window from fixture data, and a
// dialog and a menu over the list (scripts/screenshots.sh). Nothing reaches a server: the
// services are offline. Every date shown comes from fixed times, so two runs draw the same
// pictures.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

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
#include "tests/ui/render_harness.h"
#include "ui/app/lumorra.h"
#include "ui/app/startup_view.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/testing.h"
#include "ui/kit/win_menu.h"
#include "ui/projects/project_list_page.h"

namespace {

namespace fs = std::filesystem;
using namespace sorvia;

Timestamp fixedNow() { return test::worldTime(); }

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
  test::RenderHarness harness(argc, argv);
  if (!harness.started()) return harness.exitCode();
  {
    const app::StartedServices& services = harness.services();
    const auto emptyRepository = std::make_shared<ProjectRepository>(harness.dataFolder() / "no-projects", fixedNow);
    StatusProjects projects(services.projectsRoot);
    const auto repository = std::make_shared<ProjectRepository>(services.projectsRoot, fixedNow);

    const auto rootWindow = [&](const std::shared_ptr<ProjectRepository>& shown, QSize size = {}) {
      return std::make_unique<test::ShellWindow>(harness, test::ShellWindow::Options{shown, nullptr, nullptr}, size);
    };
    // The list with every status, the held-back row still checking, while `draw` runs.
    const auto withEveryStatus = [&](QSize size, const auto& draw) {
      const auto window = rootWindow(repository, size);
      const auto release = projects.holdBackOne(*window->window().findChild<ui::ProjectListPage*>());
      draw(*window);
      release();
    };

    // The sidebar's other widths come from wider and narrower windows.
    const std::vector<QSize> sidebarSizes = {{1600, 900}, {860, 700}};
    harness.everyLook(test::kWindowSizes, [&](const test::Look& look) {
      withEveryStatus(look.size, [&](test::ShellWindow& window) { window.shoot("projects"); });
      // The rows below the fold.
      withEveryStatus(look.size, [&](test::ShellWindow& window) {
        auto* table = window.window().findChild<QWidget*>("project-table")->findChild<QScrollArea*>();
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
        window.shoot("projects-end");
      });
      rootWindow(emptyRepository)->shoot("projects-empty");
      {
        const auto window = rootWindow(emptyRepository);
        QWidget& root = window->window();
        root.findChild<QPushButton*>("header-new-project")->click();
        kit::settleEvents();
        window->shoot("create");
        // No name, a minimum above the maximum and a count that is no number.
        // As typed: the page follows what the user edits, not what code sets.
        const auto type = [&](const char* key, const QString& text) {
          auto* edit = root.findChild<QLineEdit*>(key);
          edit->setText(text);
          Q_EMIT edit->textEdited(text);
        };
        type("create-sheet-min", "14");
        type("create-sheet-max", "8");
        type("create-highlight-max", "two");
        root.findChild<QPushButton*>("create-project-submit")->click();
        kit::settleEvents();
        window->shoot("create-errors");
      }
      withEveryStatus(look.size, [&](test::ShellWindow& window) {
        auto dialog = kit::openBlurredDialog(&window.root(), dialogContent);
        for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
        window.shoot("dialog");
      });
      withEveryStatus(look.size, [&](test::ShellWindow& window) {
        app::Lumorra* root = &window.root();
        std::vector<kit::WinMenuItem> items;
        items.push_back(kit::winMenuItem(root, QIcon(), "Open", 1));
        items.push_back(kit::winMenuItem(root, QIcon(), "Show in folder", 2));
        items.push_back(kit::winMenuItem(root, QIcon(), "Delete", 3).danger());
        auto menu = kit::openWinMenu(root, root->mapToGlobal(QPoint(600, 200)), std::move(items));
        for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
        window.shoot("menu");
      });
      if (look.size == test::kWindowSizes.front()) {
        for (const QSize size : sidebarSizes) {
          withEveryStatus(size, [&](test::ShellWindow& window) { window.shoot("projects"); });
        }
      }
    });
  }
  // A second copy's message, in the theme the system shows, in a window of the message's size.
  harness.everyTheme(QSize(1280, 720), [&](const test::Look& look) {
    ui::SystemSchemeInputs system;
    system.portalColorScheme = look.mode == ThemeMode::dark ? 1 : 2;
    QWidget window;
    window.setGeometry(10, 10, 1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new app::StartupView([]() -> app::StartedServices { throw app::AnotherCopyRunning(); },
                                           std::make_unique<ui::SystemColorScheme>(system), harness.clock(), &window));
    window.show();
    kit::settleEvents();
    harness.shoot(window, look.name("another-copy-running"), window.size());
  });
  return harness.exitCode();
}
