// The runner's host calls on POSIX: the C arguments are already UTF-8, the desktop draws the
// title bar, and the work area is the primary screen's available geometry as Qt knows it.

#include "platform/runner_host.h"

#include <QGuiApplication>
#include <QScreen>

namespace sorvia::platform {

RunnerProcess::RunnerProcess() = default;
RunnerProcess::~RunnerProcess() = default;

std::optional<std::vector<std::u16string>> commandLineArguments() { return std::nullopt; }

// Qt's screens speak device-independent pixels, so the area is given in those, at 96 dpi.
std::optional<DisplayWorkArea> primaryWorkArea() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  const QRect area = screen->availableGeometry();
  if (area.isEmpty()) return std::nullopt;
  return DisplayWorkArea{area.left(), area.top(), area.left() + area.width(), area.top() + area.height(), 96};
}

void setDarkTitleBar(std::uintptr_t, bool) {}

bool isColorizationChange(const void*) { return false; }

}  // namespace sorvia::platform
