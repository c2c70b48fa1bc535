#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it (read-only
// entries included) when the object goes away.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvia::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes a file (making parent folders) and returns its path.
std::filesystem::path writeFile(const std::filesystem::path& file, std::string_view bytes);

// Why symbolic links cannot be made here, or nothing when they can: MinGW's std::filesystem
// makes none (and Windows itself only with a privilege or developer mode).
std::optional<std::string> noSymbolicLinksHere();

}  // namespace sorvia::test
