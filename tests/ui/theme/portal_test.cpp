// The system scheme against a desktop portal of the test's own on a private session bus
// (run under dbus-run-session).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QtTest>

#include "ui/theme/system_scheme.h"

using namespace sorvia::ui;

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Version 2 of the settings portal: ReadOne answers v(u).
class PortalV2 : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  quint32 value = 1;
  int reads = 0;

 public slots:
  QDBusVariant ReadOne(const QString& group, const QString& key) {
    ++reads;
    if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
      return QDBusVariant(QVariant::fromValue(QStringLiteral("unexpected")));
    }
    return QDBusVariant(QVariant::fromValue(value));
  }
};

// An older portal: Read alone, answering v(v(u)).
class PortalV1 : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  quint32 value = 1;

 public slots:
  QDBusVariant Read(const QString& group, const QString& key) {
    if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
      return QDBusVariant(QVariant::fromValue(QStringLiteral("unexpected")));
    }
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(value))));
  }
};

// A portal object serving the portal's name on a connection of its own, so every call really
// crosses the bus; gone from the bus with the value.
class ServedPortal {
 public:
  ServedPortal(const QString& connectionName, QObject* portal)
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
    registered_ = bus_.registerObject(kPath, portal, QDBusConnection::ExportAllSlots) && bus_.registerService(kService);
  }
  ~ServedPortal() {
    bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(bus_.name());
  }
  bool registered() const { return registered_; }
  QDBusConnection& bus() { return bus_; }

 private:
  QDBusConnection bus_;
  bool registered_ = false;
};

void sendSettingChanged(QDBusConnection& bus, const QString& group, const QString& key, const QVariant& value) {
  QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
  signal << group << key << QVariant::fromValue(QDBusVariant(value));
  QVERIFY(bus.send(signal));
}

// Waits on the event loop, as the application would, until the scheme has changed count times.
void waitForChanges(QSignalSpy& spy, int count) {
  while (spy.size() < count) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

SystemSchemeInputs lightDesktop() {
  SystemSchemeInputs inputs;
  inputs.paletteBrightness = Brightness::light;
  return inputs;
}

}  // namespace

class PortalTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

  void readsAndFollowsTheColorScheme() {
    PortalV2 portal;
    ServedPortal served(QStringLiteral("portal-v2"), &portal);
    QVERIFY(served.registered());

    SystemColorScheme scheme(lightDesktop());
    QSignalSpy changed(&scheme, &SystemColorScheme::changed);
    scheme.followPortal(QDBusConnection::sessionBus());
    // Nothing waits for the portal: the palette answers until it replies.
    QCOMPARE(scheme.brightness(), Brightness::light);
    waitForChanges(changed, 1);
    QCOMPARE(scheme.inputs().portalColorScheme, std::optional<quint32>(1));
    QCOMPARE(scheme.brightness(), Brightness::dark);
    QCOMPARE(portal.reads, 1);

    // Other settings pass by; the colour scheme's change is followed.
    sendSettingChanged(served.bus(), QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"),
                       QVariant::fromValue(2u));
    sendSettingChanged(served.bus(), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"),
                       QVariant::fromValue(2u));
    sendSettingChanged(served.bus(), QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                       QVariant::fromValue(2u));
    waitForChanges(changed, 2);
    QCOMPARE(scheme.inputs().portalColorScheme, std::optional<quint32>(2));
    QCOMPARE(scheme.brightness(), Brightness::light);

    // "No preference" hands the choice back to the palette.
    SystemSchemeInputs dark = scheme.inputs();
    dark.paletteBrightness = Brightness::dark;
    scheme.setInputs(dark);
    QCOMPARE(changed.size(), 2);
    sendSettingChanged(served.bus(), QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                       QVariant::fromValue(0u));
    waitForChanges(changed, 3);
    QCOMPARE(scheme.brightness(), Brightness::dark);
  }

  void olderPortalsAreReadWithRead() {
    PortalV1 portal;
    ServedPortal served(QStringLiteral("portal-v1"), &portal);
    QVERIFY(served.registered());

    SystemColorScheme scheme(lightDesktop());
    QSignalSpy changed(&scheme, &SystemColorScheme::changed);
    scheme.followPortal(QDBusConnection::sessionBus());
    waitForChanges(changed, 1);
    QCOMPARE(scheme.inputs().portalColorScheme, std::optional<quint32>(1));
    QCOMPARE(scheme.brightness(), Brightness::dark);
  }

  void aSchemeGoneBeforeItsAnswersIsSafe() {
    PortalV2 portal;
    ServedPortal served(QStringLiteral("portal-late"), &portal);
    QVERIFY(served.registered());
    {
      SystemColorScheme scheme(lightDesktop());
      scheme.followPortal(QDBusConnection::sessionBus());
      }
    sendSettingChanged(served.bus(), QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                       QVariant::fromValue(2u));
    // The portal answers in order: by the later scheme's reply, the reply and the signal meant
    // for the first one have arrived and were dropped.
    SystemColorScheme later(lightDesktop());
    QSignalSpy changed(&later, &SystemColorScheme::changed);
    later.followPortal(QDBusConnection::sessionBus());
    waitForChanges(changed, 1);
    QCOMPARE(later.brightness(), Brightness::dark);
  }
};

QTEST_GUILESS_MAIN(PortalTest)
#include "portal_test.moc"
