/*
 * Works out whether the system prefers a light or a dark look and signals when the answer changes.
 * The Windows setting, the desktop portal's value and the application's palette are kept together
 * as inputs, which decideSystemBrightness ranks. Portal replies, portal signals and the Windows
 * watch each copy the inputs, replace one value and go through setInputs. forPlatform creates the
 * object and starts the source that fits the platform.
 */
#include "ui/theme/system_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

#ifdef Q_OS_WIN
#include "platform/system_theme.h"
#include "ui/theme/thread_relay.h"
#endif

namespace sorvia::ui {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

constexpr quint32 kPortalPrefersDark = 1;
constexpr quint32 kPortalPrefersLight = 2;

}  // namespace

Brightness decideSystemBrightness(const SystemSchemeInputs& inputs) {
  // Offscreen runs get a fixed answer that does not depend on the machine's settings.
  if (inputs.offscreen) return Brightness::light;
  if (inputs.appsUseLightTheme) return *inputs.appsUseLightTheme ? Brightness::light : Brightness::dark;
  // An unset value equals neither constant, so without an answer from the portal the palette
  // decides.
  if (inputs.portalColorScheme == kPortalPrefersDark) return Brightness::dark;
  if (inputs.portalColorScheme == kPortalPrefersLight) return Brightness::light;
  // "No preference" and values a later portal may add leave it to the desktop's palette.
  return inputs.paletteBrightness;
}

std::optional<quint32> portalColorSchemeFromReply(const QVariant& reply) {
  QVariant value = reply;
  // Read answers v(v(u)), ReadOne v(u); a bounded unwrap keeps a hostile reply from looping.
  for (int depth = 0; depth < 3 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth) {
    // Takes off one layer per pass: a ReadOne answer reaches its number after one pass, a Read
    // answer after two.
    value = qvariant_cast<QDBusVariant>(value).variant();
  }
  // The type must match exactly, because toUInt would turn an unsuitable value into 0 instead of
  // reporting it.
  if (value.userType() != QMetaType::UInt) return std::nullopt;
  return value.toUInt();
}

struct SystemColorScheme::WindowsWatch {
#ifdef Q_OS_WIN
  explicit WindowsWatch(QObject* owner) : relay(owner) {}
  // Must stay declared before watch: members are destroyed in reverse order, so the watch goes
  // while the relay still exists.
  ThreadRelay relay;
  std::unique_ptr<platform::LightThemeWatch> watch;
#endif
};

SystemColorScheme::SystemColorScheme(SystemSchemeInputs inputs, QObject* parent)
    : QObject(parent), inputs_(inputs) {}

// The watch stops (and its thread ends) before the relay it posts through.
SystemColorScheme::~SystemColorScheme() = default;

std::unique_ptr<SystemColorScheme> SystemColorScheme::forPlatform(QObject* parent) {
  SystemSchemeInputs inputs;
  inputs.offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
  // Reads the application's current palette, so a palette the application has set itself by now
  // would be taken for the system's.
  inputs.paletteBrightness = brightnessOf(QGuiApplication::palette());
  auto scheme = std::make_unique<SystemColorScheme>(inputs, parent);
  if (inputs.offscreen) return scheme;
#ifdef Q_OS_WIN
  scheme->followWindowsSetting();
#else
  scheme->followPortal(QDBusConnection::sessionBus());
#endif
  return scheme;
}

void SystemColorScheme::setInputs(const SystemSchemeInputs& inputs) {
  // Taken before the inputs are replaced, so a new value that leaves the brightness as it was
  // causes no signal.
  const Brightness before = brightness();
  inputs_ = inputs;
  if (brightness() != before) emit changed();
}

void SystemColorScheme::setPortalColorScheme(std::optional<quint32> value) {
  SystemSchemeInputs next = inputs_;
  next.portalColorScheme = value;
  setInputs(next);
}

void SystemColorScheme::followPortal(const QDBusConnection& connection) {
  // Without a session bus the inputs stay as they are.
  if (!connection.isConnected()) return;
  // connect is not const and needs a copy; copies of a QDBusConnection refer to the same
  // connection.
  QDBusConnection bus = connection;
  // Subscribes before asking for the current value, so a change made in between is not missed.
  bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
              SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
  askPortal(connection, QStringLiteral("ReadOne"));
}

void SystemColorScheme::askPortal(const QDBusConnection& connection, const QString& method) {
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, method);
  call << kAppearance << kColorScheme;
  // The call does not block; until the answer arrives, the inputs set so far decide.
  auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, connection, method](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *finished;
            if (reply.isError()) {
              // Portals before version 2 have Read alone.
              if (method == QLatin1String("ReadOne") && reply.error().type() == QDBusError::UnknownMethod) {
                // Happens at most once, since a failing Read does not meet the condition. Other
                // errors leave the inputs untouched.
                askPortal(connection, QStringLiteral("Read"));
              }
              return;
            }
            setPortalColorScheme(portalColorSchemeFromReply(QVariant::fromValue(reply.value())));
          });
}

void SystemColorScheme::onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
  // The portal sends this signal for other settings as well, so both names are checked.
  if (group != kAppearance || key != kColorScheme) return;
  setPortalColorScheme(portalColorSchemeFromReply(QVariant::fromValue(value)));
}

void SystemColorScheme::followWindowsSetting() {
#ifdef Q_OS_WIN
  SystemSchemeInputs next = inputs_;
  next.appsUseLightTheme = platform::appsUseLightTheme();
  setInputs(next);
  windowsWatch_ = std::make_unique<WindowsWatch>(this);
  // The callback copies inputs_ when it runs, not when the watch starts, so it keeps values that
  // were set in the meantime.
  windowsWatch_->watch = platform::LightThemeWatch::start(windowsWatch_->relay.wrap([this] {
    SystemSchemeInputs changedInputs = inputs_;
    changedInputs.appsUseLightTheme = platform::appsUseLightTheme();
    setInputs(changedInputs);
  }));
#endif
}

}  // namespace sorvia::ui
