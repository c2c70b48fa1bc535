#pragma once
// Shows a folder the application made (a project folder, an output folder, the folder of a
// package file) in the system's file manager.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sorvia {

// Starts the file manager on a folder; throws when the program cannot be started.
using FolderLauncher = std::function<void(const std::string& folder)>;

// The platform's own launcher (explorer.exe on Windows, xdg-open on Linux).
FolderLauncher systemFolderLauncher();

enum class PathStyle { windows, posix };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::posix;
#endif

// Windows: "/" becomes "\", repeated separators and "." parts go, ".." parts are resolved.
// POSIX: the same lexical rules with "/". A trailing separator is dropped except at a root.
std::string normalizeFolderPath(std::string_view path, PathStyle style = kNativePathStyle);

// The folder that holds a package file: the parent of its normalised path.
std::string packageFolderFor(std::string_view packagePath, PathStyle style = kNativePathStyle);

// Nothing on success, else a message for the user. The launcher is started detached; the
// file manager is neither waited for nor asked for its exit code.
std::optional<std::string> openFolderInExplorer(std::string_view path,
                                                const FolderLauncher& launch = systemFolderLauncher());

std::optional<std::string> openPackageFolder(std::string_view packagePath,
                                             const FolderLauncher& launch = systemFolderLauncher());

}  // namespace sorvia
