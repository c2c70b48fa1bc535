#include "ui/theme/app_font.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include "assets/assets.h"
#include "ui/theme/theme.h"

namespace sorvia::ui {

namespace {

constexpr const char* kEmojiFamily = "Noto Color Emoji";
constexpr const char* kFaces[] = {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf"};

bool addFaces() {
  assets::initAssets();
  bool all = true;
  for (const char* face : kFaces) {
    if (QFontDatabase::addApplicationFont(assets::kFontFolder + QLatin1Char('/') + QLatin1String(face)) < 0) {
      all = false;
    }
  }
  return all;
}

}  // namespace

bool installApplicationFont() {
  // Once per process: the font database would otherwise hold the faces twice.
  static const bool loaded = addFaces();
  if (!loaded) return false;
  // Inter has no emoji; a colour emoji font, where the system has one, goes before the
  // system's own fallbacks, whose black-and-white faces would otherwise win.
  QFont::insertSubstitution(QString::fromLatin1(kFontFamily), QString::fromLatin1(kEmojiFamily));
  QGuiApplication::setFont(buildTheme(Brightness::light).text.bodyMedium.font());
  return true;
}

}  // namespace sorvia::ui
