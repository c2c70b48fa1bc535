#pragma once
// The editor's and the viewer's reading of the held modifiers: "Ctrl" is Control or Meta.

#include <Qt>

#include "ui/editor/editor_state.h"

namespace sorvia::ui {

inline KeyModifiers keyModifiersOf(Qt::KeyboardModifiers held) {
  return {held.testAnyFlags(Qt::ControlModifier | Qt::MetaModifier), held.testFlag(Qt::ShiftModifier),
          held.testFlag(Qt::AltModifier)};
}

}  // namespace sorvia::ui
