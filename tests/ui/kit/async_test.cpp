// The pool helper, deferred results and the fake clock.

#include <QLabel>
#include <QPointer>
#include <QSemaphore>
#include <QTest>
#include <qcoro/qcorotask.h>
#include <stdexcept>

#include "ui/kit/animation.h"
#include "ui/kit/clock.h"
#include "ui/kit/pool.h"
#include "ui/kit/testing.h"

using namespace sorvia::kit;
using namespace std::chrono_literals;

namespace {
// Carries a number besides its message, so a test can tell that the whole object came across and
// not just its std::runtime_error part.
struct QuotaError : std::runtime_error {
  explicit QuotaError(int left) : std::runtime_error("over quota"), left(left) {}
  int left;
};
}  // namespace

class AsyncTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { setAnimationScale(0); }

  void resultArrivesOnTheUiThread() {
    QObject receiver;
    std::optional<int> got;
    QThread* deliveredOn = nullptr;
    QThread* ranOn = nullptr;
    // The arguments are the receiver, the job for the pool, the callback for its value and the one
    // for its error. The callbacks write to locals by reference, which is sound here because
    // settleEvents() runs before the test returns.
    runOnPool(
        &receiver, [&] { ranOn = QThread::currentThread(); return 41 + 1; },
        [&](int value) { got = value; deliveredOn = QThread::currentThread(); }, [](std::exception_ptr) { QFAIL("no error expected"); });
    QVERIFY(!got);  // never synchronously
    settleEvents();
    QCOMPARE(got, 42);
    QCOMPARE(deliveredOn, QThread::currentThread());
    QVERIFY(ranOn != QThread::currentThread());
  }

  void nothingArrivesAfterTheReceiverDied() {
    // The job is still running when the receiver goes, so the delivery sees a dead receiver
    // from the worker's side too.
    QSemaphore release;
    // The semaphore starts at zero, so the job blocks in acquire() until the receiver has been
    // deleted. Releasing it first would let the job end while the receiver still lives.
    auto* receiver = new QObject;
    bool delivered = false;
    // Both callbacks set the flag, so a delivery as a value and one as an error are caught alike.
    runOnPool(
        receiver, [&release, payload = std::make_shared<std::string>(1000, 'x')] { release.acquire(); return payload; },
        [&](std::shared_ptr<std::string>) { delivered = true; }, [&](std::exception_ptr) { delivered = true; });
    delete receiver;
    release.release();
    settleEvents();
    QVERIFY(!delivered);
  }

  void exceptionsKeepTheirType() {
    QObject receiver;
    int left = -1;
    int thrownInt = 0;
    // The job throws on a pool thread; the error arrives as a std::exception_ptr, and throwing it
    // again here shows its type and its number.
    runOnPool(
        &receiver, []() -> int { throw QuotaError(3); }, [](int) { QFAIL("no value expected"); },
        [&](std::exception_ptr error) {
          try {
            std::rethrow_exception(error);
          } catch (const QuotaError& e) {
            left = e.left;
          }
        });
    // An int is not a std::exception, so it would be lost if the pool caught only that type. The
    // job returns nothing, hence a value callback without a parameter.
    runOnPool(
        &receiver, [] { throw 7; }, [] { QFAIL("no value expected"); },
        [&](std::exception_ptr error) {
          try {
            std::rethrow_exception(error);
          } catch (int value) {
            thrownInt = value;
          }
        });
    settleEvents();
    QCOMPARE(left, 3);
    QCOMPARE(thrownInt, 7);
  }

  void callbackExceptionsStayOutOfTheEventLoop() {
    QObject receiver;
    // Qt Test also fails the test if this warning does not come, so the line checks that the
    // exception was reported as well as keeping the log quiet.
    QTest::ignoreMessage(QtWarningMsg, "pool callback: from the slot");
    runOnPool(
        &receiver, [] { return 1; }, [](int) { throw std::runtime_error("from the slot"); }, [](std::exception_ptr) {});
    settleEvents();
  }

  void awaitedValuesAndErrors() {
    std::optional<QString> text;
    int left = -1;
    bool voidDone = false;
    // The lambda has a name because a coroutine's captures live in the lambda object, which must
    // outlast every resumption.
    auto flow = [&]() -> QCoro::Task<> {
      text = co_await onPool([] { return QStringLiteral("done"); });
      co_await onPool([] {});
      voidDone = true;
      try {
        co_await onPool([]() -> int { throw QuotaError(9); });
      } catch (const QuotaError& e) {
        left = e.left;
      }
    };
    // A QCoro task starts at once and runs to its first co_await; settleEvents() then carries it
    // through the pool jobs.
    auto task = flow();
    settleEvents();
    QCOMPARE(text, QStringLiteral("done"));
    QVERIFY(voidDone);
    QCOMPARE(left, 9);
  }

  void aFlowWhoseWidgetDiedStopsQuietly() {
    auto* label = new QLabel;
    bool resumed = false;
    bool touched = false;
    auto flow = [&](QLabel* target) -> QCoro::Task<> {
      // Made before the first co_await, while the label surely exists; afterwards the raw pointer
      // could not be tested.
      QPointer<QLabel> alive(target);
      const QString text = co_await onPool([] { return QStringLiteral("loaded"); });
      resumed = true;
      // Unlike runOnPool(), this await is given no receiver, so the flow resumes although the
      // label is gone and has to look for itself.
      if (!alive) co_return;
      alive->setText(text);
      touched = true;
    };
    auto task = flow(label);
    delete label;
    settleEvents();
    QVERIFY(resumed);
    QVERIFY(!touched);
  }

  // Deadlines start at 100, 120 and 300. Firing at 100 restarts the early timer for 150, and the
  // repeating one falls due at 120, 240 and 360, so an advance to 250 fires four times. In each
  // callback the clock reads the timer's own deadline, not the end of the advance.
  void fakeTimersFireInDeadlineOrder() {
    FakeClock clock;
    const QDateTime start = clock.now();
    QStringList fired;
    auto late = clock.makeTimer();
    auto early = clock.makeTimer();
    auto repeating = clock.makeTimer();
    late->start(300ms, [&] { fired << QString("late@%1").arg(start.msecsTo(clock.now())); });
    early->start(100ms, [&] {
      fired << QString("early@%1").arg(start.msecsTo(clock.now()));
      // Restarted from its own callback, it falls due again within this advance.
      early->start(50ms, [&] { fired << QString("again@%1").arg(start.msecsTo(clock.now())); });
    });
    repeating->start(120ms, [&] { fired << QString("tick@%1").arg(start.msecsTo(clock.now())); }, true);
    clock.advance(250ms);
    QCOMPARE(fired, QStringList({"early@100", "tick@120", "again@150", "tick@240"}));
    // The clock ends at the full 250, not at the last firing at 240.
    QCOMPARE(start.msecsTo(clock.now()), 250);
    repeating.reset();  // destroyed: never fires again
    // Moves the clock from 250 to 350, past the late timer's deadline at 300.
    clock.advance(100ms);
    QCOMPARE(fired.last(), QString("late@300"));
    QVERIFY(!late->isActive());
  }

  void stoppedTimersStaySilent() {
    FakeClock clock;
    int calls = 0;
    auto timer = clock.makeTimer();
    timer->start(10ms, [&] { ++calls; });
    timer->stop();
    clock.advance(1s);
    QCOMPARE(calls, 0);
  }
};

QTEST_MAIN(AsyncTest)
#include "async_test.moc"
