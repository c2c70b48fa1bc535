#pragma once
// The runner's own decisions, kept free of the operating system so they are tested here:
// what the entry point receives from the command line, which window opens, and how logical
// pixels become physical ones.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runner_host.h"

namespace sorvia::runner {

// Longest argument taken from the command line, in UTF-16 code units.
inline constexpr std::size_t kMaxArgumentUnits = 32'767;

inline constexpr std::string_view kPhotoViewerSwitch = "--photo-viewer";

// One command-line argument as UTF-8: cut to its first kMaxArgumentUnits units, then converted
// strictly; an unpaired surrogate (also one left by the cut) gives an empty text in its place.
std::string convertArgument(std::u16string_view argument);

// A C argument of a POSIX program: kept when it is valid UTF-8, else empty like an argument that
// cannot be converted on Windows.
std::string convertArgument(std::string_view argument);

// True when any argument is exactly the switch (whole argument, case-sensitive).
bool isPhotoViewerMode(const std::vector<std::string>& arguments);

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct WindowPlan {
  std::string title;
  Rect logical;  // origin and size in logical pixels
  bool operator==(const WindowPlan&) const = default;
};

// "Sorvia" at (10, 10), 1280 x 720; the viewer covers the work area (physical pixels at the
// system DPI) when it is known.
WindowPlan planWindow(bool photoViewer, const std::optional<platform::DisplayWorkArea>& workArea);

// Logical to physical pixels at a monitor's DPI, each value cut towards zero.
Rect toPhysical(const Rect& logical, unsigned dpi);

// The rectangle Windows suggests on a DPI change (left, top, right, bottom) as position and size.
Rect suggestedBounds(int left, int top, int right, int bottom);

// Whether the title bar is dark, from the user's AppsUseLightTheme setting (true: light); nothing
// (keep the system's default) when the setting could not be read.
std::optional<bool> darkTitleBar(std::optional<bool> appsUseLightTheme);

}  // namespace sorvia::runner
