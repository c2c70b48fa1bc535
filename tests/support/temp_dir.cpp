/*
 * Gives a test a randomly named folder of its own, a helper that fills it with files, and an
 * answer on whether symbolic links work, found by making one in such a folder.
 */
#include "tests/support/temp_dir.h"

#include <fstream>
#include <stdexcept>

#include "core/util/files.h"
#include "core/util/ids.h"

namespace sorvia::test {

TempDir::TempDir() {
  path_ = std::filesystem::temp_directory_path() / ("sorvia-test-" + toHexLower(secureRandomBytes(8).data(), 8));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  try {
    removeTree(path_);
  } catch (...) {
    // A test that left something unremovable must not abort the run.
  }
}

std::filesystem::path writeFile(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::optional<std::string> noSymbolicLinksHere() {
  // The static runs the trial on the first call only, and later calls get the same answer.
  static const std::optional<std::string> why = [] () -> std::optional<std::string> {
    TempDir probe;
    std::error_code ec;
    // The target does not exist, which a symbolic link allows, so only the making of the link is
    // tried.
    std::filesystem::create_symlink(probe / "target", probe / "link", ec);
    if (!ec) return std::nullopt;
    return "symbolic links cannot be made here: " + ec.message();
  }();
  return why;
}

}  // namespace sorvia::test
