#pragma once
// Comparisons "as Windows paths": ASCII letter case and the kind of slash do not matter.
// The guards that keep the application out of the photographer's folders use these on every
// platform, so that a path typed with other case or slashes cannot slip past them.

#include <string>
#include <string_view>

namespace sorvia {

// Lower-cases ASCII letters, turns "\" into "/" and drops trailing separators (except a
// root such as "/" or "c:/").
std::string windowsPathKey(std::string_view path);

bool windowsPathEquals(std::string_view a, std::string_view b);

// True when child equals parent or lies below it (component-wise, so "C:/ab" is not inside
// "C:/a").
bool windowsPathIsWithin(std::string_view child, std::string_view parent);

// Every "/" becomes "\", repeated separators and "." parts go, ".." parts are resolved,
// and a trailing separator is dropped (except after a drive root).
std::string normalizeWindowsPath(std::string_view path);

}  // namespace sorvia
