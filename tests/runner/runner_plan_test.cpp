/*
 * Checks the decisions made before and around the program's window: converting UTF-16 arguments to
 * UTF-8, recognising the photo viewer switch, and choosing title, position, size and title bar
 * colour. Most tests run a table of inputs and expected results. Planned rectangles are in units
 * of 96 DPI, and toPhysical scales such a rectangle to the pixels of a monitor.
 */
#include "runner/runner_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvia::runner {
namespace {

struct ArgumentCase {
  const char* name;
  std::u16string input;
  std::string expected;
};

// One unpaired surrogate empties the whole result instead of being replaced. The cap counts UTF-16
// units and is applied before the conversion: cap - 1 letters plus a pair are cut to a lone high
// half and give an empty string, while cap - 2 letters plus a pair fit exactly.
TEST(ConvertArgument, ConvertsStrictlyAndCutsLongArguments) {
  const std::u16string smile = u"\U0001F600";
  const std::vector<ArgumentCase> cases = {
      {"empty", u"", ""},
      {"ascii", u"--photo-viewer", "--photo-viewer"},
      {"two and three bytes", u"Caf\u00e9 \u20ac", "Caf\xC3\xA9 \xE2\x82\xAC"},
      {"surrogate pair", u"a" + smile, "a\xF0\x9F\x98\x80"},
      {"lone high surrogate at the end", u"photo\xD83D", ""},
      {"lone high surrogate before a letter", u"\xD83Dx", ""},
      {"lone low surrogate", u"x\xDE00", ""},
      {"exactly the cap", std::u16string(kMaxArgumentUnits, u'a'), std::string(kMaxArgumentUnits, 'a')},
      {"one past the cap", std::u16string(kMaxArgumentUnits + 1, u'a'), std::string(kMaxArgumentUnits, 'a')},
      // The cut keeps the high half of the pair, which is then unpaired.
      {"cap splits a pair", std::u16string(kMaxArgumentUnits - 1, u'a') + smile, ""},
      {"pair just inside the cap", std::u16string(kMaxArgumentUnits - 2, u'a') + smile,
       std::string(kMaxArgumentUnits - 2, 'a') + "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(convertArgument(c.input), c.expected) << c.name;
}

TEST(PhotoViewerMode, OnlyTheWholeCaseSensitiveSwitchInAnyPosition) {
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{}, false},
      {{"--photo-viewer"}, true},
      {{"--photo-viewer", "/tmp/handoff.json"}, true},
      {{"/tmp/handoff.json", "--photo-viewer"}, true},
      {{"a", "b", "--photo-viewer"}, true},
      {{"--PHOTO-VIEWER"}, false},
      {{"--photo-viewer=/tmp/handoff.json"}, false},
      {{"--photo-viewer "}, false},
      {{"-photo-viewer"}, false},
      {{""}, false},
  };
  for (const auto& [arguments, viewer] : cases) {
    // The cases have no names, so the last argument labels a failure; back() on an empty vector
    // would be undefined, hence the guard.
    EXPECT_EQ(isPhotoViewerMode(arguments), viewer) << (arguments.empty() ? "(none)" : arguments.back());
  }
}

TEST(PlanWindow, NormalWindowAndViewerOverTheWorkArea) {
  struct Case {
    const char* name;
    bool viewer;
    std::optional<platform::DisplayWorkArea> area;
    WindowPlan expected;
  };
  // A work area is given as left, top, right, bottom and DPI. At 144 DPI the scale is 1.5: top 40
  // becomes 26, width 2560 becomes 1706 and height 1440 - 40 = 1400 becomes 933, fractions cut. A
  // negative origin becomes 0 while the size stays, and without an area the viewer gets the normal
  // rectangle.
  const std::vector<Case> cases = {
      {"normal", false, std::nullopt, {"Sorvia", {10, 10, 1280, 720}}},
      {"normal ignores the work area", false, platform::DisplayWorkArea{0, 40, 2560, 1440, 144}, {"Sorvia", {10, 10, 1280, 720}}},
      {"viewer at 150 %", true, platform::DisplayWorkArea{0, 40, 2560, 1440, 144}, {"Photo viewer", {0, 26, 1706, 933}}},
      {"viewer at 100 %", true, platform::DisplayWorkArea{0, 0, 1920, 1040, 96}, {"Photo viewer", {0, 0, 1920, 1040}}},
      {"viewer with a task bar on the left", true, platform::DisplayWorkArea{100, 0, 1920, 1080, 96}, {"Photo viewer", {100, 0, 1820, 1080}}},
      {"viewer on a monitor left of the primary", true, platform::DisplayWorkArea{-1920, -30, 0, 1050, 96},
       {"Photo viewer", {0, 0, 1920, 1080}}},
      {"viewer without a work area", true, std::nullopt, {"Photo viewer", {10, 10, 1280, 720}}},
  };
  for (const auto& c : cases) EXPECT_EQ(planWindow(c.viewer, c.area), c.expected) << c.name;
}

TEST(ToPhysical, ScalesByTheDpiAndCutsTowardsZero) {
  const Rect window{10, 10, 1280, 720};
  // At 120 DPI the factor is 1.25, so 10 becomes 12.5 and is cut to 12, while 1280 becomes exactly
  // 1600.
  const std::vector<std::pair<unsigned, Rect>> cases = {
      {96, {10, 10, 1280, 720}},
      {120, {12, 12, 1600, 900}},
      {144, {15, 15, 1920, 1080}},
      {192, {20, 20, 2560, 1440}},
  };
  for (const auto& [dpi, expected] : cases) EXPECT_EQ(toPhysical(window, dpi), expected) << dpi;
}

TEST(SuggestedBounds, TurnsEdgesIntoPositionAndSize) {
  EXPECT_EQ(suggestedBounds(20, 20, 2580, 1460), (Rect{20, 20, 2560, 1440}));
  // A negative left edge is kept, unlike in planWindow; the width is -620 + 1900 = 1280.
  EXPECT_EQ(suggestedBounds(-1900, 15, -620, 735), (Rect{-1900, 15, 1280, 720}));
}

TEST(DarkTitleBar, DarkOnlyWhenAppsUseTheDarkTheme) {
  // The result is the inverse of the value, and no value stays no value instead of turning into a
  // default.
  const std::vector<std::pair<std::optional<bool>, std::optional<bool>>> cases = {
      {std::nullopt, std::nullopt},
      {false, true},
      {true, false},
  };
  for (const auto& [value, dark] : cases) EXPECT_EQ(darkTitleBar(value), dark);
}

}  // namespace
}  // namespace sorvia::runner
