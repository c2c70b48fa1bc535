// Blurred dialogs and popup menus, shown in a real (offscreen) window.

#include <QAbstractAnimation>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/testing.h"
#include "ui/kit/win_menu.h"
#include "tests/ui/window_pointer.h"

using namespace sorvia::kit;

namespace {
// A small form: two fields and an OK button that answers "ok".
QWidget* form(BlurredDialog& dialog) {
  // Returned without a parent; the dialog takes it in, which is why the tests find the form and
  // its fields as children of the dialog by these names.
  auto* content = new QWidget;
  content->setObjectName("form");
  content->setFixedSize(200, 120);
  auto* layout = new QVBoxLayout(content);
  auto* first = new QLineEdit;
  first->setObjectName("first");
  auto* second = new QLineEdit;
  second->setObjectName("second");
  auto* ok = new QPushButton("OK");
  ok->setObjectName("ok");
  layout->addWidget(first);
  layout->addWidget(second);
  layout->addWidget(ok);
  // The dialog is the context of the connection, so the connection ends with it and the captured
  // reference is not used afterwards.
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.accept(QString("ok")); });
  return content;
}

using Answer = std::optional<std::optional<QString>>;

// The 640 x 480 window the dialogs and menus open in, with a field holding the focus so that a
// test can see it leave and come back. The widget is declared first because it must exist when the
// field is made as its child; it also deletes the field.
struct Window {
  QWidget widget;
  QLineEdit* underneath;
  Window() : underneath(new QLineEdit(&widget)) {
    widget.resize(640, 480);
    underneath->setObjectName("underneath");
    underneath->setGeometry(10, 10, 200, 30);
    widget.show();
    QApplication::setActiveWindow(&widget);  // offscreen windows are not activated by themselves
    underneath->setFocus();
  }
  BlurredDialog* dialog() const { return widget.findChild<BlurredDialog*>(); }
  // Closes what is still open and lets the waiting flows finish, while the test's locals (which
  // they write to) still exist.
  void closeAll() {
    // findChildren() returns a list of its own, so dismissing a dialog does not disturb the loop.
    // With nothing open the loop is empty and deleting a null menu does nothing, so a second call
    // does no harm.
    for (auto* open : widget.findChildren<BlurredDialog*>()) open->dismiss();
    delete widget.findChild<QWidget*>("win-menu");
    settleEvents();
  }
  WinMenuItem item(const QString& label, int value) const { return winMenuItem(&widget, QIcon(), label, value); }
};

// Animation time that moves only when the test moves it, so that a stalled machine cannot end a
// fade inside a click.
class ManualAnimationTime : public QAnimationDriver {
 public:
  // Installing takes over the time of the animations in this thread, and the destructor hands it
  // back. Declare it before the window, so that it is destroyed after the animated widgets.
  ManualAnimationTime() { install(); }
  ~ManualAnimationTime() override { uninstall(); }
  void advance(int ms) {
    // The time is raised first, because the base class reads elapsed() to move the animations on.
    elapsed_ += ms;
    QAnimationDriver::advance();
  }
  qint64 elapsed() const override { return elapsed_; }

 protected:
  // The animation system counts from each start of its driver.
  void start() override {
    elapsed_ = 0;
    QAnimationDriver::start();
  }

 private:
  qint64 elapsed_ = 0;
};
}  // namespace

class DialogMenuTest : public QObject {
  Q_OBJECT
 private slots:
  // Without fades a dialog or menu is there as soon as its flow has started and gone once events
  // have settled; most tests here look right after one or the other.
  void initTestCase() { setAnimationScale(0); }

  void dialogAnswers_data() {
    QTest::addColumn<bool>("dismissible");
    QTest::addColumn<QString>("input");
    // Whether the dialog closes and what it answers are separate columns, since a dismissed dialog
    // closes without an answer.
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("answer");  // empty: none
    QTest::newRow("backdrop, dismissible") << true << "backdrop" << true << "";
    QTest::newRow("Esc, dismissible") << true << "esc" << true << "";
    QTest::newRow("backdrop, not dismissible") << false << "backdrop" << false << "";
    QTest::newRow("Esc, not dismissible") << false << "esc" << false << "";
    QTest::newRow("button, not dismissible") << false << "button" << true << "ok";
    QTest::newRow("click on the content") << true << "content" << false << "";
  }
  void dialogAnswers() {
    QFETCH(bool, dismissible);
    QFETCH(QString, input);
    QFETCH(bool, closes);
    QFETCH(QString, answer);
    Window window;
    // The outer optional is filled when the flow has finished, the inner one only if the dialog
    // gave an answer. So "still open" and "closed with none" can be told apart.
    Answer got;
    auto flow = [&]() -> QCoro::Task<> { got = co_await showBlurredDialog<QString>(form, &window.widget, dismissible); };
    auto task = flow();
    // Declared after the task and the answer, so it runs before they are destroyed, also when a
    // failed check returns early.
    const auto closeAtEnd = qScopeGuard([&] { window.closeAll(); });
    BlurredDialog* dialog = window.dialog();
    QVERIFY(dialog);
    auto* content = dialog->findChild<QWidget*>("form");
    // The 200 x 120 form stands centred in 640 x 480, from (220, 180), so (5, 5) lies on the
    // backdrop.
    if (input == "backdrop") QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    // Sent to the widget with the focus, as a real key press would be, so the key has to find its
    // way from the field to the dialog.
    if (input == "esc") QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    if (input == "button") QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
    // This corner belongs to the form but to none of its fields; the click must not pass through
    // and count as one on the backdrop.
    if (input == "content") QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(2, 2));
    settleEvents();
    QCOMPARE(window.dialog() == nullptr, closes);
    if (!closes) {
      QVERIFY(!got);
      return;
    }
    QVERIFY(got);
    // No answer turns into an empty string here, which is how the table writes it.
    QCOMPARE(got->value_or(QString()), answer);
    QCOMPARE(QApplication::focusWidget(), window.underneath);  // focus comes back
  }

  void dialogCoversTheWindowWithContentCentred() {
    Window window;
    auto flow = [&]() -> QCoro::Task<> { co_await showBlurredDialog<QString>(form, &window.widget); };
    auto task = flow();
    const auto closeAtEnd = qScopeGuard([&] { window.closeAll(); });
    BlurredDialog* dialog = window.dialog();
    QCOMPARE(dialog->mapTo(&window.widget, QPoint(0, 0)), QPoint(0, 0));
    QCOMPARE(dialog->size(), window.widget.size());
    // In the 640 x 480 window this is the rectangle at (220, 180), 200 x 120.
    QCOMPARE(dialog->content()->geometry(), QRect((dialog->width() - 200) / 2, (dialog->height() - 120) / 2, 200, 120));
    dialog->dismiss();
    settleEvents();
  }

  void focusStaysInsideTheDialog() {
    Window window;
    auto flow = [&]() -> QCoro::Task<> { co_await showBlurredDialog<QString>(form, &window.widget, false); };
    auto task = flow();
    const auto closeAtEnd = qScopeGuard([&] { window.closeAll(); });
    BlurredDialog* dialog = window.dialog();
    auto* first = dialog->findChild<QLineEdit*>("first");
    QCOMPARE(QApplication::focusWidget(), first);
    window.underneath->setFocus();  // as a click or a shortcut might
    QCOMPARE(QApplication::focusWidget(), first);
    QStringList visited;
    // Three widgets take the focus, so four steps go once round and on to the second field again,
    // which shows that Tab wraps inside the dialog.
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, QStringList({"second", "ok", "first", "second"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), first);
    dialog->dismiss();
    settleEvents();
  }

  void shortcutsUnderTheDialogWaitUntilItCloses() {
    Window window;
    int refreshed = 0;
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), &window.widget);
    connect(refresh, &QShortcut::activated, this, [&] { ++refreshed; });
    // First shows that the shortcut works at all; otherwise the unchanged count below would prove
    // nothing.
    QTest::keyClick(window.underneath, Qt::Key_F5);
    QCOMPARE(refreshed, 1);
    auto flow = [&]() -> QCoro::Task<> { co_await showBlurredDialog<QString>(form, &window.widget, false); };
    auto task = flow();
    const auto closeAtEnd = qScopeGuard([&] { window.closeAll(); });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QCOMPARE(refreshed, 1);
    // Those of a dialog opened over the first one do fire.
    QWidget* second = nullptr;
    // The second dialog opens while the first still waits, and its shortcut belongs to its own
    // content. So a shortcut is held back by where it sits, not by a dialog being open.
    int secondFired = 0;
    auto secondFlow = [&]() -> QCoro::Task<> {
      co_await showBlurredDialog<QString>(
          [&](BlurredDialog& dialog) {
            second = form(dialog);
            connect(new QShortcut(QKeySequence(Qt::Key_F6), second), &QShortcut::activated, this, [&] { ++secondFired; });
            return second;
          },
          &window.widget);
    };
    auto secondTask = secondFlow();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QCOMPARE(secondFired, 1);
    QVERIFY(second->isAncestorOf(QApplication::focusWidget()));  // the newer dialog keeps the focus
    // Closes both dialogs; the count going from 1 to 2 then shows that the window's shortcut works
    // again.
    window.closeAll();
    QTest::keyClick(window.underneath, Qt::Key_F5);
    QCOMPARE(refreshed, 2);
  }

  void menusKeepTheKeysOfWhatIsBeneath() {
    Window window;
    int refreshed = 0;
    // The shortcut belongs to the window under the menu, so it would fire if the menu let the key
    // through.
    connect(new QShortcut(QKeySequence(Qt::Key_F5), &window.widget), &QShortcut::activated, this, [&] { ++refreshed; });
    auto flow = [&]() -> QCoro::Task<> {
      std::vector<WinMenuItem> items{window.item("Open", 1)};
      co_await showWinMenu<int>(&window.widget, window.widget.mapToGlobal(QPoint(10, 10)), std::move(items));
    };
    auto task = flow();
    const auto closeAtEnd = qScopeGuard([&] { window.closeAll(); });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QCOMPARE(refreshed, 0);
    // Here the menu is deleted rather than answered, and the window's shortcut must come back all
    // the same.
    window.closeAll();
    QTest::keyClick(window.underneath, Qt::Key_F5);
    QCOMPARE(refreshed, 1);
  }

  void theCallerGoingAwayClosesTheDialogWithoutAnAnswer() {
    Window window;
    // A widget apart from the window, so that the caller can go while the window stays.
    auto* caller = new QWidget(&window.widget);
    Answer got;
    auto flow = [&]() -> QCoro::Task<> { got = co_await showBlurredDialog<QString>(form, caller); };
    auto task = flow();
    const auto closeAtEnd = qScopeGuard([&] { window.closeAll(); });
    // A QPointer turns null when the dialog is deleted; a plain pointer could not show that it is
    // gone.
    QPointer<BlurredDialog> dialog = window.dialog();
    delete caller;
    settleEvents();
    QVERIFY(!dialog);
    QVERIFY(got && !*got);  // answered, with none
  }

  void backdropIsBlurredUnderFortyPercentBlack() {
    Window window;
    window.widget.setStyleSheet("background: white;");
    // The field has to be hidden: it starts at (10, 10), close enough for the blur to carry its
    // colours to the pixel read below.
    window.underneath->hide();
    auto flow = [&]() -> QCoro::Task<> { co_await showBlurredDialog<QString>(form, &window.widget); };
    auto task = flow();
    const auto closeAtEnd = qScopeGuard([&] { window.closeAll(); });
    const QImage shot = window.dialog()->grab().toImage();
    // Blurring plain white leaves it white, and 40 percent black over it keeps 60 percent: 255 *
    // 0.6 = 153.
    QCOMPARE(QColor(shot.pixel(3, 3)), QColor(153, 153, 153));
    window.dialog()->dismiss();
    settleEvents();
  }

  // A flow that answers one dialog with the next (a result, then a question about it): the
  // first has faded out before the second appears, so the second's backdrop is the window
  // once dimmed, with what the flow showed in between.
  void aDialogThatFollowsAnotherWaitsUntilItIsGone() {
    // Declared ahead of the window, so that the fades run on the test's time for as long as there
    // are widgets to fade.
    ManualAnimationTime time;
    setAnimationScale(0.5);  // fades of 100 ms of the test's time
    // Puts back the zero from initTestCase() also when a check fails, since the scale is shared
    // with the tests that follow.
    const auto noFades = qScopeGuard([] { setAnimationScale(0); });
    Window window;
    window.widget.setStyleSheet("background: white;");
    window.underneath->hide();
    auto* shownBetween = new QWidget(&window.widget);
    shownBetween->setStyleSheet("background: black;");
    shownBetween->setGeometry(400, 300, 200, 150);
    shownBetween->hide();
    QPointer<BlurredDialog> first, second;
    Answer firstAnswer;
    auto flow = [&]() -> QCoro::Task<> {
      firstAnswer = co_await showBlurredDialog<QString>(
          [&](BlurredDialog& dialog) {
            // The builder runs inside showBlurredDialog(), which is how the test gets hold of each
            // dialog while two exist.
            first = &dialog;
            return form(dialog);
          },
          &window.widget, false);
      // Runs as soon as the first dialog is answered, while that dialog is still fading out, so
      // the second's backdrop has to be taken later than this.
      shownBetween->show();
      co_await showBlurredDialog<QString>(
          [&](BlurredDialog& dialog) {
            second = &dialog;
            return form(dialog);
          },
          &window.widget, false);
    };
    auto task = flow();
    const auto closeAtEnd = qScopeGuard([&] { window.closeAll(); });
    // Time moves on a little at each look, as a frame would; what is waited for comes of it.
    const auto fadeUntil = [&](const std::function<bool()>& done) {
      // Gives back a check that QTRY_VERIFY calls again and again. It looks before moving the
      // time, so nothing moves once the condition holds; otherwise each call adds 20 ms, and a
      // fade of 100 ms takes about five calls.
      return [&time, done] {
        if (done()) return true;
        time.advance(20);
        return done();
      };
    };
    constexpr int kWait = 60'000;  // ms: a bound for a slow shared machine, not a time limit
    // The dialog has its graphics effect only while it fades, so its absence marks the end of the
    // fade-in. The null check comes first because the pointer may not be set yet.
    QTRY_VERIFY_WITH_TIMEOUT(fadeUntil([&] { return first && first->isVisible() && !first->graphicsEffect(); })(), kWait);
    QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
    ::sorvia::ui::test::click(first->findChild<QPushButton*>("ok"));
    // The answer reaches the flow at the click and does not wait for the fade-out.
    QVERIFY(firstAnswer && *firstAnswer == QString("ok"));
    // The second dialog is already built at this point but holds back from showing.
    QVERIFY(second);
    QVERIFY(first);  // still fading out
    QVERIFY(!second->isVisible());
    // The time moves only in this check, so the first dialog cannot have faded out before the
    // checks above it.
    QTRY_VERIFY_WITH_TIMEOUT(fadeUntil([&] { return !first; })(), kWait);
    QVERIFY(second->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(fadeUntil([&] { return !second->graphicsEffect(); })(), kWait);  // faded in
    QCOMPARE(window.widget.findChildren<BlurredDialog*>().size(), 1);
    QCOMPARE(QApplication::focusWidget(), second->findChild<QLineEdit*>("first"));
    const QImage shot = window.widget.grab().toImage();
    // Had the first dialog still been in the backdrop, white would have been dimmed twice, to 255
    // * 0.6 * 0.6, about 92.
    QCOMPARE(QColor(shot.pixel(3, 3)), QColor(153, 153, 153));  // dimmed once
    // The centre of the panel, 75 pixels or more from its edges, so the blur brings in no white.
    // It also lies outside the second form, which ends at x 420 and y 300.
    QVERIFY(qRed(shot.pixel(500, 375)) < 20);                    // the panel shown in between
  }

  void gaussianBlurSpreadsAndKeepsEnergy() {
    QImage dot(21, 21, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::black);
    // A single white pixel in the middle of black, so the blurred picture shows the blur's own
    // shape.
    dot.setPixel(10, 10, qRgb(255, 255, 255));
    const QImage blurred = gaussianBlur(dot, 2.5);
    double total = 0;
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 21; ++x) total += qRed(blurred.pixel(x, y));
    // Each of the 441 pixels may be off by up to half a step from rounding, which allows 220.5 in
    // all.
    QVERIFY(qAbs(total - 255) < 21 * 21 * 0.5);  // rounding only
    QVERIFY(qRed(blurred.pixel(10, 10)) < 255);
    // Left equals right, and the next line finds above equal to left, so the blur spreads evenly
    // both ways.
    QCOMPARE(qRed(blurred.pixel(9, 10)), qRed(blurred.pixel(11, 10)));
    QCOMPARE(qRed(blurred.pixel(10, 9)), qRed(blurred.pixel(9, 10)));
    QVERIFY(qRed(blurred.pixel(13, 10)) > 0);
    QImage flat(8, 8, QImage::Format_ARGB32_Premultiplied);
    flat.fill(QColor(40, 80, 120));
    // An even colour must come out unchanged up to the border, so the blur may not darken the
    // edges by mixing in what lies outside.
    QCOMPARE(gaussianBlur(flat, 2.5), flat);
    // The backdrop, blurred at half size, keeps the snapshot's size and ratio.
    QImage snapshot(64, 48, QImage::Format_ARGB32_Premultiplied);
    snapshot.fill(QColor(40, 80, 120));
    // With a ratio of 2 a result that lost it would be drawn at twice the size, so size and ratio
    // are both checked.
    snapshot.setDevicePixelRatio(2);
    const QImage backdrop = blurBackdrop(snapshot, 2.5);
    QCOMPARE(backdrop.size(), snapshot.size());
    QCOMPARE(backdrop.devicePixelRatio(), 2.0);
    QCOMPARE(backdrop.pixelColor(31, 23), QColor(40, 80, 120));
  }

  void menuPlacement_data() {
    QTest::addColumn<QPoint>("anchor");
    QTest::addColumn<QRect>("expected");
    // A 230 x 100 menu in a 640 x 480 window.
    QTest::newRow("room below right") << QPoint(100, 100) << QRect(100, 100, 230, 100);
    // 600 + 230 passes the window's width of 640, so the menu ends at the anchor instead. QRect
    // counts its last pixel in, so the left edge is 600 - 230 + 1 = 371; upwards it works the same
    // way, 470 - 100 + 1 = 371.
    QTest::newRow("right edge flips left") << QPoint(600, 100) << QRect(371, 100, 230, 100);
    QTest::newRow("bottom edge flips up") << QPoint(100, 470) << QRect(100, 371, 230, 100);
    QTest::newRow("bottom-right corner") << QPoint(639, 479) << QRect(410, 380, 230, 100);
    QTest::newRow("neither side fits") << QPoint(200, 60) << QRect(200, 60, 230, 100);
  }
  void menuPlacement() {
    QFETCH(QPoint, anchor);
    QFETCH(QRect, expected);
    QCOMPARE(placeMenu(QSize(230, 100), anchor, QRect(0, 0, 640, 480)), expected);
  }

  void menuTooBigForTheWindowStaysInside() {
    // Higher than the window, and 230 wide at x 100 it fits neither to the right (330 of 300) nor
    // to the left (below zero). It goes to the top left corner, and staying inside means that it
    // also gives up height.
    const QRect place = placeMenu(QSize(230, 300), QPoint(100, 150), QRect(0, 0, 300, 200));
    QVERIFY(QRect(0, 0, 300, 200).contains(place));
    QCOMPARE(place.topLeft(), QPoint(0, 0));
  }

  void keyboardSkipsDisabledRows_data() {
    QTest::addColumn<QList<bool>>("enabled");
    // A start of -1 means that no row is current yet: stepping down then begins at the first row,
    // stepping up at the last. As a result, -1 means that there is no row to go to.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("expected");
    QTest::newRow("first from none") << QList<bool>{false, true, true} << -1 << 1 << 1;
    QTest::newRow("last from none") << QList<bool>{true, true, false} << -1 << -1 << 1;
    QTest::newRow("over a disabled row") << QList<bool>{true, false, true} << 0 << 1 << 2;
    QTest::newRow("wraps down") << QList<bool>{true, false, true} << 2 << 1 << 0;
    QTest::newRow("wraps up") << QList<bool>{true, false, true} << 0 << -1 << 2;
    // With no other enabled row the search goes once round and comes back to where it started.
    QTest::newRow("only one") << QList<bool>{false, true, false} << 1 << 1 << 1;
    QTest::newRow("none enabled") << QList<bool>{false, false} << -1 << 1 << -1;
    QTest::newRow("empty") << QList<bool>{} << -1 << 1 << -1;
  }
  void keyboardSkipsDisabledRows() {
    QFETCH(QList<bool>, enabled);
    QFETCH(int, from);
    QFETCH(int, step);
    QFETCH(int, expected);
    QCOMPARE(nextEnabledRow(std::vector<bool>(enabled.begin(), enabled.end()), from, step), expected);
  }

  void rowColours() {
    // The colours the checks depend on differ from each other, so a mix-up of two fields would
    // show.
    MenuColors colors{Qt::white, Qt::black, Qt::gray, Qt::red, Qt::lightGray, Qt::blue, Qt::darkGray};
    QCOMPARE(menuItemForeground(colors, false, true), QColor(Qt::black));
    QCOMPARE(menuItemForeground(colors, true, true), QColor(Qt::red));
    // Being disabled wins over danger: the row takes the disabled colour, not the red one.
    QCOMPARE(menuItemForeground(colors, true, false), QColor(Qt::lightGray));
    QCOMPARE(menuItemForeground(colors, false, false), QColor(Qt::lightGray));
  }

  void menuChoosesByKeyboard() {
    Window window;
    std::optional<std::optional<int>> got;
    auto flow = [&]() -> QCoro::Task<> {
      std::vector<WinMenuItem> items{window.item("Open", 1), window.item("Rename", 2).enabled(false),
                                       window.item("Delete", 3).danger().key("more-delete")};
      // The items are moved in, so the vector is not to be used after this line.
      got = co_await showWinMenu<int>(&window.widget, window.widget.mapToGlobal(QPoint(50, 50)), std::move(items));
    };
    auto task = flow();
    const auto closeAtEnd = qScopeGuard([&] { window.closeAll(); });
    // The open menu has taken the focus from the field, which is what lets the keys below reach
    // it.
    QWidget* popup = QApplication::focusWidget();
    QCOMPARE(popup->objectName(), QString("win-menu"));
    // No row is current when the menu opens, so the first Down goes to the first row and not past
    // it.
    QTest::keyClick(popup, Qt::Key_Down);  // Open
    QTest::keyClick(popup, Qt::Key_Down);  // over Rename to Delete
    QTest::keyClick(popup, Qt::Key_Return);
    settleEvents();
    QVERIFY(got);
    QCOMPARE(*got, std::optional<int>(3));
    QCOMPARE(QApplication::focusWidget(), window.underneath);
    QVERIFY(window.widget.findChild<QWidget*>("win-menu") == nullptr);
  }

  void keyboardPassesOverDividers_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("answer");  // 0: none chosen
    // The rows are Open (1), a divider and Delete (3), so two steps down end on 3.
    QTest::newRow("down over it") << QList<int>{Qt::Key_Down, Qt::Key_Down} << 3;
    QTest::newRow("up over it") << QList<int>{Qt::Key_End, Qt::Key_Up} << 1;
    // End goes to Delete, Down wraps round to Open, and the next Down crosses the divider to
    // Delete again, hence 3.
    QTest::newRow("wrapping past the end") << QList<int>{Qt::Key_End, Qt::Key_Down, Qt::Key_Down} << 3;
    QTest::newRow("home is the first row") << QList<int>{Qt::Key_Home} << 1;
    QTest::newRow("a menu of dividers has no current row") << QList<int>{} << 0;
  }
  void keyboardPassesOverDividers() {
    QFETCH(QList<int>, keys);
    QFETCH(int, answer);
    Window window;
    std::optional<std::optional<int>> got;
    auto flow = [&]() -> QCoro::Task<> {
      std::vector<WinMenuItem> items{winMenuDivider(&window.widget)};
      // An answer of 0 also chooses the menu: just the divider stays, and otherwise it is replaced
      // by the three rows.
      if (answer != 0) items = {window.item("Open", 1), winMenuDivider(&window.widget), window.item("Delete", 3)};
      got = co_await showWinMenu<int>(&window.widget, window.widget.mapToGlobal(QPoint(50, 50)), std::move(items));
    };
    auto task = flow();
    const auto closeAtEnd = qScopeGuard([&] { window.closeAll(); });
    QWidget* popup = QApplication::focusWidget();
    QCOMPARE(popup->objectName(), QString("win-menu"));
    for (int key : keys) QTest::keyClick(popup, Qt::Key(key));
    if (answer == 0) {
      // Neither key may close the menu here; the guard at the end of the test removes it.
      QTest::keyClick(popup, Qt::Key_Down);
      QTest::keyClick(popup, Qt::Key_Return);
      settleEvents();
      QVERIFY(!got);  // still open: there was nothing to choose
      return;
    }
    QTest::keyClick(popup, Qt::Key_Return);
    settleEvents();
    QVERIFY(got);
    QCOMPARE(*got, std::optional<int>(answer));
  }

  void menuByPointer_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("answer");  // 0: none
    QTest::newRow("enabled row") << "row-open" << true << 1;
    QTest::newRow("disabled row") << "row-rename" << false << 0;
    QTest::newRow("divider") << "row-divider" << false << 0;
    QTest::newRow("outside") << "" << true << 0;
  }
  void menuByPointer() {
    QFETCH(QString, target);
    QFETCH(bool, closes);
    QFETCH(int, answer);
    Window window;
    std::optional<std::optional<int>> got;
    auto flow = [&]() -> QCoro::Task<> {
      std::vector<WinMenuItem> items{window.item("Open", 1).key("row-open"), winMenuDivider(&window.widget).key("row-divider"),
                                     window.item("Rename", 2).enabled(false).key("row-rename")};
      got = co_await showWinMenu<int>(&window.widget, window.widget.mapToGlobal(QPoint(50, 50)), std::move(items));
    };
    auto task = flow();
    const auto closeAtEnd = qScopeGuard([&] { window.closeAll(); });
    auto* popup = window.widget.findChild<QWidget*>("win-menu");
    if (target.isEmpty()) {
      // The menu widget reaches beyond its visible panel. The panel opens at (50, 50) and is at
      // most 340 wide, so it ends before x 600 and this click lands outside it.
      QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(600, 400));
    } else {
      auto* row = popup->findChild<QWidget*>(target);
      // The click goes to the menu widget at the row's place and not to the row itself, so the
      // row's centre has to be mapped first.
      QTest::mouseClick(popup, Qt::LeftButton, {}, row->mapTo(popup, row->rect().center()));
    }
    settleEvents();
    QCOMPARE(window.widget.findChild<QWidget*>("win-menu") == nullptr, closes);
    if (!closes) {
      QVERIFY(!got);
      // The click left the menu open, so the popup pointer is still good; Escape then ends the
      // flow without a choice.
      QTest::keyClick(popup, Qt::Key_Escape);
      settleEvents();
      QVERIFY(got && !*got);  // answered, with none
      return;
    }
    QVERIFY(got);
    // A click outside finishes the flow with no choice, which the table writes as 0.
    QCOMPARE(got->value_or(0), answer);
  }

  void menuInTheCornerStaysInsideTheWindow() {
    Window window;
    auto flow = [&]() -> QCoro::Task<> {
      std::vector<WinMenuItem> items{window.item("Open", 1), window.item("Close", 2)};
      // Five pixels from the window's corner, where the menu has room neither to the right nor
      // below. The position is given in screen coordinates, hence the mapping.
      co_await showWinMenu<int>(&window.widget, window.widget.mapToGlobal(QPoint(635, 475)), std::move(items));
    };
    auto task = flow();
    const auto closeAtEnd = qScopeGuard([&] { window.closeAll(); });
    // The panel is measured, not the menu widget around it, as the panel is the part that is seen.
    auto* panel = window.widget.findChild<QWidget*>("win-menu-panel");
    const QRect inWindow(panel->mapTo(&window.widget, QPoint(0, 0)), panel->size());
    QVERIFY2(window.widget.rect().contains(inWindow), qPrintable(QString("%1,%2 %3x%4").arg(inWindow.x()).arg(inWindow.y()).arg(inWindow.width()).arg(inWindow.height())));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settleEvents();
  }

  void menuWidthStaysBetweenItsBounds_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("width");
    // One short label stays at the lower bound of 230, and 200 wide letters are held at the upper
    // one of 340.
    QTest::newRow("short") << "Open" << 230;
    QTest::newRow("long") << QString(200, 'W') << 340;
  }
  void menuWidthStaysBetweenItsBounds() {
    QFETCH(QString, label);
    QFETCH(int, width);
    Window window;
    auto flow = [&]() -> QCoro::Task<> { std::vector<WinMenuItem> items{window.item(label, 1)};
      co_await showWinMenu<int>(&window.widget, window.widget.mapToGlobal(QPoint(10, 10)), std::move(items)); };
    auto task = flow();
    const auto closeAtEnd = qScopeGuard([&] { window.closeAll(); });
    QCOMPARE(window.widget.findChild<QWidget*>("win-menu-panel")->width(), width);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settleEvents();
  }

  void menuCallerGoingAwayClosesIt() {
    Window window;
    auto* caller = new QWidget(&window.widget);
    std::optional<std::optional<int>> got;
    auto flow = [&]() -> QCoro::Task<> { std::vector<WinMenuItem> items{window.item("Open", 1)};
      // The menu is opened for the caller and not for the window, so deleting the caller is what
      // has to close it.
      got = co_await showWinMenu<int>(caller, caller->mapToGlobal(QPoint(0, 0)), std::move(items)); };
    auto task = flow();
    const auto closeAtEnd = qScopeGuard([&] { window.closeAll(); });
    delete caller;
    settleEvents();
    QVERIFY(window.widget.findChild<QWidget*>("win-menu") == nullptr);
    QVERIFY(got && !*got);  // answered, with none
  }

  void rowPartsRunLeftToRight_data() {
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("shortcut");
    QTest::newRow("plain") << false << 0;
    QTest::newRow("checked") << true << 0;
    QTest::newRow("shortcut") << false << 40;
    QTest::newRow("checked and shortcut") << true << 40;
  }
  void rowPartsRunLeftToRight() {
    QFETCH(bool, checked);
    QFETCH(int, shortcut);
    const WinMenuRowParts p = menuRowParts(QSize(300, 38), checked, shortcut);
    // The icon is 18 square, 14 from the left and centred in the height: (38 - 18) / 2 = 10.
    QCOMPARE(p.icon, QRect(14, 10, 18, 18));
    QCOMPARE(p.label.left(), 14 + 18 + 12);
    QCOMPARE(p.check.isNull(), !checked);
    QCOMPARE(p.shortcut.isNull(), shortcut == 0);
    // QRect::right() is the last pixel inside, so one more gives the edge from which the next gap
    // is counted.
    int end = p.label.right() + 1;
    if (checked) {
      QCOMPARE(p.check.left(), end + 12);  // the check mark comes before the shortcut
      end = p.check.right() + 1;
    }
    if (shortcut) {
      QCOMPARE(p.shortcut.left(), end + 24);
      end = p.shortcut.right() + 1;
    }
    // Whatever parts a row has, the last one ends 14 before the right edge, and the label gives up
    // the room. In a plain row the label runs from 44 to 286, 242 wide.
    QCOMPARE(end, 300 - 14);
  }

  void dangerAndDisabledRows() {
    QWidget context;
    WinMenuItem row = winMenuItem(&context, QIcon(), "Delete", 1).danger();
    QCOMPARE(row.foreground(), menuColors(&context).error);
    // Changes the row in place; it is still marked as danger, yet the disabled colour takes over.
    row.enabled(false);
    QCOMPARE(row.foreground(), menuColors(&context).disabled);
  }

  void shapeFollowsTheBrightness() {
    QWidget light;
    QPalette dark;
    // Only the window colour is changed, so the shape has to judge the brightness by that one. The
    // other widget keeps the default palette, which the test expects to be light.
    dark.setColor(QPalette::Window, QColor(20, 20, 24));
    QWidget darkWidget;
    darkWidget.setPalette(dark);
    QCOMPARE(winMenuShape(&light).radius, 8.0);
    QCOMPARE(winMenuShape(&light).edge, QColor(0xFFE4E2F0));
    QCOMPARE(winMenuShape(&darkWidget).edge, QColor(0xFF2B2938));
  }
};

QTEST_MAIN(DialogMenuTest)
#include "dialog_menu_test.moc"
