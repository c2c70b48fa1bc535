/*
 * Chooses between the light and dark theme and puts the result on the whole application. The
 * constructor applies the first theme without a fade, then listens to the system scheme directly
 * and to the preferences through the relay, which moves their calls to this object's thread. Both
 * routes end in update(), which does nothing unless the resolved brightness differs. On a change
 * it stores the brightness, lays snapshots over the open windows, applies palette and sheet, and
 * emits themeChanged(), in that order.
 */
#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QVariantAnimation>
#include <QWidget>
#include <chrono>
#include <utility>

#include "ui/kit/animation.h"
#include "ui/theme/style_sheet.h"
#include "ui/theme/system_scheme.h"
#include "ui/theme/thread_relay.h"

namespace sorvia::ui {

namespace {

constexpr std::chrono::milliseconds kCrossFade{200};

// The window as it looked before the change, fading out over the repolished widgets. It takes
// neither focus nor input, so the window works as usual underneath.
class CrossFade final : public QWidget {
 public:
  CrossFade(QWidget* window, QPixmap snapshot, int durationMs)
      : QWidget(window), snapshot_(std::move(snapshot)), animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("theme-crossfade"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    animation_->setStartValue(1.0);
    animation_->setEndValue(0.0);
    animation_->setDuration(durationMs);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      opacity_ = value.toReal();
      update();
    });
    // Deleted later rather than at once, because the animation sending this signal is a child of
    // this widget and would be destroyed during its own emission.
    connect(animation_, &QVariantAnimation::finished, this, &QObject::deleteLater);
    // A child added to a window already on screen stays hidden until shown, and raise() puts it
    // above its siblings.
    show();
    raise();
    animation_->start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setOpacity(opacity_);
    painter.drawPixmap(rect(), snapshot_);
  }

 private:
  QPixmap snapshot_;
  QVariantAnimation* animation_;
  qreal opacity_ = 1.0;
};

bool takesCrossFade(const QWidget* widget) {
  if (!widget->isVisible() || widget->objectName() == QLatin1String("theme-crossfade")) return false;
  const Qt::WindowType type = widget->windowType();
  return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}

// The palette goes first, so that code asking currentTheme() during the repolish already reads the
// new one.
void paletteAndSheet(QApplication& app, const Theme& theme) {
  QApplication::setPalette(themePalette(theme));
  // Setting the application's sheet repolishes every widget where it stands.
  app.setStyleSheet(themeStyleSheet(theme));
}

}  // namespace

Brightness resolveBrightness(ThemeMode mode, Brightness systemBrightness) {
  switch (mode) {
    case ThemeMode::light:
      return Brightness::light;
    case ThemeMode::dark:
      return Brightness::dark;
    case ThemeMode::system:
      break;
  }
  return systemBrightness;
}

ThemeController::ThemeController(QApplication& app, AppPreferences& preferences, SystemColorScheme& system,
                                 QObject* parent)
    : QObject(parent),
      app_(app),
      preferences_(preferences),
      system_(&system),
      brightness_(resolveBrightness(preferences.themeMode(), system.brightness())),
      relay_(std::make_unique<ThreadRelay>(this)) {
  applyTheme(app_, brightness_);
  connect(&system, &SystemColorScheme::changed, this, &ThemeController::update);
  listener_ = preferences_.addListener(relay_->wrap([this] { update(); }));
}

ThemeController::~ThemeController() {
  preferences_.removeListener(listener_);
  // A listener call already under way posts nothing once the relay is gone.
  relay_.reset();
}

void ThemeController::update() {
  // The QPointer is null once the system scheme is destroyed. The present brightness then stands
  // in for it, so system mode keeps its look while an explicit light or dark choice still takes
  // effect.
  const Brightness system = system_ != nullptr ? system_->brightness() : brightness_;
  const Brightness next = resolveBrightness(preferences_.themeMode(), system);
  if (next == brightness_) return;
  // theme() reads brightness_, so it must be set before apply(), and the snapshots must be taken
  // before apply() while the windows still have the old look.
  brightness_ = next;
  crossFadeTopLevels();
  apply();
  emit themeChanged(brightness_);
}

void ThemeController::apply() { paletteAndSheet(app_, theme()); }

void applyTheme(QApplication& app, Brightness brightness) {
  // The native Windows style ignores palettes; Fusion draws from them on every platform.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  paletteAndSheet(app, buildTheme(brightness));
}

void ThemeController::crossFadeTopLevels() {
  const int duration = kit::scaledMs(kCrossFade);
  if (duration <= 0) return;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!takesCrossFade(window)) continue;
    // The window owns the overlay, which removes itself when done. If an earlier fade is still
    // running, grab() includes it, so the new fade starts from the blend then on screen.
    new CrossFade(window, window->grab(), duration);
  }
}

}  // namespace sorvia::ui
