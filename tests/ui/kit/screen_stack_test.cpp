// The screen stack and the overlay host.

#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <qcoro/qcorotask.h>

#include "ui/kit/animation.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/settle_transition.h"
#include "ui/kit/testing.h"

using namespace sorvia::kit;

// Most checks follow a pattern: a flow awaits a push or a pop, the test acts on the stack, and
// settleEvents() lets the flow go on before its answer is read.
class ScreenStackTest : public QObject {
  Q_OBJECT
 private slots:
  // At scale 0 no transition plays, so screens are in place at once. The tests that need motion
  // set scale 1 and put 0 back when they end.
  void initTestCase() { setAnimationScale(0); }

  void pushYieldsWhatThePopGave() {
    ScreenStack stack;
    stack.resize(400, 300);
    stack.show();
    auto* root = new QLabel("root");
    stack.pushScreen(root);
    QVERIFY(!stack.canPop());

    // The outer optional says whether the push has returned at all, the inner one whether the pop
    // gave a value.
    std::optional<std::optional<int>> answer;
    QPointer<QLabel> page = new QLabel("page");
    // The coroutine reaches stack, page and answer through this closure, so flow must stay a named
    // local until the coroutine has ended.
    auto flow = [&]() -> QCoro::Task<> { answer = co_await stack.push<int>(page); };
    auto task = flow();
    // No events have run yet: the push puts the page on top at once, and only its answer comes
    // later.
    QCOMPARE(stack.top(), page.data());
    QVERIFY(stack.canPop());
    // The covered screen stays alive, hidden, at its place.
    QVERIFY(root->isHidden());
    QCOMPARE(page->geometry(), stack.rect());

    // The QVariant given here is what push<int> turns into its typed answer.
    stack.pop(QVariant(5));
    settleEvents();
    QVERIFY(answer);
    QCOMPARE(*answer, std::optional<int>(5));
    QVERIFY(!page);  // deleted later
    QCOMPARE(stack.top(), root);
    QVERIFY(root->isVisible());
  }

  void popWithoutAResultAndOnTheRoot() {
    ScreenStack stack;
    auto* root = new QLabel;
    stack.pushScreen(root);
    stack.pop(QVariant(1));  // the bottom screen never goes
    QCOMPARE(stack.depth(), 1);

    std::optional<std::optional<QString>> answer;
    auto flow = [&]() -> QCoro::Task<> { answer = co_await stack.push<QString>(new QLabel); };
    auto task = flow();
    stack.pop();
    settleEvents();
    QVERIFY(answer && !*answer);  // answered, with none
  }

  void popGuardDecides_data() {
    QTest::addColumn<bool>("allow");
    QTest::newRow("refuses") << false;
    QTest::newRow("allows") << true;
  }
  void popGuardDecides() {
    QFETCH(bool, allow);
    ScreenStack stack;
    stack.pushScreen(new QLabel);
    QPointer<QLabel> page = new QLabel;
    // Settles when the page leaves the stack, so below it must follow the guard's decision.
    auto pushed = stack.pushScreen(page);
    // The guard answers later, as a "discard changes?" dialog would.
    Deferred<bool> decision;
    int asked = 0;
    stack.setPopGuard(page, [&]() -> QCoro::Task<bool> {
      ++asked;
      co_return co_await decision;
    });
    // Empty until maybePop() has its answer, so a pop that never returns fails the comparison for
    // both rows.
    std::optional<bool> popped;
    auto flow = [&]() -> QCoro::Task<> { popped = co_await stack.maybePop(QVariant(3)); };
    auto task = flow();
    settleEvents();
    QCOMPARE(asked, 1);
    QCOMPARE(stack.top(), page.data());  // still there while the guard thinks
    decision.resolve(allow);
    settleEvents();
    QCOMPARE(popped, allow);
    // The root and the page make 2; an allowed pop leaves the root alone, 1.
    QCOMPARE(stack.depth(), allow ? 1 : 2);
    QCOMPARE(pushed.settled(), allow);
  }

  void aGuardAnsweringLateLeavesANewTopAlone() {
    ScreenStack stack;
    stack.pushScreen(new QLabel);
    auto* page = new QLabel;
    stack.pushScreen(page);
    Deferred<bool> decision;
    stack.setPopGuard(page, [&]() -> QCoro::Task<bool> { co_return co_await decision; });
    std::optional<bool> popped;
    auto flow = [&]() -> QCoro::Task<> { popped = co_await stack.maybePop(); };
    auto task = flow();
    auto* covering = new QLabel;
    // The guard of page is still undecided when another screen covers it. The late yes was meant
    // for page, so it must not take the new top away.
    stack.pushScreen(covering);
    decision.resolve(true);
    settleEvents();
    // The caller learns that nothing was popped, although the guard allowed it.
    QCOMPARE(popped, false);
    QCOMPARE(stack.top(), covering);
  }

  void aScreenDeletedElsewhereLeavesTheStack() {
    ScreenStack stack;
    auto* root = new QLabel;
    stack.pushScreen(root);
    auto* page = new QLabel;
    auto pushed = stack.pushScreen(page);
    // Deleted directly and not through pop(). The checks follow without any events in between, so
    // the stack must drop the screen during the delete itself.
    delete page;
    QCOMPARE(stack.top(), root);
    QCOMPARE(stack.depth(), 1);
    // Whoever waits for this screen is released as well and does not wait forever.
    QVERIFY(pushed.settled());
  }

  void waitingPushersLearnTheStackWentAway() {
    auto* stack = new ScreenStack;
    stack->pushScreen(new QLabel);
    std::optional<std::optional<int>> answer;
    auto flow = [&]() -> QCoro::Task<> { answer = co_await stack->push<int>(new QLabel); };
    auto task = flow();
    // The flow goes on after the stack is gone. It writes only to answer, which belongs to the
    // test.
    delete stack;
    settleEvents();
    QVERIFY(answer && !*answer);  // answered, with none
  }

  void stackOfFindsTheNearest() {
    ScreenStack outer;
    auto* inner = new ScreenStack;
    outer.pushScreen(inner);
    auto* label = new QLabel;
    inner->pushScreen(label);
    QCOMPARE(ScreenStack::of(label), inner);
    // The search starts above the widget it is given: asked about a stack, it finds the one around
    // it and never that stack itself.
    QCOMPARE(ScreenStack::of(inner), &outer);
    QCOMPARE(ScreenStack::of(&outer), nullptr);
  }

  void overlayCoversTheWindowAndHidesWhenEmpty() {
    QWidget window;
    window.resize(300, 200);
    window.show();
    OverlayHost* host = OverlayHost::of(&window);
    QCOMPARE(OverlayHost::of(&window), host);  // one per window
    QVERIFY(host->isHidden());
    QPointer<QLabel> view = new QLabel;
    host->insert(view);
    QVERIFY(host->isVisible());
    window.resize(500, 400);
    QCOMPARE(host->geometry(), window.rect());
    QCOMPARE(view->geometry(), window.rect());
    // The host hides at once, while the view is deleted only when events run, hence the
    // settleEvents() before the QPointer check.
    host->remove(view);
    QVERIFY(host->isHidden());
    settleEvents();
    QVERIFY(!view);
    // A view deleted by itself empties the host too.
    auto* other = new QLabel;
    host->insert(other);
    delete other;
    QVERIFY(host->isHidden());
  }

  void settlePlaysOnlyWhenAnimationsRun_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("plays");
    QTest::newRow("tests and reduced motion") << 0.0 << false;
    QTest::newRow("normal") << 1.0 << true;
  }
  void settlePlaysOnlyWhenAnimationsRun() {
    QFETCH(double, scale);
    QFETCH(bool, plays);
    setAnimationScale(scale);
    // A failing QCOMPARE returns from the function early. The guard puts the scale back even then,
    // so later tests do not start animating.
    const auto restore = qScopeGuard([] { setAnimationScale(0); });
    ScreenStack stack;
    stack.resize(400, 300);
    stack.show();
    stack.pushScreen(new QLabel("root"));
    auto* page = new QLabel("page");
    stack.pushScreen(page);
    // The transition is a child widget of the stack, which is how the test gets at it without an
    // accessor.
    auto* settle = stack.findChild<SettleTransition*>();
    QCOMPARE(settle->isVisible(), plays);
    QCOMPARE(settle->running(), plays);
    // The live screen is in its final place under the snapshot from the start.
    QVERIFY(page->isVisible());
    QCOMPARE(page->geometry(), stack.rect());
  }

  void settleMovesUpAndFadesIn() {
    // With 1000 as the second argument the screen starts 15 away from its place and comes to 0,
    // while its opacity goes from 0 to 1.
    QCOMPARE(SettleTransition::offsetAt(0, 1000), 15.0);
    QCOMPARE(SettleTransition::offsetAt(1, 1000), 0.0);
    QCOMPARE(SettleTransition::opacityAt(0), 0.0);
    QCOMPARE(SettleTransition::opacityAt(1), 1.0);
  }

  // In the settled column 1 means in place and 0 means away. Both curves use only part of the
  // time: forward arrives at t = 0.6, back is gone at t = 0.5.
  void settleCurves_data() {
    QTest::addColumn<bool>("back");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("settled");
    QTest::newRow("forward starts away") << false << 0.0 << 0.0;
    QTest::newRow("forward is in place after 60 %") << false << 0.6 << 1.0;
    QTest::newRow("forward ends in place") << false << 1.0 << 1.0;
    QTest::newRow("back starts in place") << true << 0.0 << 1.0;
    QTest::newRow("back is gone after 50 %") << true << 0.5 << 0.0;
    QTest::newRow("back ends gone") << true << 1.0 << 0.0;
  }
  void settleCurves() {
    QFETCH(bool, back);
    QFETCH(double, t);
    QFETCH(double, settled);
    QCOMPARE(back ? SettleTransition::backAt(t) : SettleTransition::forwardAt(t), settled);
  }
  void settleCurvesEaseOutForwardAndInBack() {
    // Forward moves fastest at its start, back at its end.
    QVERIFY(SettleTransition::forwardAt(0.3) > 0.5);
    // 0.25 is half of back's 0.5. Being still more than half in place there means the faster part
    // is yet to come.
    QVERIFY(SettleTransition::backAt(0.25) > 0.5);
  }

  // Going back, the leaving screen is what shows at first, over the screen below standing in
  // its place: nothing fades in from blank.
  void popFadesTheLeavingScreenOverTheOneBelow() {
    setAnimationScale(1);
    const auto restore = qScopeGuard([] { setAnimationScale(0); });
    ScreenStack stack;
    stack.resize(400, 300);
    stack.show();
    auto* root = new QLabel("root");
    // Both screens paint their whole background, so the image comparisons cover the full area and
    // not just the text.
    root->setAutoFillBackground(true);
    stack.pushScreen(root);
    auto* page = new QLabel("page");
    page->setAutoFillBackground(true);
    // Centred, so that the page's picture differs from the root's in where its text stands as
    // well.
    page->setAlignment(Qt::AlignCenter);
    stack.pushScreen(page);
    auto* settle = stack.findChild<SettleTransition*>();
    settle->hide();  // as after the push's settle
    const QImage leaving = stack.grab().toImage();

    stack.pop();
    QVERIFY(settle->running());
    QVERIFY(root->isVisible());
    QCOMPARE(root->geometry(), stack.rect());
    // Compared before any events run: the first picture after the pop must equal the last one
    // before it, pixel for pixel.
    QCOMPARE(stack.grab().toImage(), leaving);
    // Once it has ended, the screen below alone.
    QTRY_VERIFY_WITH_TIMEOUT(!settle->running(), 10000);
    QVERIFY(!settle->isVisible());
    QCOMPARE(stack.grab().toImage(), root->grab().toImage());
  }
};

QTEST_MAIN(ScreenStackTest)
#include "screen_stack_test.moc"
