#pragma once
// The durable-file toolkit that every store writes through, over the platform's file system
// seam (platform/file_system.h), so a test double of the seam sees every write and flush.
//
// Errors are reported as std::filesystem::filesystem_error unless a function says otherwise.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace sorvia {

namespace fs = std::filesystem;

// Whole-file read. Throws when the file is missing or unreadable.
std::string readFileBytes(const fs::path& file);

// Like readFileBytes, but a missing file gives nothing (other errors still throw).
std::optional<std::string> readFileIfExists(const fs::path& file);

// The first maxBytes of the file (all of it when shorter). Throws like readFileBytes.
std::string readFileHead(const fs::path& file, std::size_t maxBytes);

// Writes the bytes to "<name>.tmp" (a shorter working name for a name near the limit) beside the target, flushes it to disk, renames it over
// the target and syncs the folder. A reader sees the old content or the new, never a mix.
void writeFileReplacing(const fs::path& file, std::string_view bytes);

// Writes straight over the file without temporary or sync (the small files of the data
// folder whose write failures are ignored).
void writeFileDirect(const fs::path& file, std::string_view bytes);

// Creates the file with the bytes only if no entry of that name exists: the content is
// written and flushed under a temporary name first, then moved onto the name without
// replacing, so a crash never leaves half a record under the real name. Returns false
// (and leaves nothing behind) when the name is already taken.
bool createFileOnce(const fs::path& file, std::string_view bytes);

// Renames a file or folder; fails with errc::file_exists instead of replacing anything
// (on Linux a plain rename would replace an empty folder or any file).
void renameNoReplace(const fs::path& from, const fs::path& to);

// Flushes a file's content or a folder's entries to disk; a link in the last component is
// followed unless followLinks is false, when flushing one fails.
void syncPath(const fs::path& path, bool followLinks = true);

// Appends one line (a "\n" is added) with a single write and a data sync; the line that creates
// the journal also syncs its folder. When the file ends in a torn line, a line feed goes first
// so the torn text is never merged with the new line.
void appendJournalLine(const fs::path& file, std::string_view line);

// Cuts a journal back to its last complete line, dropping what an append that was cut short
// left after it, and flushes the change. Returns true when something was dropped; a missing
// file gives false.
bool dropTornJournalTail(const fs::path& file);

struct JournalLines {
  std::vector<std::string> lines;  // complete lines, without their "\n"
  std::optional<std::string> tornTail;  // text after the last "\n", when any
};

// Reads a journal; a missing file gives no lines.
JournalLines readJournalLines(const fs::path& file);

using platform::DirEntry;
using platform::EntryKind;

// Direct entries of a folder, never following links (a link is reported as a link, even
// when it points to a folder). Order is the file system's. Throws when the folder cannot be
// listed.
std::vector<DirEntry> listDirectory(const fs::path& folder);

// Kind of the entry itself (links not followed); nothing when it does not exist.
std::optional<EntryKind> entryKind(const fs::path& path);

// Removes a file, link or folder tree without ever following links, clearing read-only
// attributes that stand in the way. Returns false when nothing was there.
bool removeTree(const fs::path& path);

// Status of the entry itself (or, with followLinks, of what a link leads to); nothing when it
// does not exist.
std::optional<platform::FileStatus> fileStatus(const fs::path& path, bool followLinks = false);

// Size of the file the path leads to, links followed; throws when there is none
// (errc::no_such_file_or_directory) or it is not a file (errc::is_a_directory, ...).
std::uint64_t fileSize(const fs::path& file);

// Creates the folder and any missing parents; an existing folder is fine, anything else of
// that name is errc::file_exists.
void createDirectories(const fs::path& folder);

// Creates one folder; false when a folder of that name (or a link to one) is there already,
// errc::file_exists when anything else is.
bool createDirectory(const fs::path& folder);

// True when the path leads to a folder, links followed; an error counts as no.
bool isDirectory(const fs::path& path) noexcept;

// Whether the entry's name is one that hides it: it starts with ".".
bool hiddenByName(const fs::path& path);

// Gives an entry the application made under such a name the system's hidden attribute, so
// that Explorer hides it as Linux does by the name alone. A failure is ignored: the attribute
// only keeps the entry out of sight.
void hideIfDotNamed(const fs::path& path) noexcept;

// The absolute path with every link and "." or ".." resolved; the path must exist.
fs::path canonicalPath(const fs::path& path);

// Like canonicalPath for the longest leading part that exists, with the rest appended and
// the whole lexically normalised (the rules of std::filesystem::weakly_canonical).
fs::path weaklyCanonicalPath(const fs::path& path);

// Removes a file or link; false when nothing was there.
bool removeFile(const fs::path& path);

// Renames a file, replacing one of the target name (not made durable: sync the folder).
void renameReplacing(const fs::path& from, const fs::path& to);

// Like createDirectories, and the folders it creates survive a power loss: the parent of each
// one is synced once it is made.
void createDirectoriesDurably(const fs::path& folder);

// Converts between paths and UTF-8 text.
std::string pathToUtf8(const fs::path& path);
fs::path utf8ToPath(std::string_view text);

}  // namespace sorvia
