// The project list's "Check for selections" over the real peers: a package made by the real
// workspace services, a selection the customer's program posts to the development server's
// relay, the list's run importing it into the project and acknowledging it, and the
// workspace's workflow listing it afterwards.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/account/account_service.h"
#include "core/package/crypto/access_code.h"
#include "core/project/project_repository.h"
#include "core/relay/selection_relay.h"
#include "tests/support/devserver_process.h"
#include "tests/ui/customer_program.h"
#include "tests/ui/projects/project_fixtures.h"
#include "tests/ui/workspace/signed_in_account.h"
#include "ui/kit/testing.h"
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

}  // namespace

class SelectionCheckRealRunTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void postedSelectionArrivesThroughTheListsCheck();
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

QTEST_MAIN(SelectionCheckRealRunTest)
#include "selection_check_real_run_test.moc"
