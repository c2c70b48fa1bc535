// The Windows facilities that have no POSIX counterpart in the shared contract tests: the
// Credential Manager behind the credential store, the single-instance lock, what the folder
// opener and the browser launcher would start (checked without starting them), and the watch
// of the system theme's registry key.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/account/secure_credential_store.h"
#include "platform/credentials.h"
#include "platform/platform.h"
#include "platform/file_system.h"
#include "platform/system_theme.h"
#include "platform/win32/launch_win32.h"
#include "platform/win32/paths_win32.h"
#include "platform/win32/utf16_win32.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// These tests use the real Credential Manager, whose entries outlive the process, so what a test
// writes has to be taken out again. GoogleTest builds a new fixture for each test.
class CredentialStore : public ::testing::Test {
 protected:
  std::unique_ptr<SecureCredentialStore> store = createSecureCredentialStore();
  // The seed stays the same from test to test within one pass, so these tests share one key and
  // each relies on the one before it having removed its entry.
  const std::string key = "test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());

  // Runs after a failed assertion too. Tests that have already removed the entry can still end
  // here, because removing a missing one is no failure.
  ~CredentialStore() override { store->remove(key); }
};

TEST_F(CredentialStore, KeepsEveryValueAsWritten) {
  // The second text is split before its e because a hex escape takes every hex digit that follows:
  // \x9Fe would be read as one number too large for a char.
  const struct {
    const char* what;
    std::string value;
  } cases[] = {
      {"a token", "eyJhbGciOiJIUzI1NiJ9.payload.signature"},
      {"text beyond ASCII", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x93\xB7"},
      {"the empty text", ""},
      {"the largest value", std::string(kMaxCredentialBytes, 'k')},
  };
  for (const auto& c : cases) {
    store->write(key, c.value);
    // An absent entry reads as nullopt, which is not equal to an empty string, so the third row
    // shows that an empty value is stored and not dropped.
    EXPECT_EQ(store->read(key), c.value) << c.what;
  }
}

TEST_F(CredentialStore, WriteReplacesAndRemoveForgets) {
  EXPECT_EQ(store->read(key), std::nullopt);
  store->write(key, "first");
  store->write(key, "second");
  EXPECT_EQ(store->read(key), "second");
  // The target carries the application's prefix, so other programs' entries are never met.
  EXPECT_EQ(platform::readCredential(std::string(kCredentialPrefix) + "/" + key), "second");
  EXPECT_EQ(platform::readCredential(key), std::nullopt);
  store->remove(key);
  EXPECT_EQ(store->read(key), std::nullopt);
  store->remove(key);  // a missing entry is no failure
}

TEST_F(CredentialStore, StoredBytesThatAreNotUtf8AreRefused) {
  // Written past the store, directly under the prefixed target. C3 opens a two-byte UTF-8
  // sequence, but the bracket, 28 in hex, cannot continue it. If this write failed, the read below
  // would find no entry instead of bad bytes, hence the ASSERT.
  ASSERT_TRUE(platform::writeCredential(std::string(kCredentialPrefix) + "/" + key, key, "\xC3("));
  EXPECT_THROW(store->read(key), CredentialFormatError);
}

TEST(InstanceLock, IsHeldUntilReleased) {
  TempDir dir;
  auto first = platform::InstanceLock::tryAcquire(dir / "data");
  ASSERT_NE(first, nullptr);
  // Windows locks a byte range per handle, so a second open in the same process is refused
  // as another process would be.
  EXPECT_EQ(platform::InstanceLock::tryAcquire(dir / "data"), nullptr);
  first.reset();
  // The lock lasts as long as the returned object. This one is a temporary, let go at the end of
  // the statement and so before dir is destroyed.
  EXPECT_NE(platform::InstanceLock::tryAcquire(dir / "data"), nullptr);
}

TEST(FolderOpener, StartsExplorerByFullPathWithTheFolderAsOneArgument) {
  const fs::path explorer = platform::win32::explorerPath();
  EXPECT_TRUE(explorer.is_absolute()) << explorer;
  EXPECT_EQ(explorer.filename(), L"explorer.exe");
  EXPECT_TRUE(fs::exists(explorer)) << explorer;

  const std::wstring program = L"\"" + explorer.wstring() + L"\"";
  // Quotes appear only where the argument needs them: C:\Photos stays bare, a space brings them
  // on, and a quote inside the name gets a backslash before it.
  const struct {
    const char* folder;
    std::wstring argument;
  } cases[] = {
      {"C:\\Photos", L"C:\\Photos"},
      {"C:\\Photos\\Smith wedding", L"\"C:\\Photos\\Smith wedding\""},
      // The backslash before the closing quote doubles, or it would quote the quote.
      {"D:\\Shoots 2024\\", L"\"D:\\Shoots 2024\\\\\""},
      {"C:\\Fotos\\M\xC3\xBCller & S\xC3\xB6hne", L"\"C:\\Fotos\\M\u00FCller & S\u00F6hne\""},
      {"C:\\say \"cheese\"", L"\"C:\\say \\\"cheese\\\"\""},
  };
  for (const auto& c : cases) {
    const std::wstring line = platform::win32::commandLineOf(explorer, {c.folder});
    // The Windows folder differs between machines, so the expected program part follows the path
    // found: quoted if it has a space, bare if not.
    const std::wstring expected =
        (explorer.wstring().find(L' ') == std::wstring::npos ? explorer.wstring() : program) + L" " + c.argument;
    EXPECT_EQ(line, expected) << c.folder;
  }
}

// Explorer splits its command line at commas outside quotes and takes quotes off without
// escapes, so the folder is always one quoted argument with no backslash before its quote.
TEST(FolderOpener, QuotesTheFolderAsExplorerReadsIt) {
  const fs::path explorer = L"C:\\Windows\\explorer.exe";
  const struct {
    const char* folder;
    std::wstring line;
  } cases[] = {
      {"C:\\Photos", L"C:\\Windows\\explorer.exe \"C:\\Photos\""},
      {"C:\\Photos\\Smith,Anna", L"C:\\Windows\\explorer.exe \"C:\\Photos\\Smith,Anna\""},
      {"C:/Users/anna/Pictures/Album M\xC3\xBCller",
       L"C:\\Windows\\explorer.exe \"C:\\Users\\anna\\Pictures\\Album M\u00FCller\""},
      {"C:\\Photos\\2024\\", L"C:\\Windows\\explorer.exe \"C:\\Photos\\2024\""},
      {"D:\\", L"C:\\Windows\\explorer.exe D:\\"},
      {"\\\\nas\\My photos\\", L"C:\\Windows\\explorer.exe \"\\\\nas\\My photos\""},
      {"C:\\Fotos\\\xE6\x9D\xB1\xE4\xBA\xAC & Caf\xC3\xA9 \xF0\x9F\x8E\x89",
       L"C:\\Windows\\explorer.exe \"C:\\Fotos\\\u6771\u4EAC & Caf\u00E9 \U0001F389\""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::win32::explorerCommandLine(explorer, c.folder), c.line) << c.folder;
  // The two parts follow different rules: the program is quoted for its space, the folder although
  // it has none.
  EXPECT_EQ(platform::win32::explorerCommandLine(L"C:\\Program Files\\explorer.exe", "C:\\Photos"),
            L"\"C:\\Program Files\\explorer.exe\" \"C:\\Photos\"");
}

TEST(Processes, RunAndWaitGivesTheExitCodeOfAProgramByFullPath) {
  const fs::path cmd = platform::win32::explorerPath().parent_path() / L"system32" / L"cmd.exe";
  // cmd /c runs the text after it and then ends, so the 3 given to exit becomes the exit code of
  // the process.
  EXPECT_EQ(platform::runAndWait(cmd, {"/c", "exit 3"}), 3);
  // A bare name is refused even though a search of the system folders would find cmd.exe. A
  // program that cannot be started is an exception, so it is not confused with an exit code.
  EXPECT_THROW(platform::runAndWait("cmd.exe", {}), std::system_error);
  EXPECT_THROW(platform::runAndWait(cmd.parent_path() / L"no-such-program.exe", {}), std::system_error);
}

TEST(LongPaths, EveryPathTakesTheExtendedFormAsTheSystemWouldResolveIt) {
  const std::wstring here = fs::current_path().wstring();
  // The drive letter and its colon, which holds while the tests run from a folder on a lettered
  // drive.
  const std::wstring drive = here.substr(0, 2);
  const struct {
    std::wstring path;
    std::wstring extended;
  } cases[] = {
      {L"C:\\Photos\\a.jpg", L"\\\\?\\C:\\Photos\\a.jpg"},
      {L"C:/Photos/Smith wedding/a.jpg", L"\\\\?\\C:\\Photos\\Smith wedding\\a.jpg"},
      {L"C:\\Photos\\.\\raw\\..\\a.jpg", L"\\\\?\\C:\\Photos\\a.jpg"},
      {L"\\\\server\\share\\Photos", L"\\\\?\\UNC\\server\\share\\Photos"},
      {L"relative\\a.jpg", L"\\\\?\\" + here + L"\\relative\\a.jpg"},
      {L"\\Photos", L"\\\\?\\" + drive + L"\\Photos"},
      {L"\\\\?\\C:\\already\\..\\kept", L"\\\\?\\C:\\already\\..\\kept"},
      {L"\\\\.\\pipe\\name", L"\\\\.\\pipe\\name"},
  };
  // Shown as fs::path because a narrow stream does not print a wide string as text.
  for (const auto& c : cases) EXPECT_EQ(platform::win32::extendedPath(c.path), c.extended) << fs::path(c.path);
}

// Names that differ only in letter case are one name on Windows.
TEST(CaseOnlyNames, NameTheSameEntry) {
  TempDir dir;
  platform::FileSystem& files = platform::nativeFileSystem();
  test::writeFile(dir / "photo.jpg", "first");
  const auto same = files.status(dir / "PHOTO.JPG");
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->identity, files.status(dir / "photo.jpg")->identity);
  test::writeFile(dir / "other.jpg", "second");
  // Caught by hand because EXPECT_THROW would check the type but not the error code.
  try {
    files.renameNoReplace(dir / "other.jpg", dir / "Photo.jpg");
    ADD_FAILURE() << "a name differing only in case was replaced";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::file_exists);
  }
  EXPECT_THROW(files.open(dir / "Photo.JPG", platform::OpenMode::createNew), fs::filesystem_error);
  // The refused rename left other.jpg in place and the refused open created nothing.
  EXPECT_EQ(files.list(dir.path()).size(), 2u);
}

TEST(BrowserLauncher, HandsTheAddressItselfToTheShell) {
  // Only the encoding changes, with C3 A9 becoming U+00E9. The %20 is not decoded, and the & and #
  // get no quotes or escapes.
  const struct {
    const char* url;
    std::wstring file;
  } cases[] = {
      {"https://example.test/account", L"https://example.test/account"},
      {"https://example.test/a?b=c&d=%20e#top", L"https://example.test/a?b=c&d=%20e#top"},
      {"https://example.test/caf\xC3\xA9", L"https://example.test/caf\u00E9"},
  };
  for (const auto& c : cases) {
    const platform::win32::ShellOpen request = platform::win32::browserOpen(c.url);
    EXPECT_EQ(request.verb, L"open") << c.url;
    EXPECT_EQ(request.file, c.file) << c.url;
  }
}

// The theme's key below a root of the test's own, so that the user's setting is never touched.
class ThemeWatch : public ::testing::Test {
 protected:
  const std::wstring root = L"Software\\Sorvia tests\\theme-" +
                            std::to_wstring(::testing::UnitTest::GetInstance()->random_seed());
  const std::wstring key = root + L"\\Themes\\Personalize";

  // Clears what an interrupted run with the same seed may have left. The result is ignored because
  // there is usually nothing to delete.
  ThemeWatch() { ::RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str()); }
  ~ThemeWatch() override {
    // The watch ends before the keys are deleted, so the clean-up is not one more change for it to
    // report.
    watch.reset();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
  }

  void setValue(DWORD value) {
    HKEY handle = nullptr;
    // Creates the missing parent keys as well and opens the key if it exists, so one helper serves
    // for both creating and changing the value.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                                nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(handle, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                               sizeof value),
              ERROR_SUCCESS);
    ::RegCloseKey(handle);
  }

  std::optional<DWORD> read() const {
    DWORD value = 0;
    DWORD size = sizeof value;
    // A missing key, a missing value and a value of another type all come back as nothing.
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value,
                       &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return value;
  }

  // Waits, bounded, until a call of the watch has read the value.
  bool waitFor(std::optional<DWORD> value) {
    std::unique_lock lock(mutex);
    // The condition is tested before the first wait, so a call that came earlier is not missed.
    // Only the last value counts, and back() must not be reached while the list is empty. The full
    // minute passes only when the value never arrives.
    return changed.wait_for(lock, std::chrono::seconds(60),
                            [&] { return !values.empty() && values.back() == value; });
  }

  void start() {
    watch = platform::LightThemeWatch::start(
        [this] {
          // The registry is read before the mutex is taken, so a waiting test is not held up by
          // it.
          const auto value = read();
          std::lock_guard lock(mutex);
          // Several calls may find the same value, and only a change is added.
          if (values.empty() || values.back() != value) values.push_back(value);
          changed.notify_all();
        },
        platform::win32::toUtf8(key));
    ASSERT_NE(watch, nullptr);
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<DWORD>> values;  // what the watch's calls read, without repeats
  // Declared last and so destroyed first, before the mutex, the condition and the list that its
  // callback uses.
  std::unique_ptr<platform::LightThemeWatch> watch;
};

TEST_F(ThemeWatch, FollowsAValueCreatedChangedAndRemovedWithItsKey) {
  // Neighbouring steps must differ: waitFor looks at the last value read, so a repeated one would
  // pass at once without any new call.
  const struct {
    const char* what;
    std::optional<DWORD> value;  // nothing: the key is removed
  } steps[] = {
      {"the key and the value are created", 0},
      {"the value changes", 1},
      {"the setting's key is removed", std::nullopt},
      {"the key comes back", 0},
      {"and changes again", 1},
  };
  // The constructor has removed the whole tree, so the watch has to start while its key does not
  // exist.
  start();
  for (const auto& step : steps) {
    // Asks whether there is a value, not whether it is nonzero, so 0 is written like 1.
    if (step.value) {
      setValue(*step.value);
    } else {
      ASSERT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str()), ERROR_SUCCESS);
    }
    EXPECT_TRUE(waitFor(step.value)) << step.what;
  }
}

}  // namespace
}  // namespace sorvia
