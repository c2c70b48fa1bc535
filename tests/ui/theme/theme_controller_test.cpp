// The theme controller on a live application: what it applies, what it follows, and that a
// change repolishes the widgets in place.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtTest>
#include <memory>
#include <thread>

#include "core/project/preferences.h"
#include "ui/theme/style_sheet.h"
#include "ui/theme/system_scheme.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

using namespace sorvia;
using namespace sorvia::ui;

// Drives a ThemeController through its two sources, the stored preference and a simulated system
// scheme, and observes the result on the real application object. System changes reach the
// controller directly, while preference changes are queued and take effect only after
// deliverQueuedCalls. The palette and style sheet belong to the application and outlive each test,
// so every controller test builds its own controller and starts from what that applies. The macro
// lets Brightness travel through test columns and recorded signal arguments.
Q_DECLARE_METATYPE(sorvia::ui::Brightness)

namespace {

// Returned as QRgb so that it compares directly with the colours of a theme.
QRgb appWindowColour() { return QApplication::palette().color(QPalette::Window).rgba(); }

// Runs the calls the controller queued from listeners.
void deliverQueuedCalls() { QCoreApplication::sendPostedEvents(); }

// A system that is not offscreen, so its signals count.
SystemSchemeInputs desktop(std::optional<quint32> portal = std::nullopt) {
  // The palette is always light, so the portal value alone decides: desktop() and desktop(0) come
  // out light, desktop(1) comes out dark.
  SystemSchemeInputs inputs;
  inputs.portalColorScheme = portal;
  inputs.paletteBrightness = Brightness::light;
  return inputs;
}

// A scale of zero turns the cross-fade off, so a test sees the new theme with no overlay left in
// the window.
ThemeController::Options noAnimation() { return {.animationScale = [] { return 0.0; }}; }

}  // namespace

class ThemeControllerTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before every test function and every data row, so a mode stored by one row
  // can't leak into the next.
  void init() {
    folder_ = std::make_unique<QTemporaryDir>();
    preferences_ = std::make_unique<AppPreferences>(folder_->path().toStdString());
  }
  void cleanup() {
    // The preferences go first because they were opened on the folder's path, and destroying the
    // QTemporaryDir removes that folder from disk.
    preferences_.reset();
    folder_.reset();
  }

  void appliesTheChosenModeAtOnce_data() {
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<std::optional<quint32>>("portal");
    QTest::addColumn<Brightness>("expected");
    QTest::newRow("system, no portal answer") << ThemeMode::system << std::optional<quint32>() << Brightness::light;
    QTest::newRow("system prefers dark") << ThemeMode::system << std::optional<quint32>(1) << Brightness::dark;
    QTest::newRow("light over a dark system") << ThemeMode::light << std::optional<quint32>(1) << Brightness::light;
    QTest::newRow("dark over a light system") << ThemeMode::dark << std::optional<quint32>(2) << Brightness::dark;
  }
  void appliesTheChosenModeAtOnce() {
    QFETCH(ThemeMode, mode);
    QFETCH(std::optional<quint32>, portal);
    QFETCH(Brightness, expected);
    // Stored before the controller exists and with no queued calls delivered afterwards, so the
    // constructor itself must read and apply the mode.
    preferences_->setThemeMode(mode);
    SystemColorScheme system(desktop(portal));
    ThemeController controller(*qApp, *preferences_, system, noAnimation());
    QCOMPARE(controller.brightness(), expected);
    QCOMPARE(appWindowColour(), buildTheme(expected).surfaces.windowBackground);
    QCOMPARE(qApp->styleSheet(), themeStyleSheet(buildTheme(expected)));
    // The style under the sheet's proxy.
    qApp->setStyleSheet(QString());
    QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
  }

  void followsPreferencesAndTheSystem() {
    SystemColorScheme system(desktop());
    ThemeController controller(*qApp, *preferences_, system, noAnimation());
    // Attached after construction, so the theme applied by the constructor isn't counted.
    QSignalSpy changes(&controller, &ThemeController::themeChanged);
    QCOMPARE(controller.brightness(), Brightness::light);

    // Mode "system" follows the system's change.
    system.setInputs(desktop(1));
    // No deliverQueuedCalls here: a change of the system scheme is applied before setInputs
    // returns.
    QCOMPARE(controller.brightness(), Brightness::dark);
    QCOMPARE(appWindowColour(), buildTheme(Brightness::dark).surfaces.windowBackground);

    // A chosen mode holds against the system.
    preferences_->setThemeMode(ThemeMode::light);
    deliverQueuedCalls();
    QCOMPARE(controller.brightness(), Brightness::light);
    // The system already prefers dark, so it goes to light and back to dark; setting 1 alone would
    // change nothing and prove nothing.
    system.setInputs(desktop(0));
    system.setInputs(desktop(1));
    QCOMPARE(controller.brightness(), Brightness::light);

    preferences_->setThemeMode(ThemeMode::system);
    deliverQueuedCalls();
    QCOMPARE(controller.brightness(), Brightness::dark);
    // The three are dark from the system, light from the preference and dark again on return to
    // the system mode. The system's two moves under the fixed light mode add none.
    QCOMPARE(changes.size(), 3);
    QCOMPARE(changes.at(2).at(0).value<Brightness>(), Brightness::dark);
  }

  void preferencesMayNotifyFromAnotherThread() {
    SystemColorScheme system(desktop());
    {
      ThemeController controller(*qApp, *preferences_, system, noAnimation());
      // Joining at once makes the order certain: the preference is stored and its notification has
      // run before the checks below.
      std::thread([&] { preferences_->setThemeMode(ThemeMode::dark); }).join();
      // Nothing touches the application off its thread.
      QCOMPARE(controller.brightness(), Brightness::light);
      deliverQueuedCalls();
      QCOMPARE(controller.brightness(), Brightness::dark);
      // A change queued just before the controller goes away.
      std::thread([&] { preferences_->setThemeMode(ThemeMode::light); }).join();
    }
    // The controller is destroyed but the preferences live on. The call it had queued and the
    // notification from the next change must both find no receiver, and the palette stays the dark
    // one applied before.
    deliverQueuedCalls();
    std::thread([&] { preferences_->setThemeMode(ThemeMode::dark); }).join();
    deliverQueuedCalls();
    QCOMPARE(appWindowColour(), buildTheme(Brightness::dark).surfaces.windowBackground);
  }

  void changeRepolishesWithoutRebuilding() {
    SystemColorScheme system(desktop());
    ThemeController controller(*qApp, *preferences_, system, noAnimation());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("Open"), &window);
    // Qt matches property selectors when a widget is polished, so the variant is set before the
    // window is first shown.
    button->setProperty(kVariantProperty, QStringLiteral("filled"));
    layout->addWidget(field);
    layout->addWidget(button);
    window.show();
    // focusWidget() answers only for the active window, so activation comes before the focus
    // checks.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    field->setText(QStringLiteral("typed"));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(QApplication::focusWidget(), field);
    // The sheet reached the stock button: its minimum height comes from it.
    QVERIFY(button->minimumSizeHint().height() >= buildTheme(Brightness::light).metrics.buttonMinHeight);
    // A QPointer turns null when its object is destroyed, which a raw pointer comparison can't
    // tell apart from a new widget at the same address.
    const QPointer<QLineEdit> kept(field);
    const QObjectList childrenBefore = window.children();

    preferences_->setThemeMode(ThemeMode::dark);
    deliverQueuedCalls();

    QVERIFY(!kept.isNull());
    QCOMPARE(window.findChild<QLineEdit*>(), field);
    // Compares identity and order, so a child that was added, removed or recreated by the theme
    // change fails.
    QCOMPARE(window.children(), childrenBefore);
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->text(), QStringLiteral("typed"));
    QCOMPARE(window.palette().color(QPalette::Window).rgba(), buildTheme(Brightness::dark).surfaces.windowBackground);
    QCOMPARE(field->palette().color(QPalette::Text).rgba(), buildTheme(Brightness::dark).scheme.onSurface);
    // Compares addresses: the current status colours must be the shared dark row itself, not a
    // copy with equal values.
    QCOMPARE(&StatusColors::current(), &StatusColors::of(Brightness::dark));
    QVERIFY(button->minimumSizeHint().height() >= buildTheme(Brightness::dark).metrics.buttonMinHeight);
  }

  void changeCrossFadesASnapshot() {
    SystemColorScheme system(desktop());
    ThemeController controller(*qApp, *preferences_, system, {.animationScale = [] { return 1.0; }});
    QWidget window;
    auto* field = new QLineEdit(&window);
    window.resize(320, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The change is applied synchronously, so the overlay must already be in the window when this
    // call returns.
    system.setInputs(desktop(1));

    auto* fade = window.findChild<QWidget*>(QStringLiteral("theme-crossfade"));
    QVERIFY(fade != nullptr);
    QVERIFY(fade->isVisible());
    // The overlay is a child, so its geometry is in the window's coordinates and equals rect()
    // only when it covers the whole window.
    QCOMPARE(fade->geometry(), window.rect());
    // Clicks during the fade must reach the widgets beneath the snapshot.
    QVERIFY(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(QApplication::focusWidget(), field);
    // The new theme is already in place under the snapshot.
    QCOMPARE(controller.brightness(), Brightness::dark);

    auto* animation = fade->findChild<QVariantAnimation*>();
    QVERIFY(animation != nullptr);
    QCOMPARE(animation->duration(), 200);
    // Jumping to the end finishes the animation at once, so the test doesn't wait out the 200 ms.
    animation->setCurrentTime(animation->duration());
    // Deferred deletions normally wait for the event loop to regain control; naming the event type
    // carries them out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window.findChild<QWidget*>(QStringLiteral("theme-crossfade")) == nullptr);
    QCOMPARE(QApplication::focusWidget(), field);
  }

  void noSnapshotWithoutAnimation() {
    SystemColorScheme system(desktop());
    ThemeController controller(*qApp, *preferences_, system, noAnimation());
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    system.setInputs(desktop(1));
    QCOMPARE(controller.brightness(), Brightness::dark);
    QVERIFY(window.findChild<QWidget*>(QStringLiteral("theme-crossfade")) == nullptr);
  }

  // Holds only when the test runs on Qt's offscreen platform, which forPlatform has to detect by
  // itself.
  void offscreenPlatformIsLight() {
    const std::unique_ptr<SystemColorScheme> system = SystemColorScheme::forPlatform();
    QVERIFY(system->inputs().offscreen);
    QCOMPARE(system->brightness(), Brightness::light);
  }

 private:
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<AppPreferences> preferences_;
};

QTEST_MAIN(ThemeControllerTest)
#include "theme_controller_test.moc"
