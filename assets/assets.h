#pragma once
// The files bundled into the program: the Inter fonts, the Material icons the screens use and
// the pictures, under ":/assets" with the paths they have in assets/.

#include <QString>

namespace sorvia::assets {

// Folder of the icons, one "<name>.svg" per Material icon name ("folder_open", "image_outlined").
inline const QString kIconFolder = QStringLiteral(":/assets/icons");
inline const QString kFontFolder = QStringLiteral(":/assets/fonts");
// A picture of assets/images ("package_ready.png") as a resource path.
QString imagePath(const QString& name);

// Registers the bundled resources; harmless to repeat. Call it before reading any of them.
void initAssets();

}  // namespace sorvia::assets
