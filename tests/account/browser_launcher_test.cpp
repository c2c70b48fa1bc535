/*
 * Follows a web address from the filter that judges it to the program that opens it. One test asks
 * isLaunchableAddress alone; the others call launchInSystemBrowser with an opener of their own, so
 * no real browser starts. Those openers are a script that records its arguments, /bin/true,
 * /bin/false, a path that does not exist and a lambda that notes being called. The two tests that
 * run Unix helpers skip themselves on Windows.
 */
#include <gtest/gtest.h>

#include <system_error>

#include "core/account/browser_launcher.h"
#include "core/util/files.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

TEST(BrowserLauncher, AcceptsOnlyPlainAbsoluteWebAddresses) {
  struct Case {
    const char* address;
    bool launchable;
  };
  // Both the accented letter and the no-break space are two bytes above 0x7f, yet one passes and
  // the other fails, so a filter on single bytes cannot satisfy this table.
  const Case cases[] = {
      {"https://example.com/download?v=1.0.9#notes", true},
      {"HTTP://example.com", true},
      {"https://user@example.com:8443/x", true},
      {"https://example.com/caf\xc3\xa9", true},
      {"https://example.com/a b", false},
      {"https://example.com/\"x\"", false},
      {"https://example.com/'x'", false},
      {"https://example.com/\tx", false},
      {"https://example.com/\nx", false},
      {"https://example.com/\x7f", false},
      {"https://example.com/\xc2\xa0x", false},    // no-break space
      {"https://example.com/\xe2\x80\xa8x", false},  // line separator
      {"https://example.com/\xff", false},          // malformed UTF-8
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"example.com", false},
      {"https://", false},
      {"https:///path", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isLaunchableAddress(c.address), c.launchable) << c.address;
}

// An exception of another type is not caught here and fails the calling test.
void expectCouldNotOpen(const std::string& address, const BrowserOpener& opener) {
  try {
    launchInSystemBrowser(address, opener);
    FAIL() << "no failure for " << address;
  } catch (const DriveAuthException& e) {
    EXPECT_EQ(e.kind(), DriveFailureKind::unknown);
    EXPECT_STREQ(e.what(), "DriveAuthException(unknown: could not open the browser)");
  }
}

TEST(BrowserLauncher, PassesTheAddressAsOneArgumentWithoutAShell) {
#ifdef _WIN32
  GTEST_SKIP() << "the helper is a /bin/sh script; tests_platform_win32 checks the Windows browser command";
#endif
  test::TempDir dir;
  // The script writes its argument count before the arguments, so an address split in two would
  // show as 3 instead of 2.
  const auto script = test::writeFile(dir / "opener.sh", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/args\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // A shell would end the command at the semicolon and run id.
  const std::string address = "https://example.com/a;b&c=$(id)|d";
  launchInSystemBrowser(address, programBrowserOpener(script, {"--first"}));
  EXPECT_EQ(readFileBytes(dir / "args"), "2\n--first\n" + address + "\n");
}

TEST(BrowserLauncher, FailsWhenTheHelperFailsOrTheAddressIsRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "the helpers are /bin/false and /bin/true; tests_platform_win32 checks the Windows browser command";
#endif
  expectCouldNotOpen("https://example.com", programBrowserOpener("/bin/false", {}));
  bool called = false;
  expectCouldNotOpen("file:///etc/passwd", [&](const std::string&) { return called = true; });
  EXPECT_FALSE(called) << "a refused address must never reach the helper";
  EXPECT_NO_THROW(launchInSystemBrowser("https://example.com", programBrowserOpener("/bin/true", {})));
}

// A start failure keeps its own type and is not turned into a DriveAuthException.
TEST(BrowserLauncher, AHelperThatCannotStartPassesItsErrorOn) {
  EXPECT_THROW(launchInSystemBrowser("https://example.com", programBrowserOpener("/nonexistent/xdg-open", {})), std::system_error);
}

}  // namespace
}  // namespace sorvia
