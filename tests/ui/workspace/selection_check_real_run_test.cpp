// The project list's "Check for selections" over the real peers: a package made by the real
// workspace services, a selection the customer's program posts to the development server's
// relay, the list's run importing it into the project and acknowledging it, and the
// workspace's workflow listing it afterwards; and a run while the server is out of reach, which
// tells it in the workspace's words and leaves the list as a fresh one shows it.

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/account/account_service.h"
#include "core/account/http_sorvia_api.h"
#include "core/package/package.h"
#include "core/util/files.h"
#include "core/util/scheduler.h"
#include "tests/account/account_test_support.h"
#include "core/package/crypto/access_code.h"
#include "core/project/project_repository.h"
#include "core/relay/selection_relay.h"
#include "tests/support/devserver_process.h"
#include "tests/ui/customer_program.h"
#include "tests/ui/projects/project_fixtures.h"
#include "tests/ui/workspace/signed_in_account.h"
#include "ui/kit/clock.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/testing.h"
#include "ui/projects/project_list_page.h"
#include "ui/shell/shell_controller.h"
#include "ui/shell/shell_scope.h"
#include "ui/projects/project_list_controller.h"
#include "ui/projects/project_services.h"
#include "ui/workspace/selection_check.h"
#include "ui/workspace/selection_workflow.h"
#include "ui/workspace/workspace_services.h"

using namespace sorvia;
using namespace sorvia::ui;
namespace fs = std::filesystem;

namespace {

// Runs the pool and the event loop until the job has ended.
template <class T>
T finished(const JobStart& started) {
  while (started.job->running()) kit::settleEvents();
  if (auto error = started.job->error()) std::rethrow_exception(error);
  return *started.job->result<T>();
}

constexpr int kWait = 120'000;  // ms: a bound for a slow shared machine, not a time limit

// A port nothing listens on any more: a server was started there and stopped.
int closedPort() {
  test::DevServerProcess gone;
  return gone.port();
}

// Signed in by an earlier run, against a server that is gone: restoring asks nothing of it.
std::shared_ptr<AccountService> accountOutOfReach(const fs::path& folder) {
  auto api = std::make_shared<HttpSorviaApi>("http://127.0.0.1:" + std::to_string(closedPort()) + "/api/v1");
  auto credentials = std::make_shared<test::MemoryCredentialStore>();
  test::storeEarlierSession(*credentials, folder, "stored-token");
  auto account = std::make_shared<AccountService>(api, credentials, folder, std::make_shared<ManualScheduler>(),
                                                  std::string("Studio PC"));
  account->restore();
  return account;
}

// The project list in a window of its own inside a shell, as the program shows it.
struct ListWindow {
  QWidget window;
  kit::FakeClock clock;
  kit::MessageBar bar{&window, clock};
  kit::ScreenStack* stack = new kit::ScreenStack(&window);
  ShellController shell;
  ProjectListPage* page = nullptr;

  ListWindow(const ProjectRepository& repository, const std::shared_ptr<AccountService>& account) {
    window.resize(1280, 720);
    stack->resize(window.size());
    new ShellScope(&window, &shell, account, nullptr, stack);
    page = static_cast<ProjectListPage*>(makeProjectListPage(repository, {}, std::nullopt, account, clock, {},
                                                             selectionCheckerFactory(repository)));
    stack->pushScreen(page);
    window.show();
  }

  // What the page shows: every shown label's and button's key and text, and whether a button
  // can be pressed.
  QStringList reading() const {
    QStringList parts;
    for (const QWidget* part : page->findChildren<QWidget*>()) {
      if (!part->isVisibleTo(&window)) continue;
      if (const auto* label = qobject_cast<const QLabel*>(part)) {
        parts << part->objectName() + QStringLiteral(": ") + label->text();
      } else if (const auto* button = qobject_cast<const QAbstractButton*>(part)) {
        parts << part->objectName() + QStringLiteral(" [") + button->text() +
                     (button->isEnabled() ? QStringLiteral("]") : QStringLiteral("] disabled"));
      }
    }
    return parts;
  }
};

}  // namespace

class SelectionCheckRealRunTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void postedSelectionArrivesThroughTheListsCheck();
  void serverOutOfReachIsToldAndTheListIsAsFresh();
};

void SelectionCheckRealRunTest::postedSelectionArrivesThroughTheListsCheck() {
  test::DevServerProcess& server = test::devServer();
  server.reset();
  QTemporaryDir data;
  const fs::path root = fs::path(data.path().toStdString()) / "projects";
  const fs::path photos = fs::path(data.path().toStdString()) / "photos";
  test::writePhotos(photos, 3, QSize(800, 600));
  ProjectRepository repository(root, systemNow);
  Project project = repository.create({"Wedding Anna", "Anna K", "Wedding", 1, 8, 2, 3});
  project = repository.updateSourceFolder(project.projectId, photos.string());

  // Signed in to the development server, as the shell's account service is.
  testing::SignedInAccount signedIn(server);
  const std::shared_ptr<AccountService> account = signedIn.service;

  // The package, made as the workspace makes it.
  kit::JobRegistry jobs;
  WorkspaceServices services = WorkspaceServices::real(
      repository, [account] { return account->token(); }, jobs, std::make_shared<kit::DialogFolderPicker>(),
      dialogFileQuestion(), SigningAddresses{server.signingUrl(), server.apiBaseUrl()});
  const ScanResult scan = finished<ScanResult>(services.scan(project, photos.string()));
  QCOMPARE(scan.photos.size(), 3u);
  finished<ProcessingResult>(services.processPreviews(project, scan));
  const PackageResult package = finished<PackageResult>(services.createPackage(project));
  const fs::path folder = repository.projectDirectory(project.projectId);
  const QString code =
      QString::fromStdString(formatAccessCode(*AccessCodeStore::forProjectDirectory(folder).read()));
  SelectionRelay(account, root).openMailbox(project);  // as the workspace does after the package

  // The customer answers through the relay with the package and the code alone.
  const QString answer = data.filePath("answer.json");
  QVERIFY(!test::runCustomer({"select", QString::fromStdString(package.path), code, "all", "complete_it_myself", answer})
               .isEmpty());
  QVERIFY(!test::runCustomer({"relay-post", QString::fromStdString(server.apiBaseUrl()),
                              QString::fromStdString(package.path), code, answer})
               .isEmpty());

  // The list's run.
  ProjectListController list(realProjectListServices(repository, account), {}, std::nullopt, systemNow);
  QSignalSpy messages(&list, &ProjectListController::message);
  list.load();
  while (!list.state().projects || !readySummary(list.state().summaryOf(project.projectId))) kit::settleEvents();
  const SelectionChecker checker = selectionCheckerFactory(repository)(account);
  list.checkSelections(checker);
  while (messages.isEmpty()) kit::settleEvents();
  QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Received 1 customer selection."));

  // The workspace's workflow lists it.
  SelectionWorkflow workflow(SelectionImports::real(root, jobs), project, std::nullopt, services.arrange);
  workflow.refresh();
  while (workflow.loadCount() == 0) kit::settleEvents();
  QCOMPARE(workflow.selections().size(), 1u);
  const ImportedSelection& received = workflow.selections().front();
  QVERIFY(received.intact);
  QCOMPARE(received.record.sourceFilename.rfind("customer_selection_", 0), 0u);
  QCOMPARE(received.submission.photos.size(), 3u);

  // Acknowledged: the mailbox is empty, and the next run says nothing new.
  QVERIFY(SelectionRelay(account, root).collect(project).empty());
  messages.clear();
  list.checkSelections(checker);
  while (messages.isEmpty()) kit::settleEvents();
  QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("No new customer selections yet."));
}

void SelectionCheckRealRunTest::serverOutOfReachIsToldAndTheListIsAsFresh() {
  QTemporaryDir data;
  const fs::path root = fs::path(data.path().toStdString()) / "projects";
  ProjectRepository repository(root, systemNow);
  const Project project = repository.create({"Wedding Anna", "Anna K", "Wedding", 1, 8, 2, 3});
  const fs::path packages = packagesDirectory(root, project.projectId);
  createDirectories(packages);
  writeFileDirect(packages / (project.projectId + "_r1.qvet"), "sealed");
  const auto account = accountOutOfReach(fs::path(data.path().toStdString()) / "account");

  ListWindow list(repository, account);
  const auto packaged = [&] {
    const SummaryState state = list.page->controller()->state().summaryOf(project.projectId);
    const ProjectSummary* summary = readySummary(state);
    return summary && summary->packagePath;
  };
  QTRY_VERIFY_WITH_TIMEOUT(packaged(), kWait);
  auto* check = list.window.findChild<QPushButton*>("check-all-selections");
  QVERIFY(check && check->isVisible());
  QTest::mouseClick(check, Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(list.bar.text(),
                            QStringLiteral("Can't reach Sorvia. Check your internet connection and try again."), kWait);

  // Nothing was imported, and the list reads as one opened afresh over the same folder.
  QVERIFY(SelectionImportStore::forProjectsRoot(root).list(project.projectId).empty());
  QVERIFY(check->isEnabled());
  ListWindow fresh(repository, account);
  QTRY_COMPARE_WITH_TIMEOUT(fresh.reading(), list.reading(), kWait);
}

QTEST_MAIN(SelectionCheckRealRunTest)
#include "selection_check_real_run_test.moc"
