#pragma once

#include "core/selection/import_store.h"

namespace sorvia::ui {

// True when the photographer must place the photos on pages before arranging: the selection
// is intact and either left the pages to the photographer or answered a correction round in
// this run. Reads no file.
bool needsPhotographerArrangement(const ImportedSelection& selection);

}  // namespace sorvia::ui
