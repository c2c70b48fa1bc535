#pragma once
// What the program's runner needs of the operating system around its window. The decisions
// made from these values live in runner/; here are only the calls. Every function is for the
// UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorvia::platform {

// Prepares the process for its window for as long as it lives: on Windows, the parent's
// console (or, under a debugger, a console of its own) and the COM apartment of this thread.
// Nothing elsewhere.
class RunnerProcess {
 public:
  RunnerProcess();
  ~RunnerProcess();
  RunnerProcess(const RunnerProcess&) = delete;
  RunnerProcess& operator=(const RunnerProcess&) = delete;

 private:
  bool comInitialised_ = false;
};

// The command-line arguments after the program name, as UTF-16 code units, split the way the
// system splits them (an empty list when it cannot). Nothing where the C arguments are already
// the program's text (POSIX).
std::optional<std::vector<std::u16string>> commandLineArguments();

struct DisplayWorkArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  unsigned systemDpi = 96;
};

// The primary work area in physical pixels with the system DPI; nothing when it cannot be read
// or the system has no such notion. Off Windows it is asked of the screens, so only once the
// application object exists.
std::optional<DisplayWorkArea> primaryWorkArea();

// Sets the title bar of a native top-level window dark or light (the user's setting is read by
// platform/system_theme.h). Does nothing off Windows.
void setDarkTitleBar(std::uintptr_t window, bool dark);

// Whether a native event (a MSG on Windows) says that the system's colours changed.
bool isColorizationChange(const void* nativeMessage);

}  // namespace sorvia::platform
