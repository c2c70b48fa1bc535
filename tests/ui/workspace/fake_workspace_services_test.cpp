// The in-memory records that the workspace's screens are tested with: calls wait for the
// test's answer, and long calls hold to one job per project as the real records do.

#include <QTest>
#include <qcoro/qcorotask.h>

#include "tests/ui/workspace/fake_workspace_services.h"
#include "ui/kit/testing.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::testing;

namespace {
// Callers vary only the id, which is what the tests tell projects apart by; the name is the same
// for all and no check reads it.
Project project(std::string id) {
  Project p;
  p.projectId = std::move(id);
  p.projectName = "Hochzeit";
  return p;
}

// Keeps how one read ended: facts on success, error on a thrown exception, both empty while it
// still waits. The coroutine writes through this after it resumes, so a Seen must outlive the task
// that read returned.
struct Seen {
  std::optional<DiskFacts> facts;
  std::optional<std::string> error;
  QCoro::Task<> read(WorkspaceServices services, Project p) {
    try {
      auto reading = services.readDisk(p);
      facts = co_await reading;
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
};
}  // namespace

class FakeWorkspaceServicesTest : public QObject {
  Q_OBJECT
 private slots:
  void callsWaitForTheTestsAnswer() {
    kit::JobRegistry jobs;
    FakeWorkspaceServices fake(jobs);
    Seen first, second;
    auto a = first.read(fake.services(), project("prj_a"));
    auto b = second.read(fake.services(), project("prj_b"));
    kit::settleEvents();
    QCOMPARE(fake.readDisk.open(), 2);
    QVERIFY(!first.facts);
    DiskFacts facts;
    facts.manifestCount = 3;
    // Answers go to the oldest open call, so the facts reach prj_a's read and the error prj_b's.
    // With both taken the queue is empty, and the third attempt returns false.
    QVERIFY(fake.readDisk.answer(facts));
    QVERIFY(fake.readDisk.fail(std::make_exception_ptr(std::runtime_error("disk gone"))));
    QVERIFY(!fake.readDisk.answer());
    kit::settleEvents();
    QCOMPARE(first.facts, facts);
    QCOMPARE(second.error, std::string("disk gone"));
    QCOMPARE(std::get<0>(fake.readDisk.asked().at(1)).projectId, std::string("prj_b"));

    // A standing answer resolves the call inside the call itself, so the third read ends without a
    // matching answer().
    fake.readDisk.answerAlways(DiskFacts{});
    Seen third;
    auto c = third.read(fake.services(), project("prj_a"));
    kit::settleEvents();
    QCOMPARE(third.facts, DiskFacts{});
  }

  // An optional result answered "none" for good must not be taken for "stop answering".
  void standingNoneIsAnAnswer() {
    kit::JobRegistry jobs;
    FakeWorkspaceServices fake(jobs);
    fake.openFolder.answerAlways(std::nullopt);
    // The outer optional tells whether an answer came at all, the inner one is the answer.
    // Expected is an engaged outer value holding an empty inner one.
    std::optional<std::optional<std::string>> seen;
    auto open = [&]() -> QCoro::Task<> {
      auto opening = fake.openFolder.member()("/photos");
      seen = co_await opening;
    };
    auto task = open();
    kit::settleEvents();
    QCOMPARE(fake.openFolder.open(), 0);
    QCOMPARE(seen, std::optional<std::optional<std::string>>(std::optional<std::string>()));
  }

  void longCallsAreJobsOfTheirProject() {
    kit::JobRegistry jobs;
    FakeWorkspaceServices fake(jobs);
    auto services = fake.services();
    auto started = services.processPreviews(project("prj_a"), ScanResult{});
    QVERIFY(started.fresh);
    QCOMPARE(started.job->kind(), QString("previews"));
    // A second press, or the package, while the previews run: the running job, nothing new.
    auto again = services.createPackage(project("prj_a"));
    QVERIFY(!again.fresh);
    QCOMPARE(again.job, started.job);
    // A refused start returns before the fake records it, so no call is left here for a test to
    // answer.
    QCOMPARE(fake.createPackage.open(), 0);

    QVERIFY(fake.processPreviews.progress(2, 5));
    kit::settleEvents();
    QCOMPARE(started.job->done(), 2);
    // Cancelling only sets the call's flag. The job goes on until the fake is answered, which is
    // why a cancelled result still has to be delivered below before the registry is idle.
    started.job->cancel();
    QVERIFY(*fake.processPreviews.oldest()->cancelled);
    ProcessingResult result;
    result.cancelled = true;
    QVERIFY(fake.processPreviews.answer(result));
    kit::settleEvents();
    QVERIFY(started.job->result<ProcessingResult>()->cancelled);
    QVERIFY(jobs.idle());
  }

  void openCallsFailWhenTheFakeGoes() {
    kit::JobRegistry jobs;
    std::shared_ptr<kit::Job> job;
    Seen seen;
    // Declared outside the block, as are jobs and seen, so the suspended coroutine and what it
    // writes to outlive the fake. The fake's destructor then fails both open calls.
    std::optional<QCoro::Task<>> reading;
    {
      FakeWorkspaceServices fake(jobs);
      job = fake.services().arrange.undo(project("prj_a"), "arr_1").job;
      reading.emplace(seen.read(fake.services(), project("prj_a")));
      kit::settleEvents();
    }
    kit::settleEvents();
    QVERIFY(jobs.idle());
    QVERIFY(job->error());
    QCOMPARE(seen.error, std::string("the fake went away"));
  }
};

QTEST_MAIN(FakeWorkspaceServicesTest)
#include "fake_workspace_services_test.moc"
