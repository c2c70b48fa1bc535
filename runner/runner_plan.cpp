/*
 * Converts command-line arguments to UTF-8 and works out the window's title and bounds, keeping no
 * state between calls. Arguments are converted first, because isPhotoViewerMode compares the
 * converted text; its answer then goes to planWindow together with the work area. An argument that
 * cannot be converted becomes empty instead of being dropped, so the others keep their positions.
 */
#include "runner/runner_plan.h"

#include <algorithm>

#include "core/util/text.h"

namespace sorvia::runner {

namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Expects a code point up to 0x10FFFF that is no surrogate, which convertArgument ensures. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int cut(double value) { return static_cast<int>(value); }

}  // namespace

std::string convertArgument(std::u16string_view argument) {
  argument = argument.substr(0, std::min(argument.size(), kMaxArgumentUnits));
  std::string out;
  out.reserve(argument.size());
  for (std::size_t i = 0; i < argument.size(); ++i) {
    const char16_t unit = argument[i];
    // A valid pair is consumed whole below, so a low surrogate met here has no partner.
    if (isLowSurrogate(unit)) return {};
    if (!isHighSurrogate(unit)) {
      appendUtf8(out, unit);
      continue;
    }
    if (i + 1 == argument.size() || !isLowSurrogate(argument[i + 1])) return {};
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (argument[i + 1] - 0xDC00);
    appendUtf8(out, cp);
    ++i;
  }
  return out;
}

std::string convertArgument(std::string_view argument) {
  return isValidUtf8(argument) ? std::string(argument) : std::string();
}

bool isPhotoViewerMode(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), kPhotoViewerSwitch) != arguments.end();
}

WindowPlan planWindow(bool photoViewer, const std::optional<platform::DisplayWorkArea>& workArea) {
  WindowPlan plan{photoViewer ? "Photo viewer" : "Sorvia", {10, 10, 1280, 720}};
  // A DPI of zero would make the scale zero and the divisions below meaningless, so the default
  // bounds stay.
  if (!photoViewer || !workArea || workArea->systemDpi == 0) return plan;
  const double scale = workArea->systemDpi / 96.0;
  const platform::DisplayWorkArea& area = *workArea;
  // At 144 DPI the scale is 1.5, so an area of 1920 x 1040 becomes 1280 x 693. A negative origin
  // is raised to 0, while the size still comes from the unclamped edges.
  plan.logical = {area.left > 0 ? cut(area.left / scale) : 0, area.top > 0 ? cut(area.top / scale) : 0,
                  cut((area.right - area.left) / scale), cut((area.bottom - area.top) / scale)};
  return plan;
}

Rect toPhysical(const Rect& logical, unsigned dpi) {
  const double scale = dpi / 96.0;
  return {cut(logical.x * scale), cut(logical.y * scale), cut(logical.width * scale), cut(logical.height * scale)};
}

Rect suggestedBounds(int left, int top, int right, int bottom) { return {left, top, right - left, bottom - top}; }

std::optional<bool> darkTitleBar(std::optional<bool> appsUseLightTheme) {
  if (!appsUseLightTheme) return std::nullopt;
  return !*appsUseLightTheme;
}

}  // namespace sorvia::runner
