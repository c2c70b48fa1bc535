#include "assets/assets.h"

// The resource of a static library registers only when named, and outside any namespace.
static void registerAssetResource() { Q_INIT_RESOURCE(assets); }

namespace sorvia::assets {

QString imagePath(const QString& name) { return QStringLiteral(":/assets/images/") + name; }

void initAssets() {
  static const bool registered = (registerAssetResource(), true);
  (void)registered;
}

}  // namespace sorvia::assets
