// The real page over a temporary data folder: the folder chosen (by a stand-in for the dialog),
// the photos found and their previews made by the core, the package signed by the development
// server's signing service, the access code on the ready card, and the customer's program
// opening that package with that code.

#include <QFileDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include "assets/assets.h"
#include "core/package/package.h"
#include "core/project/project_repository.h"
#include "tests/support/devserver_process.h"
#include "tests/ui/customer_program.h"
#include "tests/ui/projects/project_fixtures.h"
#include "tests/ui/window_pointer.h"
#include "tests/ui/workspace/page_steps.h"
#include "ui/kit/animation.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/testing.h"
#include "ui/workspace/pooled.h"
#include "ui/workspace/ready_card.h"
#include "ui/workspace/workspace_page.h"

using namespace sorvia;
using namespace sorvia::ui;
namespace fs = std::filesystem;

using testing::press;
using testing::settleUntilIdle;

namespace {

// The page at the top of a stack over a home screen, as the shell holds it, in a window of the
// program's default size, shown and settled.
WorkspaceController* showPage(QWidget& window, const Project& project, const WorkspacePageServices& services,
                              kit::Clock& clock) {
  window.resize(1280, 720);
  auto* stack = new kit::ScreenStack(&window);
  stack->resize(window.size());
  stack->pushScreen(new QWidget);
  auto* page = new ProjectWorkspacePage(project, services, clock);
  stack->pushScreen(page);
  window.show();
  settleUntilIdle(page->controller());
  return page->controller();
}

}  // namespace

class WorkspaceRealRunTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    kit::setAnimationScale(0);
    assets::initAssets();
  }
  void folderToPackageTheCustomerOpens();
  void photoFolderDialogOpensWhereThePicturesAre();
};

void WorkspaceRealRunTest::folderToPackageTheCustomerOpens() {
  sorvia::test::DevServerProcess server;
  QTemporaryDir data;
  const fs::path root = fs::path(data.path().toStdString()) / "projects";
  const fs::path photos = fs::path(data.path().toStdString()) / "photos";
  sorvia::test::writePhotos(photos, 5, QSize(1200, 800));
  ProjectRepository repository(root, systemNow);
  const Project project = repository.create({"Wedding Anna", "Anna K", "Wedding", 2, 8, 2, 3});

  kit::JobRegistry jobs;
  WorkspacePageServices services = realWorkspacePageServices(repository, {});
  services.jobs = &jobs;
  const std::string chosen = photos.string();
  services.workspace.pickFolder = [chosen](QWidget*) -> QCoro::Task<std::optional<std::string>> { co_return chosen; };
  // The real package build, signed by this test's server instead of the build's default address.
  const SigningAddresses addresses{server.signingUrl(), server.apiBaseUrl()};
  services.workspace.createPackage = [&jobs, root, addresses](Project p) {
    const PackageLimits limits{p.sheetMin, p.sheetMax, p.highlightMax, p.creationMax};
    return startPooledJob(jobs, workspaceJob(p.projectId, jobkind::package, kit::OnSwitch::wait),
                          [id = p.projectId, root, limits, addresses](const kit::JobContext&) {
                            return createPackageInIsolate(std::nullopt, limits, id, root, addresses);
                          });
  };

  QWidget window;
  kit::FakeClock clock;
  kit::MessageBar bar(&window, clock);
  WorkspaceController* controller = showPage(window, project, services, clock);

  press(window, "Choose photo folder");
  settleUntilIdle(controller);
  QCOMPARE(controller->state().project.sourceFolder, std::optional<std::string>(chosen));
  QCOMPARE(repository.get(project.projectId)->sourceFolder, std::optional<std::string>(chosen));
  QCOMPARE(controller->state().scan->photos.size(), 5u);

  press(window, "Create previews");
  settleUntilIdle(controller);
  QCOMPARE(controller->state().previews->photos.size(), 5u);
  QCOMPARE(bar.text(), QString("Previews are ready."));

  press(window, "Create project package");
  settleUntilIdle(controller);
  QVERIFY2(!controller->state().packageError,
           controller->state().packageError ? controller->state().packageError->detail.c_str() : "");
  QCOMPARE(controller->stage(), WorkspaceStage::packageReady);
  auto* card = window.findChild<ReadyToSendCard*>("ready-card");
  QVERIFY(card);
  kit::settleEvents();
  const std::optional<QString> code = card->shownCode();
  QVERIFY(code);
  QCOMPARE(code->size(), 14);  // three groups of four

  const QString packagePath = QString::fromStdString(controller->state().package()->path);
  const QString listed = sorvia::test::runCustomer({"list", packagePath, *code});
  QVERIFY(!listed.isEmpty());
  for (int i = 0; i < 5; ++i) QVERIFY2(listed.contains(QString("IMG_%1.jpg").arg(1000 + i)), qPrintable(listed));
}

// The real dialog behind "Choose photo folder": the system's title, opened in the user's
// pictures folder rather than the program's working folder; cancelling it changes nothing.
void WorkspaceRealRunTest::photoFolderDialogOpensWhereThePicturesAre() {
  QTemporaryDir data, home;
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
  QDir(home.path()).mkdir("Pictures");
  const QString working = QDir::currentPath();
  QDir::setCurrent(data.path());
  const auto restore = qScopeGuard([&] {
    QDir::setCurrent(working);
    qputenv("HOME", oldHome);
    if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", oldConfig);
  });
  ProjectRepository repository(fs::path(data.path().toStdString()) / "projects", systemNow);
  const Project project = repository.create({"Wedding Anna", "Anna K", "Wedding", 2, 8, 2, 3});
  kit::JobRegistry jobs;
  WorkspacePageServices services = realWorkspacePageServices(repository, {});
  services.jobs = &jobs;

  QWidget window;
  kit::FakeClock clock;
  WorkspaceController* controller = showPage(window, project, services, clock);
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  auto* choose = window.findChild<QPushButton*>("card-primary");
  QVERIFY(choose);
  QCOMPARE(choose->text(), QString("Choose photo folder"));
  ui::test::click(choose);
  kit::settleEvents();
  auto* dialog = window.findChild<QFileDialog*>();
  QVERIFY(dialog);
  QVERIFY(dialog->isVisible());
  QCOMPARE(dialog->windowTitle(), QString("Select Folder"));
  QCOMPARE(dialog->directory().canonicalPath(), QDir(home.filePath("Pictures")).canonicalPath());
  dialog->reject();
  settleUntilIdle(controller);
  QVERIFY(!controller->state().project.sourceFolder);
  QCOMPARE(controller->stage(), WorkspaceStage::chooseFolder);
}

QTEST_MAIN(WorkspaceRealRunTest)
#include "workspace_real_run_test.moc"
