// The job registry: one job per key, attaching to a running job, gate-switch settling, jobs that
// outlive their screens.

#include <QPointer>
#include <QTest>
#include <qcoro/qcorotask.h>
#include <stdexcept>

#include "ui/kit/job_registry.h"
#include "ui/kit/pool.h"
#include "ui/kit/testing.h"

using namespace sorvia::kit;

namespace {

// A job body that ends when the test settles its gate, and counts its cancels.
struct Gated {
  // The job body works on a copy of this gate, yet first.gate.resolve(7) in a test ends the job,
  // so the tests rely on all copies settling together.
  Deferred<int> gate;
  // Shared pointers, because body() captures by value: a plain int would be counted in the
  // closure's copy and the test would go on reading 0.
  std::shared_ptr<int> cancels = std::make_shared<int>(0);
  std::shared_ptr<bool> ran = std::make_shared<bool>(false);
  // With true, a cancel also resolves the gate with -1, so the job ends by itself. With false, the
  // cancel is only counted and the job runs until the test resolves the gate.
  bool endsOnCancel = true;

  // The returned closure holds copies of the members and no pointer to this Gated. The body marks
  // itself as run, sets its cancel hook, waits for the gate and returns the gate's value as the
  // job's result.
  JobRegistry::Body body() const {
    return [gate = gate, cancels = cancels, ran = ran, endsOnCancel = endsOnCancel](JobContext ctx) mutable
               -> QCoro::Task<std::any> {
      *ran = true;
      // Set before the co_await, so the hook is in place for as long as the job waits.
      ctx.onCancel([gate, cancels, endsOnCancel]() mutable {
        ++*cancels;
        if (endsOnCancel) gate.resolve(-1);
      });
      // A local lives in the coroutine's frame, while captures stay in the closure object, so the
      // wait itself does not hang on a capture.
      auto waiting = gate;
      const int value = co_await waiting;
      co_return value;
    };
  }
};

// Turns the end of settleForSwitch() into a flag that a test can check between two rounds of
// events. The coroutine writes through this, so the watch must outlive it.
struct SettleWatch {
  bool done = false;
  QCoro::Task<> run(JobRegistry& registry) {
    auto settling = registry.settleForSwitch();
    co_await settling;
    done = true;
  }
};

}  // namespace

// Every test makes its own registry, so the same keys can be used again. A test decides when a job
// ends by resolving its gate, then calls settleEvents() so that the waiting coroutines go on
// before it checks.
class JobRegistryTest : public QObject {
  Q_OBJECT
 private slots:
  void oneJobPerKey() {
    JobRegistry registry;
    Gated first, second, other;
    auto started = registry.start({"p1", "previews", OnSwitch::cancel}, first.body());
    QVERIFY(started.fresh);
    QVERIFY(!registry.idle());

    // A second press, window or rebuilt screen is handed the running job; its body never runs.
    auto again = registry.start({"p1", "package", OnSwitch::cancel}, second.body());
    QVERIFY(!again.fresh);
    QCOMPARE(again.job, started.job);
    // The second start asked for "package" and got the "previews" job: the key alone decides, and
    // the kind plays no part in the match.
    QCOMPARE(again.job->kind(), QString("previews"));
    QVERIFY(!*second.ran);

    // The kind that was turned away above, under another key: jobs of different keys run side by
    // side.
    auto elsewhere = registry.start({"p2", "package", OnSwitch::cancel}, other.body());
    QVERIFY(elsewhere.fresh);

    first.gate.resolve(7);
    settleEvents();
    // The test's handle still reads the state and the result after the registry has let the key
    // go.
    QVERIFY(!started.job->running());
    QCOMPARE(*started.job->result<int>(), 7);
    QVERIFY(!registry.running("p1"));
    QCOMPARE(registry.running("p2"), elsewhere.job);

    // Once the key's job has finished, the key is free again.
    Gated next;
    QVERIFY(registry.start({"p1", "package", OnSwitch::cancel}, next.body()).fresh);
    next.gate.resolve(0);
    other.gate.resolve(0);
    settleEvents();
    QVERIFY(registry.idle());
  }

  void aFinishedHandlerMayStartTheNextJob() {
    JobRegistry registry;
    Gated first, next;
    auto started = registry.start({"p1", "import", OnSwitch::wait}, first.body());
    bool nextFresh = false;
    // The handler runs while the first job is ending. The key must be free before finished is
    // emitted, or start() would hand back the old job and nextFresh would stay false.
    connect(started.job.get(), &Job::finished, this,
            [&] { nextFresh = registry.start({"p1", "arrangement", OnSwitch::wait}, next.body()).fresh; });
    first.gate.resolve(1);
    settleEvents();
    QVERIFY(nextFresh);
    next.gate.resolve(2);
    settleEvents();
    QVERIFY(registry.idle());
  }

  void aRebuiltScreenAttachesToTheRunningJob() {
    JobRegistry registry;
    // Holds the job open after its pool work is done, so the progress can be checked while the job
    // still runs.
    Deferred<std::monostate> release;
    auto started = registry.start({"p1", "previews", OnSwitch::cancel},
                                  [release](JobContext ctx) mutable -> QCoro::Task<std::any> {
                                    // Runs on a pool thread and reports 1 to 40 without a pause,
                                    // far faster than the UI thread takes the reports in.
                                    auto work = [ctx] {
                                      for (long long done = 1; done <= 40; ++done) ctx.progress(done, 40);
                                      return QString("built");
                                    };
                                    QString value = co_await onPool(work);
                                    auto waiting = release;
                                    co_await waiting;
                                    co_return value;
                                  });
    // The screen that started it is gone; a new one finds the job by its key.
    QObject screen;
    auto job = registry.running("p1");
    QCOMPARE(job, started.job);
    std::vector<long long> seen;
    bool finished = false;
    // Merging may leave fewer than 40 entries in seen, so the checks below ask for their order and
    // the last value, never for their count.
    connect(job.get(), &Job::progressChanged, &screen, [&](long long done, long long total) {
      QCOMPARE(total, 40);
      seen.push_back(done);
    });
    connect(job.get(), &Job::finished, &screen, [&] { finished = true; });
    settleEvents();
    // Reports are merged, never reordered: the screen ends on the latest.
    QVERIFY(!seen.empty());
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QCOMPARE(seen.back(), 40);
    QCOMPARE(job->done(), 40);
    QVERIFY(!finished);
    release.resolve(std::monostate{});
    settleEvents();
    QVERIFY(finished);
    QCOMPARE(*job->result<QString>(), QString("built"));
    // The result is a QString, and asking for another type gives an empty answer instead of a
    // conversion.
    QVERIFY(!job->result<int>());
  }

  void aJobEndsWhileItsScreenIsGone() {
    JobRegistry registry;
    Gated gated;
    auto* screen = new QObject;
    QPointer<QObject> alive(screen);
    bool reached = false;
    {
      // The handle lives only in this block, so the test holds none when the job ends.
      auto started = registry.start({"p1", "arrangement", OnSwitch::wait}, gated.body());
      connect(started.job.get(), &Job::finished, screen, [&] { reached = true; });
      connect(started.job.get(), &Job::progressChanged, screen, [&] { reached = true; });
    }
    // Deleting the context object cuts both connections, so the job's end must not reach the
    // lambdas, while the registry must still become idle.
    delete screen;
    gated.gate.resolve(3);
    settleEvents();
    QVERIFY(!reached);
    QVERIFY(registry.idle());
  }

  void anErrorEndsTheJobWithItsType() {
    JobRegistry registry;
    // The exception is thrown on a pool thread, comes out of the co_await and leaves the body,
    // where the job keeps it as its error.
    auto started = registry.start({"p1", "package", OnSwitch::cancel}, [](JobContext) -> QCoro::Task<std::any> {
      auto failing = onPool([]() -> int { throw std::invalid_argument("no photos"); });
      co_return co_await failing;
    });
    settleEvents();
    QVERIFY(!started.job->running());
    QVERIFY(registry.idle());
    // The type asked for is right, but a job that failed has no result.
    QVERIFY(!started.job->result<int>());
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, std::rethrow_exception(started.job->error()));
  }

  void aCancelBeforeTheHookIsSetStillReachesIt() {
    JobRegistry registry;
    Deferred<std::monostate> ready;
    auto cancels = std::make_shared<int>(0);
    auto started = registry.start({"p1", "previews", OnSwitch::cancel},
                                  [ready, cancels](JobContext ctx) mutable -> QCoro::Task<std::any> {
                                    auto waiting = ready;
                                    co_await waiting;
                                    // Only the hook resolves this, so the job can end only if the
                                    // earlier cancel is passed on when the hook is set.
                                    Deferred<int> stopped;
                                    ctx.onCancel([stopped, cancels]() mutable {
                                      ++*cancels;
                                      stopped.resolve(0);
                                    });
                                    co_return co_await stopped;
                                  });
    // Both cancels come while the body still waits on ready, before there is a hook. Together they
    // must call it once, not twice.
    started.job->cancel();
    started.job->cancel();
    QVERIFY(started.job->cancelRequested());
    ready.resolve(std::monostate{});
    settleEvents();
    QCOMPARE(*cancels, 1);
    QVERIFY(registry.idle());
  }

  void settleForSwitch_data() {
    QTest::addColumn<QList<bool>>("cancelling");  // one entry per running job: cancelled or waited for
    QTest::newRow("nothing running") << QList<bool>{};
    QTest::newRow("a job the switch cancels") << QList<bool>{true};
    QTest::newRow("a job the switch waits for") << QList<bool>{false};
    QTest::newRow("both kinds") << QList<bool>{true, false, true};
  }
  void settleForSwitch() {
    QFETCH(QList<bool>, cancelling);
    JobRegistry registry;
    std::vector<Gated> jobs(cancelling.size());
    for (qsizetype i = 0; i < cancelling.size(); ++i) {
      // For {true, false, true} the jobs p0 and p2 are cancelled and p1 is waited for, so the
      // cancel counts must be 1, 0, 1.
      auto policy = cancelling[i] ? OnSwitch::cancel : OnSwitch::wait;
      QVERIFY(registry.start({QString("p%1").arg(i), "job", policy}, jobs[i].body()).fresh);
    }
    SettleWatch watch;
    auto settling = watch.run(registry);
    settleEvents();
    // One job that is waited for is enough to hold the switch. With an empty list this is false,
    // so the switch must be done without any gate being resolved.
    const bool waits = cancelling.contains(false);
    QCOMPARE(watch.done, !waits);
    for (qsizetype i = 0; i < cancelling.size(); ++i) QCOMPARE(*jobs[i].cancels, cancelling[i] ? 1 : 0);

    // The cancelled jobs have already resolved their gates with -1, so this second resolve matters
    // only to the jobs that are waited for.
    for (qsizetype i = 0; i < cancelling.size(); ++i) jobs[i].gate.resolve(1);
    settleEvents();
    QVERIFY(watch.done);
    QVERIFY(registry.idle());
  }

  void settleWaitsForAJobStartedWhileItWaits() {
    // A flow's last step may start a job after the switch began; the switch settles it too.
    JobRegistry registry;
    Gated arrangement, previews;
    previews.endsOnCancel = false;  // its work runs on a little after the stop
    registry.start({"p1", "arrangement", OnSwitch::wait}, arrangement.body());
    SettleWatch watch;
    auto settling = watch.run(registry);
    settleEvents();
    // The switch is already waiting for p1 here. It must look at the registry again when p1 ends,
    // or it would finish with p2 still running.
    registry.start({"p2", "previews", OnSwitch::cancel}, previews.body());
    arrangement.gate.resolve(0);
    settleEvents();
    QVERIFY(!watch.done);
    // The late job has been told to stop, but a cancel is not an end: the switch stays open until
    // the gate below is resolved.
    QCOMPARE(*previews.cancels, 1);
    previews.gate.resolve(-1);
    settleEvents();
    QVERIFY(watch.done);
  }
};

QTEST_MAIN(JobRegistryTest)
#include "job_registry_test.moc"
