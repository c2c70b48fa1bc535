/*
 * Reads, writes, appends, renames and removes files and folders through the object that
 * platform::fileSystem() returns, keeping no state between calls. Replacing and create-once writes
 * share one path: fill a working file, flush it, move it onto the real name, then sync the folder.
 * Journals hold lines that end in a line feed, so an append cut short shows as text after the last
 * one; appending, repairing and reading all rely on that mark. Failures travel as
 * filesystem_error, whose code several functions test to tell an absent or taken name from other
 * errors.
 */
#include "core/util/files.h"

#include <system_error>

#include "core/util/ids.h"
#include "core/util/working_file.h"
#include "platform/file_system.h"

namespace sorvia {
namespace {

using platform::OpenMode;

platform::FileSystem& files() { return platform::fileSystem(); }

[[noreturn]] void fail(const char* what, const fs::path& p, std::errc err) {
  throw fs::filesystem_error(what, p, std::make_error_code(err));
}

bool isMissing(const fs::filesystem_error& e) { return e.code() == std::errc::no_such_file_or_directory; }

// Writes and flushes a fresh file (which must not exist when exclusive).
void writeSynced(const fs::path& p, std::string_view bytes, bool exclusive) {
  auto file = files().open(p, exclusive ? OpenMode::createNew : OpenMode::replace);
  file->write(bytes.data(), bytes.size());
  // The flush must come before the caller's rename; otherwise the new name could reach the disk
  // ahead of the content and show a partial file after a power loss.
  file->sync();
  file->close();
}

fs::path parentOrDot(const fs::path& p) {
  // A bare name such as "a.json" has an empty parent path, so "." stands for the current folder.
  fs::path parent = p.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// The folder and its missing parents; with durable, the parent of each folder made is synced.
void createFolders(const fs::path& folder, bool durable) {
  const auto status = files().status(folder, true);
  if (status) {
    if (status->kind != EntryKind::directory) fail("cannot create folder", folder, std::errc::file_exists);
    return;
  }
  const fs::path parent = folder.parent_path();
  // The recursion ends at an empty parent or at a root, which is its own parent. For "a/b/c" with
  // only "a" present, "a/b" is made first, then "a/b/c".
  if (!parent.empty() && parent != folder) createFolders(parent, durable);
  try {
    files().createDirectory(folder);
  } catch (const fs::filesystem_error& e) {
    // Made by someone else in the meantime, who also makes it durable.
    if (e.code() != std::errc::file_exists || entryKind(folder) != EntryKind::directory) throw;
    return;
  }
  if (durable) files().syncDirectory(parentOrDot(folder));
}

std::string readAll(platform::File& file, std::uint64_t sizeHint) {
  // Read straight into the string, so that a photo of megabytes is copied once, by the system;
  // what lies past the size the file had when opened (it grew meanwhile) is appended.
  std::string out(static_cast<std::size_t>(sizeHint), '\0');
  std::size_t length = 0;
  char more[1 << 16];
  for (;;) {
    // A full buffer does not prove the end of the file: a 10-byte file takes one read of 10 bytes
    // and another that returns 0.
    if (length < out.size()) {
      const std::size_t n = file.read(out.data() + length, out.size() - length);
      if (n == 0) break;
      length += n;
    } else {
      const std::size_t n = file.read(more, sizeof more);
      if (n == 0) break;
      out.append(more, n);
      length += n;
    }
  }
  // If the file shrank after it was sized, the unfilled zero bytes are cut off here.
  out.resize(length);
  return out;
}

}  // namespace

std::string readFileBytes(const fs::path& file) {
  auto content = readFileIfExists(file);
  if (!content) fail("cannot open file", file, std::errc::no_such_file_or_directory);
  return std::move(*content);
}

std::optional<std::string> readFileIfExists(const fs::path& file) {
  std::unique_ptr<platform::File> handle;
  try {
    handle = files().open(file, OpenMode::read, true);
  } catch (const fs::filesystem_error& e) {
    if (isMissing(e)) return std::nullopt;
    throw;
  }
  // Reading stays outside the try, so an error at this stage is never mistaken for a missing file.
  return readAll(*handle, handle->status().size);
}

std::string readFileHead(const fs::path& file, std::size_t maxBytes) {
  const auto handle = files().open(file, OpenMode::read, true);
  // The whole maxBytes is allocated up front, even for a shorter file, so callers should keep it
  // modest.
  std::string out(maxBytes, '\0');
  std::size_t length = 0;
  while (length < out.size()) {
    const std::size_t n = handle->read(out.data() + length, out.size() - length);
    if (n == 0) break;
    length += n;
  }
  out.resize(length);
  return out;
}

void syncPath(const fs::path& path, bool followLinks) {
  const auto status = files().status(path, followLinks);
  if (!status) fail("cannot open for sync", path, std::errc::no_such_file_or_directory);
  if (status->kind == EntryKind::directory) {
    files().syncDirectory(path);
  } else {
    files().open(path, OpenMode::read, followLinks)->sync();
  }
}

void writeFileReplacing(const fs::path& file, std::string_view bytes) {
  const fs::path tmp = workingFilePath(file, ".tmp");
  try {
    writeSynced(tmp, bytes, false);
    files().rename(tmp, file);
  } catch (const fs::filesystem_error&) {
    // A full disk leaves a short or empty working file that nothing would ever read.
    try {
      files().removeFile(tmp);
    } catch (const fs::filesystem_error&) {
    }
    // Rethrows the error of the write or rename; the inner catch has ended by now, so a failed
    // cleanup cannot take its place.
    throw;
  }
  // The new name lives in the folder's entries and lasts through a power loss only once these are
  // synced. An error here is thrown although the target already has its new content.
  files().syncDirectory(parentOrDot(file));
}

void writeFileDirect(const fs::path& file, std::string_view bytes) {
  auto handle = files().open(file, OpenMode::replace, true);
  handle->write(bytes.data(), bytes.size());
  handle->close();
}

bool createFileOnce(const fs::path& file, std::string_view bytes) {
  // This check only saves work. Another process may still take the name afterwards, and the rename
  // below settles that case.
  if (entryKind(file)) return false;
  // Six random bytes give 12 hex digits, so that simultaneous creators of one file fill separate
  // working files.
  const fs::path tmp = workingFilePath(file, "." + toHexLower(secureRandomBytes(6).data(), 6) + ".part");
  writeSynced(tmp, bytes, true);
  try {
    files().renameNoReplace(tmp, file);
  } catch (const fs::filesystem_error& e) {
    try {
      files().removeFile(tmp);
    } catch (const fs::filesystem_error&) {
    }
    // Losing the race for the name counts the same as finding it taken at the start.
    if (e.code() == std::errc::file_exists) return false;
    throw fs::filesystem_error("cannot create file", tmp, file, e.code());
  }
  files().syncDirectory(parentOrDot(file));
  return true;
}

void renameNoReplace(const fs::path& from, const fs::path& to) { files().renameNoReplace(from, to); }

void appendJournalLine(const fs::path& file, std::string_view line) {
  // Must be asked before the open, which creates a missing journal.
  const bool creates = !entryKind(file);
  auto handle = files().open(file, OpenMode::append);
  std::string record;
  const std::uint64_t size = handle->status().size;
  if (size > 0) {
    char last = '\n';
    if (handle->readAt(size - 1, &last, 1) != 1) fail("cannot read journal", file, std::errc::io_error);
    // With "a\nb" in the file, appending "c" writes "\nc\n": the torn "b" becomes a line of its
    // own.
    if (last != '\n') record += '\n';
  }
  // The line must hold no line feed itself, or readJournalLines would return it as several lines.
  record.append(line);
  record += '\n';
  handle->write(record.data(), record.size());
  handle->sync();
  handle->close();
  // The first line made the journal: without its name in the folder the line is lost too.
  if (creates) files().syncDirectory(parentOrDot(file));
}

bool dropTornJournalTail(const fs::path& file) {
  std::unique_ptr<platform::File> handle;
  try {
    handle = files().open(file, OpenMode::readWrite);
  } catch (const fs::filesystem_error& e) {
    if (isMissing(e)) return false;
    throw;
  }
  const std::uint64_t size = handle->status().size;
  std::uint64_t end = size;
  char buf[4096];
  std::uint64_t keep = 0;
  bool found = false;
  // Searches backwards in blocks for the last line feed. A 5000-byte file without one in its final
  // 4096 bytes is read from 904 to 5000, then from 0 to 904.
  while (end > 0 && !found) {
    const std::uint64_t start = end > sizeof buf ? end - sizeof buf : 0;
    const auto want = static_cast<std::size_t>(end - start);
    // A short read means the size no longer holds, so the function fails rather than cut at a
    // wrong place.
    if (handle->readAt(start, buf, want) != want) fail("cannot read journal", file, std::errc::io_error);
    for (std::size_t i = want; i > 0; --i) {
      if (buf[i - 1] == '\n') {
        // The line feed itself is kept: for "a\nbc" it is found at i = 2, and the file is cut from
        // 4 bytes to 2.
        keep = start + i;
        found = true;
        break;
      }
    }
    end = start;
  }
  // Equal for an empty file and for one that ends in a line feed. Without a single line feed, keep
  // is still 0 and the whole content is dropped.
  if (keep == size) return false;
  handle->truncate(keep);
  handle->sync();
  handle->close();
  return true;
}

JournalLines readJournalLines(const fs::path& file) {
  JournalLines out;
  auto content = readFileIfExists(file);
  if (!content) return out;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = content->find('\n', start);
    if (nl == std::string::npos) break;
    out.lines.emplace_back(content->substr(start, nl - start));
    start = nl + 1;
  }
  // "a\nb" gives the line "a" and the tail "b"; after "a\n" start equals the size and there is no
  // tail.
  if (start < content->size()) out.tornTail = content->substr(start);
  return out;
}

std::optional<EntryKind> entryKind(const fs::path& path) {
  const auto status = files().status(path);
  if (!status) return std::nullopt;
  return status->kind;
}

std::vector<DirEntry> listDirectory(const fs::path& folder) { return files().list(folder); }

bool removeTree(const fs::path& path) {
  const auto status = files().status(path);
  if (!status) return false;
  if (status->kind == EntryKind::directory) {
    if (status->readOnly) files().setReadOnly(path, false);
    // Children go first because the folder must be empty to be removed. A link to a folder is
    // listed as a link, so it takes the other branch and its target is left alone.
    for (const auto& entry : listDirectory(path)) removeTree(entry.path);
    files().removeDirectory(path);
  } else {
    if (status->kind == EntryKind::file && status->readOnly) files().setReadOnly(path, false);
    files().removeFile(path);
  }
  return true;
}

std::optional<platform::FileStatus> fileStatus(const fs::path& path, bool followLinks) {
  return files().status(path, followLinks);
}

std::uint64_t fileSize(const fs::path& file) {
  const auto status = files().status(file, true);
  if (!status) fail("cannot read file size", file, std::errc::no_such_file_or_directory);
  if (status->kind == EntryKind::directory) fail("cannot read file size", file, std::errc::is_a_directory);
  if (status->kind != EntryKind::file) fail("cannot read file size", file, std::errc::not_supported);
  return status->size;
}

void createDirectories(const fs::path& folder) { createFolders(folder, false); }

bool createDirectory(const fs::path& folder) {
  try {
    files().createDirectory(folder);
    return true;
  } catch (const fs::filesystem_error& e) {
    if (e.code() != std::errc::file_exists) throw;
    // The error code does not say what holds the name. If no folder is found there, the original
    // error goes on to the caller.
    const auto status = files().status(folder, true);
    if (!status || status->kind != EntryKind::directory) throw;
    return false;
  }
}

bool hiddenByName(const fs::path& path) { return path.filename().native().starts_with('.'); }

void hideIfDotNamed(const fs::path& path) noexcept {
  if (!hiddenByName(path)) return;
  try {
    files().setHidden(path, true);
  } catch (...) {
  }
}

bool isDirectory(const fs::path& path) noexcept {
  try {
    const auto status = files().status(path, true);
    return status && status->kind == EntryKind::directory;
  } catch (...) {
    return false;
  }
}

fs::path canonicalPath(const fs::path& path) { return files().canonical(path); }

fs::path weaklyCanonicalPath(const fs::path& path) {
  fs::path existing;
  auto part = path.begin();
  // Stops at the first component that does not exist and leaves part pointing to it. If
  // "/data/link" leads to "/srv" and "new" is absent, "/data/link/new/x" becomes "/srv/new/x".
  for (; part != path.end(); ++part) {
    fs::path longer = existing / *part;
    if (!files().status(longer, true)) break;
    existing = std::move(longer);
  }
  // When not even the first component exists, out starts empty and a relative path stays relative.
  fs::path out = existing.empty() ? existing : files().canonical(existing);
  for (; part != path.end(); ++part) out /= *part;
  return out.lexically_normal();
}

bool removeFile(const fs::path& path) {
  try {
    files().removeFile(path);
    return true;
  } catch (const fs::filesystem_error& e) {
    if (isMissing(e)) return false;
    throw;
  }
}

void renameReplacing(const fs::path& from, const fs::path& to) { files().rename(from, to); }

void createDirectoriesDurably(const fs::path& folder) { createFolders(folder, true); }

std::string pathToUtf8(const fs::path& path) {
  auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

fs::path utf8ToPath(std::string_view text) {
  // The char8_t text makes the path read the bytes as UTF-8, not in the system's narrow encoding.
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace sorvia
