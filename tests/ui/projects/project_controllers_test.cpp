// The project list's and the create page's steps against fake services whose results the
// test hands out: overlapping loads, deletion, reopening, folder opening, creation.

#include <memory>

#include <QSignalSpy>
#include <QtTest>

#include "core/project/project_validation.h"
#include "tests/ui/projects/fake_project_services.h"
#include "ui/projects/busy_projects.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;

namespace {

// Steps the list and create page controllers through their asynchronous calls, most of which wait
// for an answer from the test. Calls queue up in the order they were made, so an index picks the
// call: fake.lists[1] is the second load. answer and fail settle a call and run what it resumes;
// then the test checks state, signals and what the fake recorded. The fake is declared before the
// controller, as its services point back at it and it must be destroyed later; its queues then
// fail what is still open. The registry of busy projects is shared between the tests.
QStringList names(const ProjectListState& state) {
  QStringList out;
  for (const Project& p : state.projects.value_or(std::vector<Project>{})) out << QString::fromStdString(p.projectName);
  return out;
}

// A fixed clock handed to the list controllers, so retention is counted from a known moment. The
// text is a valid constant, which the dereference relies on.
Timestamp fixedNow() { return *parseIsoStrict("2026-03-10T12:00:00Z"); }

}  // namespace

// The definitions stand below the class. QTest finds a data table by name, so a _data function has
// to be declared as a private slot beside its test, or the test gets no rows.
class ProjectControllersTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void olderListingNeverReplacesNewer_data();
  void olderListingNeverReplacesNewer();
  void summariesOfANewerLoadOnly();
  void failedLoadKeepsTheListAndRecovers();
  void loadAfterTheListIsGone_data();
  void loadAfterTheListIsGone();
  void deleteFlow_data();
  void deleteFlow();
  void deleteRefusedWhileBusy();
  void reopenClearsCompletionAndReloads();
  void folderMessages();
  void bannersFollowTheLoad();
  void createSendsOnce();
  void createFailures_data();
  void createFailures();
  void createAfterThePageIsGone();
};

void ProjectControllersTest::olderListingNeverReplacesNewer_data() {
  QTest::addColumn<bool>("olderArrivesFirst");
  QTest::addColumn<bool>("olderFails");
  QTest::newRow("older arrives first") << true << false;
  QTest::newRow("older arrives last") << false << false;
  QTest::newRow("older fails last") << false << true;
}

void ProjectControllersTest::olderListingNeverReplacesNewer() {
  QFETCH(bool, olderArrivesFirst);
  QFETCH(bool, olderFails);
  FakeListServices fake;
  ProjectListController controller(fake.services(), {}, std::nullopt, fixedNow);
  controller.load();
  controller.load();
  // The second load does not wait for the first, so both are open and can be settled in either
  // order.
  QCOMPARE(fake.lists.size(), 2u);

  const auto older = [&] {
    if (olderFails) {
      fail(fake.lists[0], std::runtime_error("late failure"));
    } else {
      answer(fake.lists[0], {kAnna, kBen});  // Ben was deleted in between
    }
  };
  if (olderArrivesFirst) older();
  answer(fake.lists[1], {kAnna});
  if (!olderArrivesFirst) older();

  QCOMPARE(names(controller.state()), QStringList{"Anna"});
  QVERIFY(!controller.state().error);
}

void ProjectControllersTest::summariesOfANewerLoadOnly() {
  FakeListServices fake;
  StartupRecovery recovery;
  // The entry names the project and a part below it; the controller reduces it to the project id,
  // which is what the check below looks up.
  recovery.finishDraftReport = FinishDraftStartupReport{{}, {kBen.projectId + "/sub_1"}};
  ProjectListController controller(fake.services(), recovery, std::nullopt, fixedNow);
  // The value passed as kind is not read; its type picks the summary state to test for.
  const auto is = [&](const Project& p, auto kind) {
    return std::holds_alternative<decltype(kind)>(controller.state().summaryOf(p.projectId));
  };
  QVERIFY(controller.state().startupAttention.count(kBen.projectId));

  controller.load();
  answer(fake.lists[0], {kAnna, kBen});
  // Summaries are asked for in list order: 0 and 1 belong to the first load, 2 and 3 to the
  // second, kAnna's before kBen's.
  QCOMPARE(fake.summaries.size(), 2u);  // both started at once
  QVERIFY(is(kAnna, SummaryLoading{}));
  ProjectSummary packaged;
  packaged.packagePath = "/root/prj_a/packages/prj_a_r1.qvet";
  answer(fake.summaries[0], packaged);
  QVERIFY(is(kAnna, SummaryReady{}));

  // A second load starts while Ben's first summary is still out: the row keeps its state,
  // and only the second run's results land.
  controller.load();
  answer(fake.lists[1], {kAnna, kBen});
  QCOMPARE(fake.summaries.size(), 4u);
  QVERIFY(is(kAnna, SummaryReady{}));
  // This is kBen's answer from the first load. It succeeds but is dropped, so the row still waits
  // for the second one.
  answer(fake.summaries[1], ProjectSummary{});
  QVERIFY(is(kBen, SummaryLoading{}));
  // ignoreMessage must stand before the call that logs; it also fails the test if the warning does
  // not come.
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unreadable"));
  fail(fake.summaries[3], std::runtime_error("unreadable"));
  QVERIFY(is(kBen, SummaryFailed{}));
  answer(fake.summaries[2], ProjectSummary{});
  QVERIFY(is(kAnna, SummaryReady{}));
  // The later summary has no package, so it replaced the earlier one as a whole.
  QVERIFY(!readySummary(controller.state().summaryOf(kAnna.projectId))->packagePath);

  // The package folder comes from the row's summary.
  controller.menu(kAnna, ProjectMenuAction::showPackageFolder, packaged);
  // Without a summary there is no path and nothing is opened. The controller's state has no
  // package left for kAnna either, so the one path recorded came from the summary passed in the
  // call above.
  controller.menu(kAnna, ProjectMenuAction::showPackageFolder, std::nullopt);
  settleEvents();
  QCOMPARE(fake.opened, std::vector<std::string>{"/root/prj_a/packages/prj_a_r1.qvet"});
}

void ProjectControllersTest::failedLoadKeepsTheListAndRecovers() {
  FakeListServices fake;
  ProjectListController controller(fake.services(), {}, std::nullopt, fixedNow);
  QSignalSpy changed(&controller, &ProjectListController::changed);
  controller.load();
  answer(fake.lists.back(), {kAnna});
  controller.load();
  fail(fake.lists.back(), std::runtime_error("permission denied"));
  QCOMPARE(controller.state().error.value_or(QString()), QStringLiteral("Could not load projects: permission denied"));
  // body() reports the failure, yet the names from the first load are kept, so an error does not
  // empty the state.
  QCOMPARE(controller.state().body(), ProjectListState::Body::failed);
  QCOMPARE(names(controller.state()), QStringList{"Anna"});
  controller.load();
  answer(fake.lists.back(), {});
  QCOMPARE(controller.state().body(), ProjectListState::Body::empty);
  // Three loads, three signals, the failed load included. The summary asked for by the first load
  // stays open, so it adds none.
  QCOMPARE(changed.count(), 3);
}

void ProjectControllersTest::loadAfterTheListIsGone_data() {
  QTest::addColumn<bool>("newerFails");
  QTest::newRow("the newer load answers") << false;
  QTest::newRow("the newer load fails") << true;
}

// Loads that resume into a deleted controller stop quietly: no summary is asked for, nothing is
// told, nothing is logged.
void ProjectControllersTest::loadAfterTheListIsGone() {
  QFETCH(bool, newerFails);
  QTest::failOnWarning(QRegularExpression(".*"));
  FakeListServices fake;
  auto controller = std::make_unique<ProjectListController>(fake.services(), StartupRecovery{}, std::nullopt, fixedNow);
  int told = 0;
  connect(controller.get(), &ProjectListController::changed, this, [&] { ++told; });
  controller->load();
  controller->load();
  // Both loads are open here. Their coroutines are settled after the controller is destroyed, so
  // they may not touch it on waking.
  controller.reset();
  answer(fake.lists[0], {kAnna, kBen});
  if (newerFails) {
    fail(fake.lists[1], std::runtime_error("gone"));
  } else {
    answer(fake.lists[1], {kAnna, kBen});
  }
  QCOMPARE(told, 0);
  QCOMPARE(fake.summaryIds, std::vector<std::string>{});
}

void ProjectControllersTest::deleteFlow_data() {
  QTest::addColumn<bool>("confirmed");  // no or dismissed
  QTest::addColumn<int>("erase");   // 1 ok, 0 partial, -1 throws
  QTest::addColumn<bool>("signedIn");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<bool>("shareDeleted");
  QTest::addColumn<bool>("reloaded");

  const QString deleted = QStringLiteral("Project deleted.");
  const QString partial =
      QStringLiteral("Part of the project could not be deleted (a file may be open). Close it and try again.");
  QTest::newRow("cancelled") << false << 0 << true << QStringList{} << false << false;
  QTest::newRow("deleted, signed in") << true << 1 << true << QStringList{deleted} << true << true;
  QTest::newRow("deleted, signed out") << true << 1 << false << QStringList{deleted} << false << true;
  // Once an erase has been tried the list is reloaded, even after an exception, since part of the
  // project may be gone. The share is deleted just after a full erase.
  QTest::newRow("partly deleted keeps the share") << true << 0 << true << QStringList{partial} << false << true;
  QTest::newRow("erase throws") << true << -1 << true << QStringList{partial} << false << true;
}

void ProjectControllersTest::deleteFlow() {
  QFETCH(bool, confirmed);
  QFETCH(int, erase);
  QFETCH(bool, signedIn);
  QFETCH(QStringList, messages);
  QFETCH(bool, shareDeleted);
  QFETCH(bool, reloaded);

  FakeListServices fake;
  ProjectListServices services = fake.services();
  if (!signedIn) services.deleteProjectShare = nullptr;
  ProjectListController controller(std::move(services), {}, std::nullopt, fixedNow);
  controller.setDeleteConfirmation(fake.confirmation());
  QSignalSpy shown(&controller, &ProjectListController::message);

  controller.deleteProject(kAnna);
  QCOMPARE(fake.confirmations.size(), 1u);
  QVERIFY(fake.erases.empty());  // nothing happens before the answer
  answer(fake.confirmations[0], confirmed);
  QCOMPARE(fake.erases.size(), confirmed ? 1u : 0u);
  if (confirmed) {
    QVERIFY(BusyProjects::instance().isBusy(kAnna.projectId));  // no work starts on it while it goes
    if (erase < 0) {
      QTest::ignoreMessage(QtWarningMsg, QRegularExpression("disk gone"));
      fail(fake.erases[0], std::runtime_error("disk gone"));
    } else {
      answer(fake.erases[0], erase == 1);
    }
  }
  // The hold must end after success, a partial erase and an exception alike. One left behind would
  // also reach later tests that delete the same project, as the registry is shared.
  QVERIFY(!BusyProjects::instance().isBusy(kAnna.projectId));

  QStringList got;
  for (const auto& args : shown) got << args.at(0).toString();
  QCOMPARE(got, messages);
  QCOMPARE(fake.sharesDeleted, shareDeleted ? std::vector<std::string>{kAnna.projectId} : std::vector<std::string>{});
  QCOMPARE(fake.lists.size(), reloaded ? 1u : 0u);
}

void ProjectControllersTest::deleteRefusedWhileBusy() {
  FakeListServices fake;
  ProjectListController controller(fake.services(), {}, std::nullopt, fixedNow);
  controller.setDeleteConfirmation(fake.confirmation());
  QSignalSpy shown(&controller, &ProjectListController::message);
  const QString busy = QStringLiteral("This project is in use. Wait until its work has finished, then delete it.");

  {
    // The hold lasts until the end of the block. With it in place the request is turned down
    // before a dialog is asked for.
    const auto hold = BusyProjects::instance().hold(kAnna.projectId);
    controller.deleteProject(kAnna);
    QVERIFY(fake.confirmations.empty());
  }
  // Work that starts while the dialog is open wins over the confirmation.
  controller.deleteProject(kAnna);
  {
    const auto hold = BusyProjects::instance().hold(kAnna.projectId);
    // The busy check is made a second time after the answer; the first one passed, as the hold
    // began later.
    answer(fake.confirmations[0], true);
  }
  QVERIFY(fake.erases.empty());
  QCOMPARE(shown.count(), 2);
  QCOMPARE(shown.at(0).at(0).toString(), busy);
  QCOMPARE(shown.at(1).at(0).toString(), busy);

  // The dialog answers after the list was closed: nothing is erased.
  auto gone = std::make_unique<ProjectListController>(fake.services(), StartupRecovery{}, std::nullopt, fixedNow);
  gone->setDeleteConfirmation(fake.confirmation());
  gone->deleteProject(kBen);
  gone.reset();
  answer(fake.confirmations[1], true);
  QVERIFY(fake.erases.empty());
}

void ProjectControllersTest::reopenClearsCompletionAndReloads() {
  FakeListServices fake;
  ProjectListController controller(fake.services(), {}, std::nullopt, fixedNow);
  QSignalSpy shown(&controller, &ProjectListController::message);
  controller.reopen(kAnna);
  QCOMPARE(fake.completionCalls.size(), 1u);
  QCOMPARE(fake.completionCalls[0].first, kAnna.projectId);
  QVERIFY(!fake.completionCalls[0].second);
  // The reload waits for the write, or it could list the project with its old completion.
  QVERIFY(fake.lists.empty());
  answer(fake.completions[0], kAnna);
  QCOMPARE(fake.lists.size(), 1u);

  controller.reopen(kBen);
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Project not found"));
  fail(fake.completions[1], ProjectStateError("Project not found: " + kBen.projectId));
  // Still one listing: the failed call does not reload. The text of ProjectStateError reaches the
  // user unchanged, and a warning goes to the log as well.
  QCOMPARE(fake.lists.size(), 1u);
  QCOMPARE(shown.count(), 1);
  QCOMPARE(shown.at(0).at(0).toString(), QString::fromStdString("Project not found: " + kBen.projectId));
}

void ProjectControllersTest::folderMessages() {
  FakeListServices fake;
  ProjectListController controller(fake.services(), {}, std::nullopt, fixedNow);
  QSignalSpy shown(&controller, &ProjectListController::message);

  Project noFolder = kAnna;
  noFolder.sourceFolder = "";
  controller.showPhotoFolder(noFolder);
  controller.showPackageFolder(std::nullopt);
  // An empty folder and a missing package path open nothing, and the count of 0 further down shows
  // that they give no message either.
  QVERIFY(fake.opened.empty());

  Project withFolder = kAnna;
  withFolder.sourceFolder = "/photos/anna";
  controller.showPhotoFolder(withFolder);
  // No settleEvents is needed: the fake's folder calls answer without waiting, so a message would
  // already be out when the call returns.
  QCOMPARE(shown.count(), 0);
  fake.openProblem = "Package folder does not exist: /gone";
  controller.showPackageFolder("/gone/prj_r1.qvet");
  QCOMPARE(fake.opened, (std::vector<std::string>{"/photos/anna", "/gone/prj_r1.qvet"}));
  QCOMPARE(shown.count(), 1);
  QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("Package folder does not exist: /gone"));
}

void ProjectControllersTest::bannersFollowTheLoad() {
  FakeListServices fake;
  StartupRecovery recovery;
  recovery.arrangeReport = ArrangeStartupReport{};
  recovery.arrangeReport->attention.push_back({kAnna.projectId, "arr_1", "stuck"});
  Project finished = kBen;
  // Completed so long ago that two hours of the retention period are left. This makes the project
  // due for a notice while it is not yet over the limit.
  finished.completedAt = fixedNow() - kRetentionPeriod + std::chrono::hours(2);
  ProjectListController controller(fake.services(), recovery, RetentionReport{{"Cleo"}, {}}, fixedNow);

  // The recovery banner shows from the first frame, over no names; retention waits for the list.
  QCOMPARE(controller.recoveryBanners().size(), 1u);
  QVERIFY(controller.recoveryBanners()[0].lines[0].startsWith("In a project:"));
  QVERIFY(controller.retentionNotices().empty());

  controller.load();
  answer(fake.lists[0], {kAnna, finished});
  QVERIFY(controller.recoveryBanners()[0].lines[0].startsWith("In Anna:"));
  // One notice is for the project already erased, from the report, and one for the project that is
  // nearly due. Dismissing the erased one leaves the other.
  QCOMPARE(controller.retentionNotices().size(), 2u);

  controller.dismissErased();
  controller.dismissRecoveryAttention();
  QCOMPARE(controller.retentionNotices().size(), 1u);
  QVERIFY(controller.recoveryBanners().empty());
  QVERIFY(ProjectListController(fake.services(), {}, std::nullopt, fixedNow).recoveryBanners().empty());
}

void ProjectControllersTest::createSendsOnce() {
  Queue<Project> creates;
  std::vector<NewProject> sent;
  CreateProjectController controller([&](NewProject values) {
    sent.push_back(values);
    return next(creates);
  });
  QSignalSpy created(&controller, &CreateProjectController::created);

  controller.submit();  // empty name and minimum: nothing is sent
  QVERIFY(sent.empty());
  QVERIFY(controller.state().message(CreateField::name));

  controller.setText(CreateField::name, QStringLiteral("Wedding"));
  controller.setText(CreateField::sheetMin, QStringLiteral("8"));
  controller.setText(CreateField::sheetMax, QStringLiteral("14"));
  controller.submit();
  controller.submit();  // Enter pressed twice
  // The first submit is still unanswered, and the saving state keeps the second from creating the
  // project twice.
  QCOMPARE(sent.size(), 1u);
  QVERIFY(controller.state().saving);
  QVERIFY(!controller.state().message(CreateField::name));

  answer(creates[0], kAnna);
  QVERIFY(!controller.state().saving);
  QCOMPARE(created.count(), 1);
  // The signal carries the project from the answer, not one built from the typed values.
  QCOMPARE(created.at(0).at(0).value<Project>().projectId, kAnna.projectId);
}

void ProjectControllersTest::createFailures_data() {
  QTest::addColumn<bool>("rejected");
  QTest::addColumn<QString>("error");
  QTest::newRow("rejected by the repository") << true << QStringLiteral("Maximum must be at least the minimum.");
  QTest::newRow("write failure") << false << QStringLiteral("We couldn't save the project. Try again.");
}

void ProjectControllersTest::createFailures() {
  QFETCH(bool, rejected);
  QFETCH(QString, error);
  Queue<Project> creates;
  CreateProjectController controller([&](NewProject) { return next(creates); });
  QSignalSpy created(&controller, &CreateProjectController::created);
  controller.setText(CreateField::name, QStringLiteral("Wedding"));
  controller.setText(CreateField::sheetMin, QStringLiteral("8"));
  // 8 to 9 passes the form's own checks, so the range error in the first data row can come only
  // from the service's answer.
  controller.setText(CreateField::sheetMax, QStringLiteral("9"));
  controller.submit();
  if (rejected) {
    // A validation error shows its own text on the page. The other exception is logged and shown
    // as a general sentence, so its details stay out of the page.
    fail(creates[0], ProjectValidationException(ProjectErrors{{"sheet_max", "Maximum must be at least the minimum."}}));
  } else {
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No space left"));
    fail(creates[0], std::runtime_error("No space left on device"));
  }
  QCOMPARE(controller.state().error.value_or(QString()), error);
  QVERIFY(!controller.state().saving);
  QCOMPARE(created.count(), 0);

  controller.submit();  // the form can be sent again
  QCOMPARE(creates.size(), 2u);
  QVERIFY(!controller.state().error);
}

void ProjectControllersTest::createAfterThePageIsGone() {
  Queue<Project> creates;
  auto controller = std::make_unique<CreateProjectController>([&](NewProject) { return next(creates); });
  controller->setText(CreateField::name, QStringLiteral("Wedding"));
  controller->setText(CreateField::sheetMin, QStringLiteral("1"));
  controller->setText(CreateField::sheetMax, QStringLiteral("1"));
  int told = 0;
  connect(controller.get(), &CreateProjectController::changed, this, [&] { ++told; });
  connect(controller.get(), &CreateProjectController::created, this, [&] { ++told; });
  QTest::failOnWarning(QRegularExpression(".*"));
  controller->submit();
  // submit tells of the saving state before it returns. Counting it here lets the last check prove
  // that nothing more was told after the controller was gone.
  QCOMPARE(told, 1);  // saving
  controller.reset();
  answer(creates[0], kAnna);
  QCOMPARE(told, 1);
}

QTEST_GUILESS_MAIN(ProjectControllersTest)
#include "project_controllers_test.moc"
