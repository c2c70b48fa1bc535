/*
 * Checks a theme choice that is held in memory and kept in a small JSON file. Setting a different
 * mode changes the value, calls the listeners and then writes the file, while load calls nobody
 * and falls back to the system mode when the file is of no use. A failed write does not reach the
 * caller, and both listeners and several threads may set the mode. A second AppPreferences on the
 * same folder plays the part of the next start.
 */
#include "core/project/preferences.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/util/files.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

class PreferencesTest : public ::testing::Test {
 protected:
  // Only a path: the fixture does not create the folder, and some tests rely on its absence.
  fs::path dataFolder() const { return tmp_ / "TervaneDovrique"; }
  fs::path file() const { return dataFolder() / "preferences.json"; }

  test::TempDir tmp_;
};

TEST_F(PreferencesTest, LoadReadsOnlyAnExactThemeName) {
  struct Case {
    std::optional<std::string> content;  // nothing: no file
    ThemeMode mode;
  };
  // The name must match in letter case and be a string inside an object. The text must also parse
  // to its end: the row without the closing brace gives system although its theme pair is
  // complete. The byte FF never occurs in UTF-8, so that row is refused too.
  const Case cases[] = {
      {R"({"theme":"dark"})", ThemeMode::dark},
      {R"({"theme":"light","other":1})", ThemeMode::light},
      {R"({ "theme" : "system" })", ThemeMode::system},
      {R"({"theme":"Dark"})", ThemeMode::system},
      {R"({"theme":1})", ThemeMode::system},
      {R"({"theme":null})", ThemeMode::system},
      {R"(["dark"])", ThemeMode::system},
      {R"("dark")", ThemeMode::system},
      {R"({"theme":"dark")", ThemeMode::system},
      {"", ThemeMode::system},
      {"{\"theme\":\"dark\xFF\"}", ThemeMode::system},
      {std::nullopt, ThemeMode::system},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.value_or("<no file>"));
    AppPreferences prefs(dataFolder());
    // Start from another mode so that a load back to system shows as well.
    prefs.setThemeMode(c.mode == ThemeMode::light ? ThemeMode::dark : ThemeMode::light);
    int notified = 0;
    // Added after the mode was set, so that the count covers load alone.
    prefs.addListener([&] { ++notified; });
    // Setting the mode above has already written a file, which must now be replaced or, for the
    // row without one, removed.
    if (c.content) {
      writeFile(file(), *c.content);
    } else {
      fs::remove(file());
    }
    prefs.load();
    EXPECT_EQ(prefs.themeMode(), c.mode);
    EXPECT_EQ(notified, 0) << "load notifies nobody";
  }
}

TEST_F(PreferencesTest, SetNotifiesThenWritesCompactJson) {
  AppPreferences prefs(dataFolder());
  EXPECT_EQ(prefs.themeMode(), ThemeMode::system);

  std::vector<ThemeMode> seen;
  std::vector<bool> fileExistedWhenNotified;
  // Inside the call the new mode can already be read, but the file is not there yet.
  prefs.addListener([&] {
    seen.push_back(prefs.themeMode());
    fileExistedWhenNotified.push_back(fs::exists(file()));
  });

  prefs.setThemeMode(ThemeMode::dark);
  EXPECT_EQ(seen, std::vector<ThemeMode>{ThemeMode::dark});
  EXPECT_EQ(fileExistedWhenNotified, std::vector<bool>{false});  // the data folder is made on write
  EXPECT_EQ(readFileBytes(file()), R"({"theme":"dark"})");

  prefs.setThemeMode(ThemeMode::light);
  EXPECT_EQ(readFileBytes(file()), R"({"theme":"light"})");

  AppPreferences again(dataFolder());
  again.load();
  EXPECT_EQ(again.themeMode(), ThemeMode::light);
}

TEST_F(PreferencesTest, SettingTheCurrentModeDoesNothing) {
  AppPreferences prefs(dataFolder());
  int notified = 0;
  prefs.addListener([&] { ++notified; });
  // A new object starts in the system mode, so this is no change.
  prefs.setThemeMode(ThemeMode::system);
  EXPECT_EQ(notified, 0);
  EXPECT_FALSE(fs::exists(dataFolder()));

  prefs.setThemeMode(ThemeMode::dark);
  // With the file gone, a needless second write would show. The new mode is compared with the one
  // in memory, not with the file.
  fs::remove(file());
  prefs.setThemeMode(ThemeMode::dark);
  EXPECT_EQ(notified, 1);
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(PreferencesTest, FailedWriteIsIgnoredAndTheChoiceHolds) {
  // A file at this path keeps the data folder from being created, so the write must fail.
  writeFile(tmp_ / "blocked", "a file where the data folder should be");
  AppPreferences prefs(tmp_ / "blocked");
  int notified = 0;
  prefs.addListener([&] { ++notified; });
  EXPECT_NO_THROW(prefs.setThemeMode(ThemeMode::dark));
  EXPECT_EQ(prefs.themeMode(), ThemeMode::dark);
  EXPECT_EQ(notified, 1);
}

TEST_F(PreferencesTest, RemovedListenerIsNotCalledAndListenersMayReenter) {
  AppPreferences prefs(dataFolder());
  int first = 0;
  const auto id = prefs.addListener([&] { ++first; });
  // A listener that changes the mode again must not deadlock.
  prefs.addListener([&] {
    // The condition ends the recursion: the inner change calls this listener again, which then
    // sees dark and does nothing.
    if (prefs.themeMode() == ThemeMode::light) prefs.setThemeMode(ThemeMode::dark);
  });
  prefs.setThemeMode(ThemeMode::light);
  EXPECT_EQ(prefs.themeMode(), ThemeMode::dark);
  // One call for light and one for the dark set from inside it.
  EXPECT_EQ(first, 2);
  // The inner change is the later one, so the outer call must not put light back in the file when
  // it resumes.
  EXPECT_EQ(readFileBytes(file()), R"({"theme":"dark"})");

  prefs.removeListener(id);
  prefs.setThemeMode(ThemeMode::system);
  EXPECT_EQ(first, 2);
}

TEST_F(PreferencesTest, ConcurrentChangesLeaveTheFileWithTheFinalMode) {
  AppPreferences prefs(dataFolder());
  std::atomic<int> notified{0};
  prefs.addListener([&] { ++notified; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&prefs, t] {
      // The threads start at different points: thread 0 goes 0, 1, 2 and thread 1 goes 1, 2, 0, so
      // they keep changing each other's mode.
      for (int i = 0; i < 50; ++i) prefs.setThemeMode(static_cast<ThemeMode>((t + i) % 3));
    });
  }
  for (auto& thread : threads) thread.join();
  // No exact count is possible, since a set that meets its own mode calls nobody.
  EXPECT_GT(notified.load(), 0);

  AppPreferences reread(dataFolder());
  reread.load();
  // Which mode wins depends on the scheduling, so the file is compared with memory, and only after
  // all threads have been joined.
  EXPECT_EQ(reread.themeMode(), prefs.themeMode());
}

}  // namespace
}  // namespace sorvia
