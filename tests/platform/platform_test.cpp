#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/util/files.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

using test::TempDir;

TEST(Platform, ReadOnlyRoundTrip) {
  TempDir dir;
  auto file = test::writeFile(dir / "r.json", "x");
  EXPECT_FALSE(platform::isReadOnly(file));
  platform::setReadOnly(file, true);
  EXPECT_TRUE(platform::isReadOnly(file));
  platform::setReadOnly(file, false);
  EXPECT_FALSE(platform::isReadOnly(file));
  EXPECT_THROW(platform::setReadOnly(dir / "missing", true), std::filesystem::filesystem_error);
}

TEST(Platform, FreeSpaceHostNameProcessorsEnvironment) {
  TempDir dir;
  auto free = platform::freeSpaceBytes(dir.path());
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  EXPECT_FALSE(platform::freeSpaceBytes(dir / "missing").has_value());
  EXPECT_FALSE(platform::hostName().empty());
  EXPECT_GE(platform::logicalProcessorCount(), 1u);
  setenv("SORVIA_EMPTY_VAR", "", 1);
  EXPECT_EQ(platform::environmentVariable("SORVIA_EMPTY_VAR"), std::optional<std::string>(""));
  unsetenv("SORVIA_EMPTY_VAR");
  EXPECT_FALSE(platform::environmentVariable("SORVIA_EMPTY_VAR").has_value());
}

TEST(Platform, StartDetachedPassesArgumentsWithoutAShell) {
  TempDir dir;
  fs::path out = dir / "out.txt";
  // The argument would run a command if a shell saw it.
  std::string tricky = "a b; touch " + (dir / "pwned").string() + " $HOME";
  platform::startDetached("/bin/sh", {"-c", "printf '%s' \"$1\" > \"$2\"", "sh", tricky, out.string()});
  for (int i = 0; i < 200 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(readFileBytes(out), tricky);
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_THROW(platform::startDetached("relative/program", {}), std::runtime_error);
  EXPECT_THROW(platform::startDetached("/nonexistent/program", {}), std::runtime_error);
}

TEST(Platform, InstanceLockIsExclusiveAcrossProcesses) {
  TempDir dir;
  auto lock = platform::InstanceLock::tryAcquire(dir / "data");
  ASSERT_NE(lock, nullptr);
  pid_t child = fork();
  if (child == 0) {
    auto other = platform::InstanceLock::tryAcquire(dir / "data");
    _exit(other == nullptr ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a second process took the lock";
  lock.reset();
  EXPECT_NE(platform::InstanceLock::tryAcquire(dir / "data"), nullptr);
}

}  // namespace
}  // namespace sorvia
