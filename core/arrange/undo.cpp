/*
 * Undoes a committed arrangement by moving its folder aside inside the output root, and settles
 * undos that an exit cut short. The records are checked first, then the arranged folder is
 * compared with operation.json, and only after both does the code journal undo_begin, move the
 * folder and write undo.json. A Pending object carries what the checks found to the steps that
 * write, so their order is fixed. Recovery takes the last undo_begin and looks for the arrangement
 * marker at both ends of the move to learn whether it happened. The record readers defined here
 * also serve the start-up recovery.
 */
#include "core/arrange/undo.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "core/arrange/original_access.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/text.h"

namespace sorvia {
namespace {

using Kind = ArrangeExceptionKind;

// An id is "arr_" followed by 32 lowercase hex digits, 36 characters in all. It is used as a
// folder name under the project, so this also keeps separators and ".." out of the path.
bool isArrangementId(std::string_view id) {
  if (id.size() != 36 || id.substr(0, 4) != "arr_") return false;
  return std::all_of(id.begin() + 4, id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Orders by UTF-16 code units, which differs from byte order beyond U+FFFF: U+1F600 starts with
// the unit D83D and sorts before U+FF01, while its UTF-8 bytes would sort after it.
bool lessByCodeUnits(const std::string& a, const std::string& b) { return compareUtf16(a, b) < 0; }

// The reference points into the given object, which must outlive it.
const Json& requiredObject(const Json& object, std::string_view key) {
  const Json* v = findMember(object, key);
  if (!v || !v->is_object()) throw ArrangeRecordError(std::string(key) + " is not an object");
  return *v;
}

// Record times are written in milliseconds while a file's time can be finer, so both sides are cut
// before comparing: 10.1234567 s on disk equals 10.123 s in the record. floor rounds down before
// 1970 too, where a plain cast would round towards zero.
Timestamp floorMillis(Timestamp t) { return std::chrono::floor<std::chrono::milliseconds>(t); }

UndoResult refused(UndoRefusal refusal, std::optional<std::string> detail = std::nullopt) {
  UndoResult r;
  r.outcome = UndoOutcome::refused;
  r.refusal = refusal;
  r.detail = std::move(detail);
  return r;
}

// Used by the undo and by its recovery, so both write the same shape and differ in the
// reconstructed flag. The deleted list is empty because the folder is moved whole. outputRoot is
// passed as Json so that recovery can write null when the journal has none.
Json undoRecord(const std::string& id, Timestamp undoneAt, bool reconstructed, const std::string& from,
                const std::string& to, const Json& outputRoot, Timestamp keepUntil) {
  Json j = Json::object();
  j["schema_version"] = 1;
  j["arrangement_id"] = id;
  j["undone_at"] = formatIsoMillis(undoneAt);
  j["reconstructed"] = reconstructed;
  j["moved_from"] = from;
  j["moved_to"] = to;
  j["output_root"] = outputRoot;
  j["deleted"] = Json::array();
  Json retention = Json::object();
  retention["keep_until"] = formatIsoMillis(keepUntil);
  retention["purge"] = "only after keep_until, and only when the photographer asks";
  j["retention"] = std::move(retention);
  return j;
}

// The arranged folder: at its planned place, or renamed by the photographer inside the output root.
std::optional<fs::path> locateArrangedFolder(const fs::path& outputRoot, const std::string& runFolder,
                                             const std::string& id) {
  const fs::path planned = outputRoot / utf8ToPath(runFolder);
  // The planned place is tried first and saves the listing. The marker's id decides, not the name,
  // which is how a renamed folder is still found.
  if (hasArrangementMarker(planned, id)) return planned;
  try {
    for (const auto& entry : listDirectory(outputRoot)) {
      // Only direct children of the output root are looked at, so a folder moved deeper is not
      // found. Names that start with a dot are passed over.
      if (entry.kind != EntryKind::directory || entry.name.starts_with(".")) continue;
      if (hasArrangementMarker(entry.path, id)) return entry.path;
    }
  } catch (const fs::filesystem_error&) {
  }
  // An output root that cannot be listed ends here too, and the caller reports the folder as
  // missing.
  return std::nullopt;
}

// What operation.json says of one created file. The maps that hold it are keyed by the path
// relative to the arranged folder.
struct ExpectedFile {
  std::int64_t size;
  std::string sha256;
  Timestamp modified;
};

// Walks depth first and reports what is extra, changed, a link or unreadable. What is missing
// cannot be seen from here, so the paths met are collected in seenFiles and seenFolders for the
// caller to compare. A listing error is not caught and ends the whole walk.
void walkArranged(const fs::path& folder, const std::string& prefix, const std::map<std::string, ExpectedFile>& files,
                  const std::set<std::string>& folders, std::set<std::string>& seenFiles,
                  std::set<std::string>& seenFolders, std::vector<UndoConflict>& conflicts) {
  for (const auto& entry : listDirectory(folder)) {
    std::string path = prefix.empty() ? entry.name : prefix + "/" + entry.name;
    // The recorded paths are split on '/', so the lookups below need the same separator.
    std::replace(path.begin(), path.end(), '\\', '/');
    // A link is neither followed nor marked as seen, so one that took the place of a recorded file
    // is reported twice, as a link and as a missing file.
    if (entry.kind == EntryKind::link) {
      conflicts.push_back({UndoConflictKind::link, path});
    } else if (entry.kind == EntryKind::directory) {
      seenFolders.insert(path);
      if (!folders.count(path)) conflicts.push_back({UndoConflictKind::extraFolder, path});
      // An extra folder is walked as well: a new folder "x" holding "1.jpg" gives extraFolder x
      // and extraFile x/1.jpg.
      walkArranged(entry.path, path, files, folders, seenFiles, seenFolders, conflicts);
    } else {
      // Marked before the checks, so that a changed or unreadable file is not reported as missing
      // too.
      seenFiles.insert(path);
      const auto expected = files.find(path);
      if (expected == files.end()) {
        conflicts.push_back({UndoConflictKind::extraFile, path});
        continue;
      }
      // Trouble with one file becomes a conflict of its own and the walk goes on. A file that
      // vanished since the listing is thrown as a file-system error to reach the same handler.
      try {
        const auto st = fileStatus(entry.path);
        if (!st) {
          throw fs::filesystem_error("cannot read status", entry.path, std::make_error_code(std::errc::no_such_file_or_directory));
        }
        // A different size settles the matter without reading the content.
        if (static_cast<std::int64_t>(st->size) != expected->second.size) {
          conflicts.push_back({UndoConflictKind::modifiedFile, path});
          continue;
        }
        const Timestamp modified = modificationTimeOf(*st);
        // Opened and saved unchanged: only the time moved, so the content decides.
        if (floorMillis(modified) != floorMillis(expected->second.modified) &&
            sha256OfFile(entry.path) != expected->second.sha256) {
          conflicts.push_back({UndoConflictKind::modifiedFile, path});
        }
      } catch (const fs::filesystem_error&) {
        conflicts.push_back({UndoConflictKind::unreadable, path});
      }
    }
  }
}

}  // namespace

// An absent key gives no value, but a null or any other type throws. Callers for whom null is
// allowed, as with output_root, test for it before they call.
std::optional<std::string> recordText(const Json& object, std::string_view key) {
  const Json* v = findMember(object, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw ArrangeRecordError(std::string(key) + " is not a text");
  return v->get<std::string>();
}

std::string requiredRecordText(const Json& object, std::string_view key) {
  auto v = recordText(object, key);
  if (!v) throw ArrangeRecordError(std::string(key) + " is missing");
  return *v;
}

// A missing key, a value that is not a text and a text that does not parse as a time all throw
// ArrangeRecordError, with different messages.
Timestamp requiredRecordTime(const Json& object, std::string_view key) {
  const auto t = parseIsoStrict(requiredRecordText(object, key));
  if (!t) throw ArrangeRecordError(std::string(key) + " is not a time");
  return *t;
}

// An unreadable file, malformed JSON and JSON that is not an object all give no value. A caller
// that must tell an absent file from a damaged one has to ask entryKind first, as checkRecords
// does.
std::optional<Json> readRecordObject(const fs::path& file) {
  try {
    Json j = parseJsonStrict(readFileBytes(file));
    if (j.is_object()) return j;
  } catch (const JsonParseError&) {
  } catch (const fs::filesystem_error&) {
  }
  return std::nullopt;
}

std::vector<fs::path> listRecordFolders(const fs::path& projectDirectory) {
  const fs::path arrangements = projectDirectory / "arrangements";
  std::vector<fs::path> folders;
  // A project without an arrangements folder has no records, which is not an error. An error while
  // listing an existing one goes to the caller.
  if (!entryKind(arrangements)) return folders;
  for (const auto& entry : listDirectory(arrangements)) {
    // Names are not checked here, so a folder that is not named like an arrangement id is returned
    // as well.
    if (entry.kind == EntryKind::directory) folders.push_back(entry.path);
  }
  std::sort(folders.begin(), folders.end(),
            [](const fs::path& a, const fs::path& b) { return lessByCodeUnits(pathToUtf8(a), pathToUtf8(b)); });
  return folders;
}

// Every error counts as no marker, so false does not prove that the folder is absent. recoverOne
// therefore also asks whether anything is at the path before it decides.
bool hasArrangementMarker(const fs::path& folder, std::string_view arrangementId) noexcept {
  try {
    const auto marker = readRecordObject(folder / kMarkerFileName);
    if (!marker) return false;
    const Json* id = findMember(*marker, "arrangement_id");
    return id && id->is_string() && id->get_ref<const std::string&>() == arrangementId;
  } catch (...) {
    return false;
  }
}

// The last entry of the three types decides: begin, aborted, begin is unsettled, and begin,
// aborted is settled. undo_moved does not settle an undo, because undo.json may still be unwritten
// after it. Each entry must have a text as its type, or get_ref throws.
bool undoJournalUnsettled(const JournalContents& journal) {
  bool unsettled = false;
  for (const auto& entry : journal.entries) {
    const std::string& type = entry["type"].get_ref<const std::string&>();
    if (type == "undo_begin") {
      unsettled = true;
    } else if (type == "undo_aborted" || type == "undo_completed") {
      unsettled = false;
    }
  }
  return unsettled;
}

// Rethrows the exception to learn its type, so the pointer must not be null. The program's own
// kinds get fixed names, and the specific handlers stand before the general one because the first
// match wins.
std::string errorTypeName(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ArrangeException&) {
    return "ArrangeException";
  } catch (const ArrangeRecordError&) {
    return "ArrangeRecordError";
  } catch (const fs::filesystem_error&) {
    return "FileSystemError";
  } catch (const JsonParseError&) {
    return "JsonParseError";
  } catch (const std::exception& e) {
    int status = 0;
    // The demangled name is allocated with malloc and belongs to the caller, hence the free after
    // it is copied. On failure the pointer is null, which free accepts, and the mangled name is
    // used.
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(e).name();
    std::free(name);
    return out;
  } catch (...) {
    return "unknown error";
  }
}

const char* undoOutcomeName(UndoOutcome outcome) {
  // There is no default case, so a compiler can warn when a new enumerator is left out. The return
  // after the switch serves only values outside the enumeration.
  switch (outcome) {
    case UndoOutcome::undone: return "undone";
    case UndoOutcome::refused: return "refused";
    case UndoOutcome::failed: return "failed";
    case UndoOutcome::available: return "available";
  }
  return "refused";
}

const char* undoRefusalName(UndoRefusal refusal) {
  switch (refusal) {
    case UndoRefusal::unknownArrangement: return "unknownArrangement";
    case UndoRefusal::notCommitted: return "notCommitted";
    case UndoRefusal::alreadyUndone: return "alreadyUndone";
    case UndoRefusal::recordsDamaged: return "recordsDamaged";
    case UndoRefusal::folderMissing: return "folderMissing";
    case UndoRefusal::externalChanges: return "externalChanges";
    case UndoRefusal::targetExists: return "targetExists";
    case UndoRefusal::undoInterrupted: return "undoInterrupted";
  }
  return "unknownArrangement";
}

// The texts that say nothing was changed hold because a refusal is returned before
// moveFolderAside, the first step that writes.
std::string undoRefusalMessage(UndoRefusal refusal) {
  switch (refusal) {
    case UndoRefusal::unknownArrangement: return "There is no such arrangement.";
    case UndoRefusal::notCommitted: return "This arrangement did not finish, so there is nothing to undo.";
    case UndoRefusal::alreadyUndone: return "This arrangement was already undone.";
    case UndoRefusal::recordsDamaged: return "This arrangement's records are damaged, so it cannot be undone safely.";
    case UndoRefusal::folderMissing: return "The arranged folder can't be found.";
    case UndoRefusal::externalChanges:
      return "The arranged folder was changed after it was made, so it was not undone. Nothing was changed.";
    case UndoRefusal::targetExists:
      return "A folder for this arrangement already exists among the undone ones. Nothing was changed.";
    case UndoRefusal::undoInterrupted:
      return "An earlier undo was interrupted and needs attention. Nothing was changed.";
  }
  return "There is no such arrangement.";
}

const char* undoStepName(UndoStep step) {
  switch (step) {
    case UndoStep::beginJournaled: return "beginJournaled";
    case UndoStep::undoneFolderReady: return "undoneFolderReady";
    case UndoStep::movedAside: return "movedAside";
    case UndoStep::moveJournaled: return "moveJournaled";
    case UndoStep::recordWritten: return "recordWritten";
    case UndoStep::completeJournaled: return "completeJournaled";
  }
  return "unknown";
}

const char* undoConflictKindName(UndoConflictKind kind) {
  switch (kind) {
    case UndoConflictKind::missingFile: return "missingFile";
    case UndoConflictKind::missingFolder: return "missingFolder";
    case UndoConflictKind::modifiedFile: return "modifiedFile";
    case UndoConflictKind::extraFile: return "extraFile";
    case UndoConflictKind::extraFolder: return "extraFolder";
    case UndoConflictKind::link: return "link";
    case UndoConflictKind::unreadable: return "unreadable";
  }
  return "unreadable";
}

Json UndoConflict::toJson() const { return Json::object({{"kind", undoConflictKindName(kind)}, {"path", path}}); }

std::string UndoConflict::text() const { return std::string(undoConflictKindName(kind)) + ": " + path; }

std::string UndoResult::message() const {
  switch (outcome) {
    case UndoOutcome::available: return "This arrangement can be undone.";
    case UndoOutcome::undone: return "The arrangement was undone. Its folder was moved aside, not deleted.";
    case UndoOutcome::failed: return "The arrangement could not be undone. Nothing was changed.";
    // Leaves the switch so that the refusal picks the text; a result without one reads as an
    // unknown arrangement.
    case UndoOutcome::refused: break;
  }
  return undoRefusalMessage(refusal.value_or(UndoRefusal::unknownArrangement));
}

RealUndoFileOps::RealUndoFileOps(std::string outputRoot, std::string arrangementId,
                                 std::optional<std::string> photoFolder)
    : outputRoot_(std::move(outputRoot)), arrangementId_(std::move(arrangementId)), photoFolder_(std::move(photoFolder)) {}

// With no photo folder recorded nothing counts as inside it, and only the path checks of the
// callers remain.
bool RealUndoFileOps::insidePhotoFolder(const fs::path& path) const {
  return photoFolder_ && mayBeWithin(path, utf8ToPath(*photoFolder_));
}

// Accepts a single path, the undone folder directly under the output root, and throws before
// touching the disk for any other. An existing folder is kept; a file or link of that name is a
// storage error.
void RealUndoFileOps::ensureUndoneDirectory(const fs::path& path) {
  if (!hostPathEquals(path, utf8ToPath(outputRoot_) / kUndoneFolderName) || insidePhotoFolder(path)) {
    throw ArrangeException(Kind::safety, "unexpected folder: " + pathToUtf8(path));
  }
  try {
    const auto kind = entryKind(path);
    if (kind && kind != EntryKind::directory) {
      throw ArrangeException(Kind::storage, "the undone folder is not a folder");
    }
    if (!kind) platform::fileSystem().createDirectory(path);
    // Also when it is there already: one made without the attribute hides too.
    hideIfDotNamed(path);
  } catch (const fs::filesystem_error& e) {
    throw ArrangeException(Kind::storage, std::string("could not create the undone folder: ") + e.what());
  }
}

// Allows one shape of move: from a direct child of the output root to the undone folder, under
// this arrangement's id. With the root /out, /out/Trip may be moved and /out/a/Trip may not, since
// its parent is /out/a. Neither end may lie in the photo folder.
void RealUndoFileOps::moveAside(const fs::path& from, const fs::path& to) {
  const fs::path root = utf8ToPath(outputRoot_);
  if (!hostPathEquals(to, root / kUndoneFolderName / utf8ToPath(arrangementId_)) ||
      !hostPathEquals(from.lexically_normal().parent_path(), root) || insidePhotoFolder(from) || insidePhotoFolder(to)) {
    throw ArrangeException(Kind::safety, "unexpected move: " + pathToUtf8(from) + " -> " + pathToUtf8(to));
  }
  try {
    // Tested apart from the rename so that an existing target gets its own kind of error; a
    // failing rename is reported as a storage error.
    if (entryKind(to)) throw ArrangeException(Kind::destinationExists, "the undone copy already exists");
    renameNoReplace(from, to);
  } catch (const fs::filesystem_error& e) {
    throw ArrangeException(Kind::storage, std::string("could not move the folder aside: ") + e.what());
  }
  // The move has happened; a failed flush of the folders cannot take it back.
  try {
    syncPath(to.parent_path());
    syncPath(root);
  } catch (const fs::filesystem_error&) {
  }
}

// Makes a new object for each undo, tied to that undo's output root, id and photo folder, so its
// path checks fit that one arrangement.
UndoFileOpsFactory realUndoFileOpsFactory() {
  return [](const std::string& outputRoot, const std::string& id, const std::optional<std::string>& photoFolder) {
    return std::make_shared<RealUndoFileOps>(outputRoot, id, photoFolder);
  };
}

// Collects what the record expects, walks the folder, then derives what is missing. An empty
// result means that the folder passed. A malformed record throws ArrangeRecordError and is not
// turned into a conflict.
std::vector<UndoConflict> verifyArrangedFolder(const fs::path& folder, const Json& operationRecord) {
  const Json& created = requiredObject(operationRecord, "created");
  const Json* fileList = findMember(created, "files");
  const Json* dirList = findMember(created, "directories");
  if (!fileList || !fileList->is_array() || !dirList || !dirList->is_array()) {
    throw ArrangeRecordError("created is not as written");
  }
  std::map<std::string, ExpectedFile> files;
  std::set<std::string> folders;
  for (const auto& d : *dirList) {
    if (!d.is_string()) throw ArrangeRecordError("a created directory is not a text");
    folders.insert(d.get<std::string>());
  }
  for (const auto& f : *fileList) {
    if (!f.is_object()) throw ArrangeRecordError("a created file is not an object");
    const Json* size = findMember(f, "size");
    if (!size || !size->is_number_integer()) throw ArrangeRecordError("size is not an integer");
    const std::string path = requiredRecordText(f, "path");
    files.insert_or_assign(path, ExpectedFile{size->get<std::int64_t>(), requiredRecordText(f, "sha256"),
                                              requiredRecordTime(f, "modified")});
    // The folder that holds a file is expected even if the directories list leaves it out: "Day
    // 1/a.jpg" adds "Day 1". Only the nearest one is added, so for "a/b/c.jpg" the folder "a" must
    // be in the list.
    if (const auto slash = path.rfind('/'); slash != std::string::npos) folders.insert(path.substr(0, slash));
  }

  std::vector<UndoConflict> conflicts;
  std::set<std::string> seenFiles;
  std::set<std::string> seenFolders;
  try {
    walkArranged(folder, "", files, folders, seenFiles, seenFolders, conflicts);
  } catch (const fs::filesystem_error&) {
    // The walk stopped here, so recorded paths it had not reached are listed below as missing in
    // addition to this entry.
    conflicts.push_back({UndoConflictKind::unreadable, "."});
  }
  for (const auto& [path, expected] : files) {
    if (!seenFiles.count(path)) conflicts.push_back({UndoConflictKind::missingFile, path});
  }
  for (const auto& path : folders) {
    if (!seenFolders.count(path)) conflicts.push_back({UndoConflictKind::missingFolder, path});
  }
  // Grouped in the order in which the kinds are declared, then by path, so the same state gives
  // the same list whatever the order of the listing.
  std::sort(conflicts.begin(), conflicts.end(), [](const UndoConflict& a, const UndoConflict& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return lessByCodeUnits(a.path, b.path);
  });
  return conflicts;
}

ArrangeUndo::ArrangeUndo(fs::path projectDirectory, UndoFileOpsFactory fileOps, Clock clock,
                         std::chrono::seconds retention)
    : projectDirectory_(std::move(projectDirectory)),
      fileOps_(std::move(fileOps)),
      clock_(std::move(clock)),
      retention_(retention) {}

ArrangeUndo ArrangeUndo::forProject(fs::path projectDirectory) {
  return ArrangeUndo(std::move(projectDirectory), realUndoFileOpsFactory(), systemNow, kUndoRetention);
}

// What one undo knows so far, filled in stages. checkRecords sets the record paths, operation and
// snapshot; checkArrangedFolder sets the folders; moveFolderAside sets the times and opens the
// journal. A member must not be read before its stage has run. The journal is optional because a
// mere check never opens it for writing.
struct ArrangeUndo::Pending {
  std::string id;
  fs::path records;
  fs::path journalFile;
  Json operation;
  Json snapshot;
  std::optional<std::string> photoFolder;
  std::string outputRoot;
  std::string runFolder;
  fs::path arranged;
  fs::path undoneFolder;
  fs::path target;
  Timestamp startedAt{};
  Timestamp keepUntil{};
  std::optional<ArrangeJournal> journal;
};

// Runs right after a step, inside the try block of the caller, so an exception from the hook is
// handled like one from the step itself.
void ArrangeUndo::step(UndoStep step) const {
  if (stepHook_) stepHook_(step);
}

// Both checks only read, so checkOnly gives the same refusals as a real undo would. Once
// moveFolderAside succeeds the result is undone, even if recordUndo cannot finish the record.
UndoResult ArrangeUndo::undo(const std::string& arrangementId, bool checkOnly) const {
  Pending pending;
  pending.id = arrangementId;
  if (auto refusal = checkRecords(pending)) return *refusal;
  if (auto refusal = checkArrangedFolder(pending)) return *refusal;
  UndoResult r;
  if (checkOnly) {
    r.outcome = UndoOutcome::available;
    return r;
  }
  if (auto failure = moveFolderAside(pending)) return *failure;
  recordUndo(pending);
  r.outcome = UndoOutcome::undone;
  r.undonePath = pathToUtf8(pending.target);
  r.keepUntil = pending.keepUntil;
  return r;
}

std::optional<UndoResult> ArrangeUndo::checkRecords(Pending& undo) const {
  undo.records = projectDirectory_ / "arrangements" / undo.id;
  const fs::path& records = undo.records;
  // The id is tested first, so a malformed one never leads to a look at the disk.
  if (!isArrangementId(undo.id) || entryKind(records) != EntryKind::directory) {
    return refused(UndoRefusal::unknownArrangement);
  }
  // No operation.json means that the run was not recorded as finished; one that is there but
  // cannot be read means damaged records.
  if (!entryKind(records / "operation.json")) return refused(UndoRefusal::notCommitted);
  auto operation = readRecordObject(records / "operation.json");
  if (!operation) return refused(UndoRefusal::recordsDamaged, "operation.json");
  undo.operation = std::move(*operation);
  const Json* outcome = findMember(undo.operation, "outcome");
  if (!outcome || *outcome != "committed") return refused(UndoRefusal::notCommitted);
  // The presence of undo.json is enough, its content is not read. It is asked before the journal,
  // so an undo that only lacks its undo_completed entry is reported as already undone and not as
  // interrupted.
  if (entryKind(records / "undo.json")) return refused(UndoRefusal::alreadyUndone);
  undo.journalFile = records / "undo_journal.ndjson";
  const JournalContents journal = ArrangeJournal::read(undo.journalFile);
  if (journal.damaged || undoJournalUnsettled(journal)) return refused(UndoRefusal::undoInterrupted);

  try {
    const std::string bytes = readFileBytes(records / "snapshot.json");
    const Json* recorded = findMember(undo.operation, "snapshot_sha256");
    // The hash covers the bytes as they are on disk, so even a rewrite with equal values is
    // refused. It is checked before parsing, so nothing is taken from a snapshot that does not
    // match.
    if (!recorded || *recorded != sha256Hex(bytes)) return refused(UndoRefusal::recordsDamaged, "snapshot");
    undo.snapshot = parseJsonStrict(bytes);
    const Json plan = parseJsonStrict(readFileBytes(records / "plan.json"));
    const Json* planHash = plan.is_object() ? findMember(plan, "plan_sha256") : nullptr;
    const Json* recordedPlan = findMember(undo.operation, "plan_sha256");
    // Compares the hash that plan.json states with the one in operation.json. If either lacks it,
    // the records count as damaged.
    if (!planHash || !recordedPlan || *planHash != *recordedPlan) return refused(UndoRefusal::recordsDamaged, "plan");
  } catch (const JsonParseError&) {
    return refused(UndoRefusal::recordsDamaged, "missing records");
  } catch (const fs::filesystem_error&) {
    return refused(UndoRefusal::recordsDamaged, "missing records");
  }
  return std::nullopt;
}

std::optional<UndoResult> ArrangeUndo::checkArrangedFolder(Pending& undo) const {
  // The photo folder is optional here: without it the undo goes on, and the file operations get no
  // photo folder to keep away from.
  if (const Json* sources = findMember(undo.snapshot, "sources"); sources && sources->is_object()) {
    const Json* real = findMember(*sources, "source_folder_real_path");
    if (real && real->is_string()) undo.photoFolder = real->get<std::string>();
  }
  const Json& output = requiredObject(undo.operation, "output");
  const Json* rootMember = findMember(output, "root_real_path");
  if (rootMember && !rootMember->is_null() && !rootMember->is_string()) {
    throw ArrangeRecordError("root_real_path is not a text");
  }
  undo.runFolder = requiredRecordText(output, "run_folder");
  // A run recorded without an output root has no place to search. This comes after run_folder is
  // read, so a record lacking that throws even when the root is null.
  if (!rootMember || rootMember->is_null()) return refused(UndoRefusal::folderMissing);
  undo.outputRoot = rootMember->get<std::string>();
  const auto arranged = locateArrangedFolder(utf8ToPath(undo.outputRoot), undo.runFolder, undo.id);
  if (!arranged) return refused(UndoRefusal::folderMissing);
  undo.arranged = *arranged;

  auto conflicts = verifyArrangedFolder(undo.arranged, undo.operation);
  if (!conflicts.empty()) {
    UndoResult r = refused(UndoRefusal::externalChanges);
    r.conflicts = std::move(conflicts);
    return r;
  }
  undo.undoneFolder = utf8ToPath(undo.outputRoot) / kUndoneFolderName;
  undo.target = undo.undoneFolder / undo.id;
  // Asked here so that a mere check reports it as well; moveAside asks again just before the
  // rename.
  if (entryKind(undo.target)) return refused(UndoRefusal::targetExists);
  return std::nullopt;
}

std::optional<UndoResult> ArrangeUndo::moveFolderAside(Pending& undo) const {
  undo.startedAt = clock_();
  // Counted from the start of the undo: with a retention of 30 days, one begun on 1 March is kept
  // until 31 March.
  undo.keepUntil = undo.startedAt + retention_;
  const auto ops = fileOps_(undo.outputRoot, undo.id, undo.photoFolder);
  // Kept in Pending so that recordUndo appends to the same journal. fileOps_ is called before
  // this, so if it throws, no entry has been written.
  ArrangeJournal& journal = undo.journal.emplace(undo.journalFile);
  try {
    Json begin = Json::object();
    begin["arrangement_id"] = undo.id;
    begin["started_at"] = formatIsoMillis(undo.startedAt);
    begin["moved_from"] = pathToUtf8(undo.arranged);
    begin["moved_to"] = pathToUtf8(undo.target);
    begin["output_root"] = undo.outputRoot;
    begin["run_folder"] = undo.runFolder;
    begin["keep_until"] = formatIsoMillis(undo.keepUntil);
    begin["files"] = findMember(requiredObject(undo.operation, "created"), "files")->size();
    // Must be written before the folder is touched. After an exit, this entry is where recovery
    // finds both ends of the move and the times for undo.json.
    journal.append("undo_begin", begin);
    step(UndoStep::beginJournaled);
    ops->ensureUndoneDirectory(undo.undoneFolder);
    step(UndoStep::undoneFolderReady);
    ops->moveAside(undo.arranged, undo.target);
    step(UndoStep::movedAside);
  } catch (const std::exception& e) {
    const auto* own = dynamic_cast<const ArrangeException*>(&e);
    // Only the two expected kinds become a failed result. Anything else goes on to the caller
    // without an undo_aborted entry, which leaves the undo unsettled for recovery to look at.
    if (!own && !dynamic_cast<const fs::filesystem_error*>(&e)) throw;
    const std::string message = own ? own->message() : std::string(e.what());
    // If this entry cannot be written either, the journal stays unsettled and the next start
    // settles it from where the folder is.
    try {
      journal.append("undo_aborted", Json::object({{"reason", message}}));
    } catch (const fs::filesystem_error&) {
    }
    UndoResult r;
    r.outcome = UndoOutcome::failed;
    r.detail = message;
    return r;
  }
  return std::nullopt;
}

void ArrangeUndo::recordUndo(Pending& undo) const {
  const std::string from = pathToUtf8(undo.arranged);
  const std::string to = pathToUtf8(undo.target);
  // Not reported: the folder has already moved, so the undo has happened whatever fails here,
  // and the next start's undo recovery completes the record.
  try {
    undo.journal->append("undo_moved", Json::object({{"moved_to", to}}));
    step(UndoStep::moveJournaled);
    // Has to be on disk before undo_completed. Recovery skips a settled journal, so a completed
    // entry without undo.json would never get its record.
    writeRecordFile(undo.records / "undo.json",
                    encodeJson(undoRecord(undo.id, undo.startedAt, false, from, to, undo.outputRoot, undo.keepUntil)));
    step(UndoStep::recordWritten);
    undo.journal->append("undo_completed", Json::object({{"by", "undo"}}));
    step(UndoStep::completeJournaled);
  } catch (const fs::filesystem_error&) {
  } catch (const ArrangeException&) {
  }
}

const char* undoRecoveryActionName(UndoRecoveryAction action) {
  switch (action) {
    case UndoRecoveryAction::nothing: return "nothing";
    case UndoRecoveryAction::completed: return "completed";
    case UndoRecoveryAction::abandoned: return "abandoned";
    case UndoRecoveryAction::needsAttention: return "needsAttention";
  }
  return "needsAttention";
}

// An exception from one record folder ends the loop, and the outcomes gathered so far are lost
// with it.
std::vector<UndoRecoveryOutcome> ArrangeUndoRecovery::recoverAll() const {
  std::vector<UndoRecoveryOutcome> outcomes;
  for (const auto& folder : listRecordFolders(projectDirectory_)) outcomes.push_back(recoverOne(folder));
  return outcomes;
}

UndoRecoveryOutcome ArrangeUndoRecovery::recoverOne(const fs::path& recordFolder) const {
  UndoRecoveryOutcome outcome;
  outcome.arrangementId = pathToUtf8(recordFolder.filename());
  const std::string& id = outcome.arrangementId;
  const fs::path journalFile = recordFolder / "undo_journal.ndjson";
  const JournalContents journal = ArrangeJournal::read(journalFile);
  if (journal.damaged) {
    outcome.action = UndoRecoveryAction::needsAttention;
    outcome.detail = "the undo journal is damaged";
    return outcome;
  }
  if (!undoJournalUnsettled(journal)) return outcome;

  // An unsettled journal holds at least one undo_begin, so back() has an element. The last one
  // belongs to the open undo; earlier ones were tried and closed before it.
  const Json begin = journal.all("undo_begin").back();
  const std::string from = requiredRecordText(begin, "moved_from");
  const std::string to = requiredRecordText(begin, "moved_to");
  const Timestamp startedAt = requiredRecordTime(begin, "started_at");
  const Timestamp keepUntil = requiredRecordTime(begin, "keep_until");
  const fs::path fromPath = utf8ToPath(from);
  const fs::path toPath = utf8ToPath(to);
  const bool markerAtFrom = hasArrangementMarker(fromPath, id);
  const bool markerAtTo = hasArrangementMarker(toPath, id);

  ArrangeJournal writer(journalFile);
  // The move happened: the marker is at the target and nothing at all is at the old place. Asking
  // for both keeps a folder that was copied, or replaced by another, out of this case.
  if (markerAtTo && !markerAtFrom && !entryKind(fromPath)) {
    // The exit may have come after undo.json was written; that file is kept and only the journal
    // entry is added. A rebuilt one carries the start time of the undo, as the undo itself would
    // have written.
    if (!entryKind(recordFolder / "undo.json")) {
      const Json* root = findMember(begin, "output_root");
      writeRecordFile(recordFolder / "undo.json",
                      encodeJson(undoRecord(id, startedAt, true, from, to, root ? *root : Json(nullptr), keepUntil)));
    }
    writer.append("undo_completed", Json::object({{"by", "recovery"}}));
    outcome.action = UndoRecoveryAction::completed;
  } else if (markerAtFrom && !markerAtTo && !entryKind(toPath)) {
    // The folder never left its place. Closing the attempt settles the journal, so the arrangement
    // can be undone again.
    writer.append("undo_aborted", Json::object({{"by", "recovery"}}));
    outcome.action = UndoRecoveryAction::abandoned;
  } else {
    // The marker is at both ends or at neither, or something else stands where nothing should be.
    // No entry is written, so the next start looks again.
    outcome.action = UndoRecoveryAction::needsAttention;
    outcome.detail = "the arranged folder is not where the journal says";
  }
  return outcome;
}

}  // namespace sorvia
