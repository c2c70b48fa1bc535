#pragma once
// Whether the operating system asks for light or dark windows, and its changes.

#include <QObject>
#include <QtGlobal>
#include <memory>
#include <optional>

#include "ui/theme/theme.h"

class QDBusConnection;
class QDBusVariant;

namespace sorvia::ui {

// What the system says, as far as it says anything.
struct SystemSchemeInputs {
  bool offscreen = false;  // the offscreen platform, where nothing is shown
  // The desktop portal's org.freedesktop.appearance color-scheme: 0 no preference, 1 prefer
  // dark, 2 prefer light; nothing when there is no portal or it has not answered yet.
  std::optional<quint32> portalColorScheme;
  // Windows' AppsUseLightTheme; nothing elsewhere or when the value is missing.
  std::optional<bool> appsUseLightTheme;
  Brightness paletteBrightness = Brightness::light;  // the platform palette's lightness

  friend bool operator==(const SystemSchemeInputs&, const SystemSchemeInputs&) = default;
};

// Offscreen is light; an explicit system choice wins; otherwise the platform palette decides.
Brightness decideSystemBrightness(const SystemSchemeInputs& inputs);

// The colour portal's value out of a Read or ReadOne reply (Read wraps it in one more variant);
// nothing when it is not an unsigned number.
std::optional<quint32> portalColorSchemeFromReply(const QVariant& reply);

// The system's brightness as it is now. Lives on the UI thread.
class SystemColorScheme : public QObject {
  Q_OBJECT

 public:
  // Fixed inputs; nothing is asked or followed until follow... is called.
  explicit SystemColorScheme(SystemSchemeInputs inputs, QObject* parent = nullptr);
  ~SystemColorScheme() override;

  // The platform's inputs, followed for the object's life: the desktop portal on the session
  // bus on Linux, the registry on Windows. The palette is the one the application has now, so
  // call this before a theme replaces it.
  static std::unique_ptr<SystemColorScheme> forPlatform(QObject* parent = nullptr);

  Brightness brightness() const { return decideSystemBrightness(inputs_); }
  const SystemSchemeInputs& inputs() const { return inputs_; }
  // Emits changed() when the brightness changes.
  void setInputs(const SystemSchemeInputs& inputs);

  // Asks the portal on the connection (ReadOne, or Read on portals older than version 2) without
  // waiting for it, and follows its SettingChanged signal.
  void followPortal(const QDBusConnection& connection);

 signals:
  void changed();

 private slots:
  void onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void askPortal(const QDBusConnection& connection, const QString& method);
  void setPortalColorScheme(std::optional<quint32> value);
  void followWindowsSetting();

  SystemSchemeInputs inputs_;
  struct WindowsWatch;
  std::unique_ptr<WindowsWatch> windowsWatch_;
};

}  // namespace sorvia::ui
