#pragma once
// The bundled Inter as the application font, so text measures the same on every machine.

namespace sorvia::ui {

// Adds the bundled Inter faces (regular, medium, semibold, bold) and makes Inter at the body
// size the application font. False when a face could not be loaded; the system's font stays.
// Call it after the QGuiApplication exists, before the first window.
bool installApplicationFont();

}  // namespace sorvia::ui
