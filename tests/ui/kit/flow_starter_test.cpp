// Flows started from slots: what they throw is caught, logged once, clears the caller's busy
// flags and shows in the window's bar; a caller gone before the failure is left alone.

#include <QTest>

#include <memory>
#include <stdexcept>

#include "ui/kit/async.h"
#include "ui/kit/clock.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/testing.h"

namespace sorvia::kit {

namespace {

// Names how the started flow ends. The flow itself acts on failureBeforeItsFirstWait alone; the
// tests bring about the other endings from outside, by resolving or failing the gate it waits on.
enum class End { normally, standardFailure, otherFailure, failureBeforeItsFirstWait };

// The gate is a copy kept in the coroutine's frame. The test settles its own copy after the flow
// has started, so this relies on copies sharing one state.
QCoro::Task<> flowEnding(End end, Deferred<int> gate) {
  if (end == End::failureBeforeItsFirstWait) throw std::runtime_error("The project folder is gone.");
  co_await gate;
}

}  // namespace

class FlowStarterTest : public QObject {
  Q_OBJECT

 private slots:
  void failures_data() {
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("contextStays");
    QTest::addColumn<QString>("warning");  // empty: none
    QTest::addColumn<int>("cleared");
    QTest::addColumn<QString>("shown");

    const QString saving = "Arrange photos failed: Couldn't save that.";
    QTest::newRow("ends normally: its own flags, no message") << int(End::normally) << true << "" << 0 << "";
    QTest::newRow("a failure clears busy and reaches the bar")
        << int(End::standardFailure) << true << saving << 1 << "Couldn't save that.";
    QTest::newRow("a thrown value without text still clears busy")
        << int(End::otherFailure) << true << "Arrange photos failed" << 1 << "";
    QTest::newRow("a failure before the first wait")
        << int(End::failureBeforeItsFirstWait) << true << "Arrange photos failed: The project folder is gone." << 1
        << "The project folder is gone.";
    // Deleting the page takes the button, the flow's context, with it. Window and bar survive, so
    // an empty bar shows that the message was held back, not that there was nowhere to put it.
    QTest::newRow("caller gone before the failure: logged, nothing touched")
        << int(End::standardFailure) << false << saving << 0 << "";
  }

  void failures() {
    QFETCH(int, end);
    QFETCH(bool, contextStays);
    QFETCH(QString, warning);
    QFETCH(int, cleared);
    QFETCH(QString, shown);

    FakeClock clock;
    QWidget window;
    auto* bar = new MessageBar(&window, clock);
    auto* page = new QWidget(&window);
    auto* button = new QWidget(page);
    int clears = 0;
    Deferred<int> gate;
    // Set before the flow starts, since one row throws at once. An expected message that never
    // comes fails the test, and any further warning trips failOnWarning, so together they demand
    // exactly one log line.
    if (!warning.isEmpty()) QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QTest::failOnWarning(QRegularExpression(".*"));

    startFlow("Arrange photos", button, flowEnding(End(end), gate), [&clears] { ++clears; });
    if (!contextStays) delete page;
    switch (End(end)) {
      case End::normally: gate.resolve(1); break;
      case End::standardFailure: gate.fail(std::make_exception_ptr(std::runtime_error("Couldn't save that."))); break;
      // An int is no std::exception and carries no text, so the log line is the flow's name with
      // "failed" and the bar stays empty.
      case End::otherFailure: gate.fail(std::make_exception_ptr(42)); break;
      case End::failureBeforeItsFirstWait: break;
    }
    settleEvents();

    QCOMPARE(clears, cleared);
    QCOMPARE(bar->text(), shown);
  }

  // Both the callback and the bar are optional: the failure is still logged, and no bar is created
  // to show it.
  void withoutBusyFlagsOrBar() {
    QWidget window;
    QTest::ignoreMessage(QtWarningMsg, "Open folder failed: No such folder.");
    Deferred<int> gate;
    startFlow("Open folder", &window, flowEnding(End::standardFailure, gate));
    gate.fail(std::make_exception_ptr(std::runtime_error("No such folder.")));
    settleEvents();
    QCOMPARE(MessageBar::of(&window), nullptr);
  }
};

}  // namespace sorvia::kit

QTEST_MAIN(sorvia::kit::FlowStarterTest)
#include "flow_starter_test.moc"
