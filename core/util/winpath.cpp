/*
 * Compares and tidies Windows-style paths as plain text, without asking the file system. Both
 * comparisons fold each path into one key, lower-cased and with "/" between parts, and then work
 * on the keys alone. normalizeWindowsPath does not use that key: it keeps the letter case and
 * rebuilds the path with "\".
 */
#include "core/util/winpath.h"

#include <vector>

#include "core/util/text.h"

namespace sorvia {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Length of a root prefix: "c:/", "c:", "//server/share/" style or "/". Counted on a key
// whose separators are already "/".
std::size_t rootLength(std::string_view key) {
  if (key.size() >= 2 && key[1] == ':') return key.size() >= 3 && key[2] == '/' ? 3 : 2;
  if (!key.empty() && key[0] == '/') return 1;
  return 0;
}

}  // namespace

std::string windowsPathKey(std::string_view path) {
  std::string key = toLowerAscii(path);
  for (char& c : key) {
    if (c == '\\') c = '/';
  }
  // Measured after the slashes are unified: "C:\" becomes "c:/" with a root of 3 and keeps its
  // slash, while "C:\a\" shrinks to "c:/a".
  std::size_t root = rootLength(key);
  while (key.size() > root && key.back() == '/') key.pop_back();
  return key;
}

bool windowsPathEquals(std::string_view a, std::string_view b) { return windowsPathKey(a) == windowsPathKey(b); }

bool windowsPathIsWithin(std::string_view child, std::string_view parent) {
  std::string c = windowsPathKey(child);
  std::string p = windowsPathKey(parent);
  if (c == p) return true;
  if (c.size() <= p.size() || c.compare(0, p.size(), p) != 0) return false;
  return p.back() == '/' || c[p.size()] == '/';
}

std::string normalizeWindowsPath(std::string_view path) {
  std::string prefix;
  std::size_t i = 0;
  if (path.size() >= 2 && path[1] == ':') {
    prefix = std::string(path.substr(0, 2));
    i = 2;
  } else if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    prefix = "\\\\";
    i = 2;
  }
  bool absolute = i < path.size() && isSeparator(path[i]);
  if (prefix == "\\\\") absolute = false;  // UNC: the server name follows directly
  std::vector<std::string> parts;
  std::string current;
  auto flush = [&] {
    if (current.empty() || current == ".") {
      // dropped
    } else if (current == "..") {
      // A ".." removes the last named part. With none left it is dropped after a root or prefix
      // but kept in a relative path, so "a\..\..\b" gives "..\b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute && prefix.empty()) {
        parts.push_back(current);
      }
    } else {
      parts.push_back(current);
    }
    current.clear();
  };
  for (; i < path.size(); ++i) {
    if (isSeparator(path[i])) {
      flush();
    } else {
      current += path[i];
    }
  }
  // The last part may have no separator after it and would otherwise stay behind in `current`.
  flush();
  std::string out = prefix;
  if (absolute) out += '\\';
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '\\';
    out += parts[k];
  }
  // Reached by an empty path and by one that cancels itself out, such as "a\..".
  if (out.empty()) out = ".";
  return out;
}

}  // namespace sorvia
