/*
 * Gives the process one temporary folder with a generated name, made on first use, and rewrites a
 * file in it for each input. The folder object is a function's static, so its destructor clears
 * the folder away at normal exit.
 */
#include "fuzz/scratch_file.h"

#include <map>
#include <string>
#include <system_error>

#include "core/util/files.h"
#include "core/util/ids.h"

namespace sorvia::fuzz {
namespace {

class ScratchFolder {
 public:
  ScratchFolder() : path_(std::filesystem::temp_directory_path() / generatePrefixedId("sorvia-fuzz-")) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& file(std::string_view name) {
    // Map entries stay where they are as names are added, so references returned earlier remain
    // valid.
    auto [it, added] = files_.try_emplace(std::string(name));
    if (added) it->second = path_ / it->first;
    return it->second;
  }

 private:
  std::filesystem::path path_;
  std::map<std::string, std::filesystem::path, std::less<>> files_;
};

}  // namespace

const std::filesystem::path& scratchFileWith(std::string_view name, std::string_view bytes) {
  static ScratchFolder folder;
  const std::filesystem::path& file = folder.file(name);
  writeFileDirect(file, bytes);
  return file;
}

}  // namespace sorvia::fuzz
