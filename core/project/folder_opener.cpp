/*
 * Works out a normalised folder path, checks that the folder exists and hands it to a launcher
 * that starts the file manager. Both opening functions return a message if the folder is missing,
 * and turn a std::exception thrown by the launcher into a message too. The launcher is a
 * parameter, so a caller can supply another function in place of the platform's.
 */
#include "core/project/folder_opener.h"

#include <filesystem>
#include <system_error>

#include "core/util/files.h"
#include "core/util/winpath.h"
#include "platform/platform.h"

namespace sorvia {

namespace fs = std::filesystem;

namespace {

std::string normalizePosix(std::string_view path) {
  // The generic form has "/" separators: "/a/./b/../c/" becomes "/a/c/", and the loop then drops
  // the last slash. The size test keeps "/" itself.
  std::string text = fs::path(std::string(path)).lexically_normal().generic_string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// An error while checking counts as no folder.
bool dirExists(const std::string& path) { return isDirectory(utf8ToPath(path)); }

std::optional<std::string> startFileManager(const std::string& folder, std::string_view shownPath,
                                            const FolderLauncher& launch) {
  try {
    launch(folder);
  } catch (const std::exception& e) {
    return "Could not open Explorer for " + std::string(shownPath) + ": " + e.what();
  }
  return std::nullopt;
}

}  // namespace

FolderLauncher systemFolderLauncher() { return [](const std::string& folder) { platform::showFolder(folder); }; }

std::string normalizeFolderPath(std::string_view path, PathStyle style) {
  return style == PathStyle::windows ? normalizeWindowsPath(path) : normalizePosix(path);
}

std::string packageFolderFor(std::string_view packagePath, PathStyle style) {
  const std::string file = normalizeFolderPath(packagePath, style);
  const char separator = style == PathStyle::windows ? '\\' : '/';
  const auto cut = file.find_last_of(separator);
  if (cut == std::string::npos) return ".";
  // For "C:\a.zip" the cut is at 2 and leaves "C:", which Windows takes as the current folder of
  // that drive; for "/a.zip" nothing is left.
  std::string folder = file.substr(0, cut);
  // Keep the separator of a root: "C:\" on Windows, "/" on POSIX.
  if (folder.empty() || (style == PathStyle::windows && folder.size() == 2 && folder[1] == ':')) {
    folder += separator;
  }
  return folder;
}

std::optional<std::string> openFolderInExplorer(std::string_view path, const FolderLauncher& launch) {
  const std::string folder = normalizeFolderPath(path);
  if (!dirExists(folder)) return "Folder does not exist: " + folder;
  // The launcher gets the normalised folder, while a launch failure quotes the path as the caller
  // gave it.
  return startFileManager(folder, path, launch);
}

std::optional<std::string> openPackageFolder(std::string_view packagePath, const FolderLauncher& launch) {
  const std::string folder = packageFolderFor(packagePath);
  if (!dirExists(folder)) return "Package folder does not exist: " + folder;
  return startFileManager(folder, folder, launch);
}

}  // namespace sorvia
