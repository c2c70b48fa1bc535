#pragma once
// What a screen reader meets in the gallery's grid: the page tiles and the photo tiles as the
// items of a list, each keyed as keyAt keys it ("folder-<i>", "photo-<id>").

#include <QString>

#include "ui/editor/editor_state.h"

namespace sorvia::ui {

QString galleryItemKey(const GalleryItem& item);

}  // namespace sorvia::ui
