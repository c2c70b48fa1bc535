/*
 * Walks a folder tree and returns its photos, sorted by path and with unique ids. Folders wait on
 * a stack; each file met is filtered by name, checked, measured and given an id from its relative
 * path. Sorting comes before the removal of repeated ids, because the first in order is the one
 * kept. An unreadable source folder ends the scan with an exception, while trouble with a
 * subfolder or a single file becomes an issue and the walk goes on. Cancelling throws, so no
 * partial result is returned.
 */
#include "core/photos/scanner.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/util/files.h"
#include "core/util/text.h"

namespace sorvia {

namespace {

// Counts all regular files, not only photos: with 450 files, progress reports 200, 400 and finally
// 450.
constexpr int kProgressEvery = 200;

struct PendingFolder {
  std::filesystem::path path;
  std::string relative;  // "" for the source folder, else "a/b"
};

std::string errorMessage(const std::error_code& code) { return code.message(); }

}  // namespace

std::string PhotoScanner::normalizeRelativePath(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool PhotoScanner::isPhotoFileName(std::string_view name) {
  auto dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension, so ".jpg" alone is no photo while
  // "a.b.JPG" is.
  if (dot == std::string_view::npos || dot == 0) return false;
  auto ext = toLowerAscii(name.substr(dot));
  return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".webp";
}

ScanResult PhotoScanner::scan(const std::string& sourceFolder, const ScanOptions& options) const {
  // Both callbacks are optional; calling an empty std::function would throw.
  auto cancelled = [&] { return options.isCancelled && options.isCancelled(); };
  auto progress = [&](int count) {
    if (options.onProgress) options.onProgress(count);
  };

  const auto root = utf8ToPath(sourceFolder);
  if (!isDirectory(root)) {
    throw ScanException("Folder does not exist: " + sourceFolder);
  }

  ScanResult result;
  result.sourceFolder = sourceFolder;
  int filesMet = 0;
  // An explicit stack keeps deep trees from using up the call stack. The visiting order does not
  // affect the photos, which are sorted later, but issues keep it.
  std::vector<PendingFolder> stack{{root, ""}};

  while (!stack.empty()) {
    if (cancelled()) throw ScanCancelledException();
    PendingFolder folder = std::move(stack.back());
    stack.pop_back();

    std::vector<DirEntry> entries;
    try {
      entries = listDirectory(folder.path);
    } catch (const std::filesystem::filesystem_error& e) {
      // Only the source folder has an empty relative path, so this tells it apart from a
      // subfolder.
      if (folder.relative.empty()) throw ScanException("Cannot read folder: " + errorMessage(e.code()));
      result.issues.push_back({pathToUtf8(folder.path), errorMessage(e.code())});
      continue;
    }

    for (auto& entry : entries) {
      // Built up beside the real path: "a" under the source folder, then "a/b.jpg" inside it.
      auto relative = folder.relative.empty() ? entry.name : folder.relative + "/" + entry.name;
      if (entry.kind == EntryKind::directory) {
        stack.push_back({entry.path, std::move(relative)});
        continue;
      }
      if (entry.kind != EntryKind::file) continue;

      ++filesMet;
      if (filesMet % kProgressEvery == 0) {
        progress(filesMet);
        // Checked here too, so that one very large folder cannot hold up a cancel until it is
        // finished.
        if (cancelled()) throw ScanCancelledException();
      }
      if (!isPhotoFileName(entry.name)) {
        ++result.skipped;
        continue;
      }
      // Photo records and the manifest are UTF-8; a name from another encoding (possible on
      // Linux) is reported rather than failing the whole preview run later.
      if (!isValidUtf8(relative)) {
        result.issues.push_back({toValidUtf8(pathToUtf8(entry.path)), "File name is not valid UTF-8"});
        continue;
      }
      std::uint64_t size = 0;
      try {
        size = fileSize(entry.path);
      } catch (const std::filesystem::filesystem_error& e) {
        result.issues.push_back({pathToUtf8(entry.path), errorMessage(e.code())});
        continue;
      }
      auto rel = normalizeRelativePath(relative);
      // Must come before rel is moved into the record. The record keeps the path's letter case,
      // the id does not.
      auto id = photoIdForRelativePath(rel);
      result.photos.push_back({std::move(id), entry.name, std::move(rel), static_cast<std::int64_t>(size)});
    }
  }

  // Makes the outcome independent of the order in which folders are listed, including which photo
  // of a shared id stays.
  std::sort(result.photos.begin(), result.photos.end(), [](const PhotoRecord& a, const PhotoRecord& b) {
    return compareUtf16(a.relativeSourcePath, b.relativeSourcePath) < 0;
  });

  // Paths that differ only in letter case share a photo id; two of them would make two
  // workers write the same preview. The first in order stays, the others become issues.
  std::unordered_map<std::string, std::string> firstPathById;
  std::vector<PhotoRecord> unique;
  unique.reserve(result.photos.size());
  for (auto& photo : result.photos) {
    // For "A/x.jpg" and "a/X.jpg" the second insertion fails and it->second still names the first
    // path. The photo is moved only when inserted, so its path can still be read for the issue.
    auto [it, inserted] = firstPathById.try_emplace(photo.photoId, photo.relativeSourcePath);
    if (inserted) {
      unique.push_back(std::move(photo));
    } else {
      result.issues.push_back({pathToUtf8(root / utf8ToPath(photo.relativeSourcePath)),
                               "Same name as " + it->second + " apart from letter case"});
    }
  }
  result.photos = std::move(unique);

  // Reports the total even when it is 0 or falls between two intervals; an exact multiple such as
  // 400 is reported twice.
  progress(filesMet);
  return result;
}

}  // namespace sorvia
