#pragma once
// Applies the photographer's theme choice to the application and keeps it applied: it follows
// AppPreferences and the system's colour scheme, and a change cross-fades a snapshot of every
// window over 200 ms while the widgets are repolished in place (none is rebuilt).

#include <QObject>
#include <QPointer>
#include <memory>

#include "core/project/preferences.h"
#include "ui/theme/theme.h"

class QApplication;

namespace sorvia::ui {

class SystemColorScheme;
class ThreadRelay;

// The brightness a theme mode shows when the system shows systemBrightness.
Brightness resolveBrightness(ThemeMode mode, Brightness systemBrightness);

// Gives every widget of app the theme of brightness at once: the Fusion style, the palette and
// the style sheet. For what is shown before the photographer's choice is known.
void applyTheme(QApplication& app, Brightness brightness);

class ThemeController : public QObject {
  Q_OBJECT

 public:
  // Sets the Fusion style and applies the theme at once. The preferences and the system scheme
  // must outlive the controller; the preferences may notify from any thread. The cross-fade
  // follows the kit's animation scale: at 0 a change switches at once, without a snapshot.
  ThemeController(QApplication& app, AppPreferences& preferences, SystemColorScheme& system,
                  QObject* parent = nullptr);
  ~ThemeController() override;

  Brightness brightness() const { return brightness_; }
  const Theme& theme() const { return buildTheme(brightness_); }

 signals:
  // After the new palette and style sheet are in place.
  void themeChanged(sorvia::ui::Brightness brightness);

 private:
  void update();
  void apply();
  void crossFadeTopLevels();

  QApplication& app_;
  AppPreferences& preferences_;
  QPointer<SystemColorScheme> system_;
  Brightness brightness_;
  std::unique_ptr<ThreadRelay> relay_;
  AppPreferences::ListenerId listener_ = 0;
};

}  // namespace sorvia::ui
