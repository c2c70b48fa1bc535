// Writes on the pool are pending from the moment they are asked until their outcome is back on
// the UI thread, whichever form started them and whether or not their receiver still lives.

#include <QtTest>

#include <future>
#include <memory>

#include "ui/kit/pending_writes.h"
#include "ui/kit/pool.h"
#include "ui/kit/testing.h"

namespace sorvia::kit {

class PendingWritesTest : public QObject {
  Q_OBJECT

 private slots:
  void heldUntilTheOutcomeIsBack_data() {
    QTest::addColumn<int>("form");  // 0 awaited, 1 callback, 2 callback whose receiver went
    QTest::addColumn<bool>("fails");
    QTest::newRow("awaited") << 0 << false;
    QTest::newRow("awaited, failing") << 0 << true;
    QTest::newRow("callback") << 1 << false;
    QTest::newRow("callback, receiver gone") << 2 << false;
  }
  void heldUntilTheOutcomeIsBack() {
    QFETCH(int, form);
    QFETCH(bool, fails);
    PendingWrites& writes = PendingWrites::instance();
    QVERIFY(writes.idle());
    std::promise<void> letGo;
    auto work = [released = letGo.get_future().share(), fails] {
      released.wait();
      if (fails) throw std::runtime_error("disk full");
    };
    bool delivered = false;
    auto receiver = std::make_unique<QObject>();
    std::optional<Deferred<std::monostate>> awaited;
    if (form == 0) awaited = onPoolWrite(work);
    else runOnPoolWrite(receiver.get(), work, [&] { delivered = true; }, [&](std::exception_ptr) { delivered = true; });
    if (form == 2) receiver.reset();
    QVERIFY(!writes.idle());
    bool idleAgain = false;
    auto waiting = [&]() -> QCoro::Task<> {
      auto idle = writes.whenIdle();
      co_await idle;
      idleAgain = true;
    };
    auto watching = waiting();
    QCoreApplication::sendPostedEvents();
    QVERIFY(!idleAgain);

    letGo.set_value();
    settleEvents();
    QVERIFY(writes.idle());
    QVERIFY(idleAgain);
    QCOMPARE(delivered, form == 1);
  }
};

}  // namespace sorvia::kit

QTEST_MAIN(sorvia::kit::PendingWritesTest)
#include "pending_writes_test.moc"
