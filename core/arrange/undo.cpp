#include "core/arrange/undo.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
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

bool isArrangementId(std::string_view id) {
  if (id.size() != 36 || id.substr(0, 4) != "arr_") return false;
  return std::all_of(id.begin() + 4, id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool lessByCodeUnits(const std::string& a, const std::string& b) { return compareUtf16(a, b) < 0; }

const Json& requiredObject(const Json& object, std::string_view key) {
  const Json* v = findMember(object, key);
  if (!v || !v->is_object()) throw ArrangeRecordError(std::string(key) + " is not an object");
  return *v;
}

Timestamp floorMillis(Timestamp t) { return std::chrono::floor<std::chrono::milliseconds>(t); }

UndoResult refused(UndoRefusal refusal, std::optional<std::string> detail = std::nullopt) {
  UndoResult r;
  r.outcome = UndoOutcome::refused;
  r.refusal = refusal;
  r.detail = std::move(detail);
  return r;
}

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
  if (hasArrangementMarker(planned, id)) return planned;
  try {
    for (const auto& entry : listDirectory(outputRoot)) {
      if (entry.kind != EntryKind::directory || entry.name.starts_with(".")) continue;
      if (hasArrangementMarker(entry.path, id)) return entry.path;
    }
  } catch (const fs::filesystem_error&) {
  }
  return std::nullopt;
}

struct ExpectedFile {
  std::int64_t size;
  std::string sha256;
  Timestamp modified;
};

void walkArranged(const fs::path& folder, const std::string& prefix, const std::map<std::string, ExpectedFile>& files,
                  const std::set<std::string>& folders, std::set<std::string>& seenFiles,
                  std::set<std::string>& seenFolders, std::vector<UndoConflict>& conflicts) {
  for (const auto& entry : listDirectory(folder)) {
    std::string path = prefix.empty() ? entry.name : prefix + "/" + entry.name;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (entry.kind == EntryKind::link) {
      conflicts.push_back({UndoConflictKind::link, path});
    } else if (entry.kind == EntryKind::directory) {
      seenFolders.insert(path);
      if (!folders.count(path)) conflicts.push_back({UndoConflictKind::extraFolder, path});
      walkArranged(entry.path, path, files, folders, seenFiles, seenFolders, conflicts);
    } else {
      seenFiles.insert(path);
      const auto expected = files.find(path);
      if (expected == files.end()) {
        conflicts.push_back({UndoConflictKind::extraFile, path});
        continue;
      }
      try {
        const auto st = fileStatus(entry.path);
        if (!st) {
          throw fs::filesystem_error("cannot read status", entry.path, std::make_error_code(std::errc::no_such_file_or_directory));
        }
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

Timestamp requiredRecordTime(const Json& object, std::string_view key) {
  const auto t = parseIsoStrict(requiredRecordText(object, key));
  if (!t) throw ArrangeRecordError(std::string(key) + " is not a time");
  return *t;
}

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
  if (!entryKind(arrangements)) return folders;
  for (const auto& entry : listDirectory(arrangements)) {
    if (entry.kind == EntryKind::directory) folders.push_back(entry.path);
  }
  std::sort(folders.begin(), folders.end(),
            [](const fs::path& a, const fs::path& b) { return lessByCodeUnits(pathToUtf8(a), pathToUtf8(b)); });
  return folders;
}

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
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(e).name();
    std::free(name);
    return out;
  } catch (...) {
    return "unknown error";
  }
}

const char* undoOutcomeName(UndoOutcome outcome) {
  static constexpr std::array<const char*, 4> kNames = {"undone", "refused", "failed", "available"};
  return kNames[static_cast<std::size_t>(outcome)];
}

const char* undoRefusalName(UndoRefusal refusal) {
  static constexpr std::array<const char*, 8> kNames = {"unknownArrangement", "notCommitted",    "alreadyUndone",
                                                        "recordsDamaged",     "folderMissing",   "externalChanges",
                                                        "targetExists",       "undoInterrupted"};
  return kNames[static_cast<std::size_t>(refusal)];
}

const std::string& undoRefusalMessage(UndoRefusal refusal) {
  static const std::array<std::string, 8> kMessages = {
      "There is no such arrangement.",
      "This arrangement did not finish, so there is nothing to undo.",
      "This arrangement was already undone.",
      "This arrangement's records are damaged, so it cannot be undone safely.",
      "The arranged folder can't be found.",
      "The arranged folder was changed after it was made, so it was not undone. Nothing was changed.",
      "A folder for this arrangement already exists among the undone ones. Nothing was changed.",
      "An earlier undo was interrupted and needs attention. Nothing was changed.",
  };
  return kMessages[static_cast<std::size_t>(refusal)];
}

const char* undoConflictKindName(UndoConflictKind kind) {
  static constexpr std::array<const char*, 7> kNames = {"missingFile", "missingFolder", "modifiedFile", "extraFile",
                                                        "extraFolder", "link",          "unreadable"};
  return kNames[static_cast<std::size_t>(kind)];
}

Json UndoConflict::toJson() const { return Json::object({{"kind", undoConflictKindName(kind)}, {"path", path}}); }

std::string UndoConflict::text() const { return std::string(undoConflictKindName(kind)) + ": " + path; }

const std::string& UndoResult::message() const {
  static const std::string kAvailable = "This arrangement can be undone.";
  static const std::string kUndone = "The arrangement was undone. Its folder was moved aside, not deleted.";
  static const std::string kFailed = "The arrangement could not be undone. Nothing was changed.";
  switch (outcome) {
    case UndoOutcome::available: return kAvailable;
    case UndoOutcome::undone: return kUndone;
    case UndoOutcome::failed: return kFailed;
    case UndoOutcome::refused: break;
  }
  return undoRefusalMessage(refusal.value_or(UndoRefusal::unknownArrangement));
}

RealUndoFileOps::RealUndoFileOps(std::string outputRoot, std::string arrangementId,
                                 std::optional<std::string> photoFolder)
    : outputRoot_(std::move(outputRoot)), arrangementId_(std::move(arrangementId)), photoFolder_(std::move(photoFolder)) {}

bool RealUndoFileOps::insidePhotoFolder(const fs::path& path) const {
  return photoFolder_ && mayBeWithin(path, utf8ToPath(*photoFolder_));
}

void RealUndoFileOps::ensureUndoneDirectory(const fs::path& path) {
  if (!hostPathEquals(path, utf8ToPath(outputRoot_) / kUndoneFolderName) || insidePhotoFolder(path)) {
    throw ArrangeException(Kind::safety, "unexpected folder: " + pathToUtf8(path));
  }
  try {
    const auto kind = entryKind(path);
    if (kind == EntryKind::directory) return;
    if (kind) throw ArrangeException(Kind::storage, "the undone folder is not a folder");
    platform::fileSystem().createDirectory(path);
  } catch (const fs::filesystem_error& e) {
    throw ArrangeException(Kind::storage, std::string("could not create the undone folder: ") + e.what());
  }
}

void RealUndoFileOps::moveAside(const fs::path& from, const fs::path& to) {
  const fs::path root = utf8ToPath(outputRoot_);
  if (!hostPathEquals(to, root / kUndoneFolderName / utf8ToPath(arrangementId_)) ||
      !hostPathEquals(from.lexically_normal().parent_path(), root) || insidePhotoFolder(from) || insidePhotoFolder(to)) {
    throw ArrangeException(Kind::safety, "unexpected move: " + pathToUtf8(from) + " -> " + pathToUtf8(to));
  }
  try {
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

UndoFileOpsFactory realUndoFileOpsFactory() {
  return [](const std::string& outputRoot, const std::string& id, const std::optional<std::string>& photoFolder) {
    return std::make_shared<RealUndoFileOps>(outputRoot, id, photoFolder);
  };
}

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
    if (const auto slash = path.rfind('/'); slash != std::string::npos) folders.insert(path.substr(0, slash));
  }

  std::vector<UndoConflict> conflicts;
  std::set<std::string> seenFiles;
  std::set<std::string> seenFolders;
  try {
    walkArranged(folder, "", files, folders, seenFiles, seenFolders, conflicts);
  } catch (const fs::filesystem_error&) {
    conflicts.push_back({UndoConflictKind::unreadable, "."});
  }
  for (const auto& [path, expected] : files) {
    if (!seenFiles.count(path)) conflicts.push_back({UndoConflictKind::missingFile, path});
  }
  for (const auto& path : folders) {
    if (!seenFolders.count(path)) conflicts.push_back({UndoConflictKind::missingFolder, path});
  }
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

void ArrangeUndo::step(int number) const {
  if (stepHook_) stepHook_(number, 0);
}

UndoResult ArrangeUndo::undo(const std::string& arrangementId, bool checkOnly) const {
  const fs::path records = projectDirectory_ / "arrangements" / arrangementId;
  if (!isArrangementId(arrangementId) || entryKind(records) != EntryKind::directory) {
    return refused(UndoRefusal::unknownArrangement);
  }
  if (!entryKind(records / "operation.json")) return refused(UndoRefusal::notCommitted);
  const auto operation = readRecordObject(records / "operation.json");
  if (!operation) return refused(UndoRefusal::recordsDamaged, "operation.json");
  const Json* outcome = findMember(*operation, "outcome");
  if (!outcome || *outcome != "committed") return refused(UndoRefusal::notCommitted);
  if (entryKind(records / "undo.json")) return refused(UndoRefusal::alreadyUndone);
  const fs::path journalFile = records / "undo_journal.ndjson";
  const JournalContents journal = ArrangeJournal::read(journalFile);
  if (journal.damaged || undoJournalUnsettled(journal)) return refused(UndoRefusal::undoInterrupted);

  Json snapshot;
  try {
    const std::string bytes = readFileBytes(records / "snapshot.json");
    const Json* recorded = findMember(*operation, "snapshot_sha256");
    if (!recorded || *recorded != sha256Hex(bytes)) return refused(UndoRefusal::recordsDamaged, "snapshot");
    snapshot = parseJsonStrict(bytes);
    const Json plan = parseJsonStrict(readFileBytes(records / "plan.json"));
    const Json* planHash = plan.is_object() ? findMember(plan, "plan_sha256") : nullptr;
    const Json* recordedPlan = findMember(*operation, "plan_sha256");
    if (!planHash || !recordedPlan || *planHash != *recordedPlan) return refused(UndoRefusal::recordsDamaged, "plan");
  } catch (const JsonParseError&) {
    return refused(UndoRefusal::recordsDamaged, "missing records");
  } catch (const fs::filesystem_error&) {
    return refused(UndoRefusal::recordsDamaged, "missing records");
  }

  std::optional<std::string> photoFolder;
  if (const Json* sources = findMember(snapshot, "sources"); sources && sources->is_object()) {
    const Json* real = findMember(*sources, "source_folder_real_path");
    if (real && real->is_string()) photoFolder = real->get<std::string>();
  }
  const Json& output = requiredObject(*operation, "output");
  const Json* rootMember = findMember(output, "root_real_path");
  if (rootMember && !rootMember->is_null() && !rootMember->is_string()) {
    throw ArrangeRecordError("root_real_path is not a text");
  }
  const std::string runFolder = requiredRecordText(output, "run_folder");
  if (!rootMember || rootMember->is_null()) return refused(UndoRefusal::folderMissing);
  const std::string outputRoot = rootMember->get<std::string>();
  const auto arranged = locateArrangedFolder(utf8ToPath(outputRoot), runFolder, arrangementId);
  if (!arranged) return refused(UndoRefusal::folderMissing);

  auto conflicts = verifyArrangedFolder(*arranged, *operation);
  if (!conflicts.empty()) {
    UndoResult r = refused(UndoRefusal::externalChanges);
    r.conflicts = std::move(conflicts);
    return r;
  }
  const fs::path undoneFolder = utf8ToPath(outputRoot) / kUndoneFolderName;
  const fs::path target = undoneFolder / arrangementId;
  if (entryKind(target)) return refused(UndoRefusal::targetExists);
  if (checkOnly) {
    UndoResult r;
    r.outcome = UndoOutcome::available;
    return r;
  }

  const Timestamp now = clock_();
  const Timestamp keepUntil = now + retention_;
  const auto ops = fileOps_(outputRoot, arrangementId, photoFolder);
  ArrangeJournal writer(journalFile);
  const std::string from = pathToUtf8(*arranged);
  const std::string to = pathToUtf8(target);
  try {
    Json begin = Json::object();
    begin["arrangement_id"] = arrangementId;
    begin["started_at"] = formatIsoMillis(now);
    begin["moved_from"] = from;
    begin["moved_to"] = to;
    begin["output_root"] = outputRoot;
    begin["run_folder"] = runFolder;
    begin["keep_until"] = formatIsoMillis(keepUntil);
    begin["files"] = findMember(requiredObject(*operation, "created"), "files")->size();
    writer.append("undo_begin", begin);
    step(1);
    ops->ensureUndoneDirectory(undoneFolder);
    step(2);
    ops->moveAside(*arranged, target);
    step(3);
  } catch (const std::exception& e) {
    const auto* own = dynamic_cast<const ArrangeException*>(&e);
    if (!own && !dynamic_cast<const fs::filesystem_error*>(&e)) throw;
    const std::string message = own ? own->message() : std::string(e.what());
    try {
      writer.append("undo_aborted", Json::object({{"reason", message}}));
    } catch (const fs::filesystem_error&) {
    }
    UndoResult r;
    r.outcome = UndoOutcome::failed;
    r.detail = message;
    return r;
  }

  try {
    writer.append("undo_moved", Json::object({{"moved_to", to}}));
    step(4);
    writeRecordFile(records / "undo.json",
                    encodeJson(undoRecord(arrangementId, now, false, from, to, outputRoot, keepUntil)));
    step(5);
    writer.append("undo_completed", Json::object({{"by", "undo"}}));
    step(6);
  } catch (const fs::filesystem_error&) {
  } catch (const ArrangeException&) {
  }

  UndoResult r;
  r.outcome = UndoOutcome::undone;
  r.undonePath = to;
  r.keepUntil = keepUntil;
  return r;
}

const char* undoRecoveryActionName(UndoRecoveryAction action) {
  static constexpr std::array<const char*, 4> kNames = {"nothing", "completed", "abandoned", "needsAttention"};
  return kNames[static_cast<std::size_t>(action)];
}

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
  if (markerAtTo && !markerAtFrom && !entryKind(fromPath)) {
    if (!entryKind(recordFolder / "undo.json")) {
      const Json* root = findMember(begin, "output_root");
      writeRecordFile(recordFolder / "undo.json",
                      encodeJson(undoRecord(id, startedAt, true, from, to, root ? *root : Json(nullptr), keepUntil)));
    }
    writer.append("undo_completed", Json::object({{"by", "recovery"}}));
    outcome.action = UndoRecoveryAction::completed;
  } else if (markerAtFrom && !markerAtTo && !entryKind(toPath)) {
    writer.append("undo_aborted", Json::object({{"by", "recovery"}}));
    outcome.action = UndoRecoveryAction::abandoned;
  } else {
    outcome.action = UndoRecoveryAction::needsAttention;
    outcome.detail = "the arranged folder is not where the journal says";
  }
  return outcome;
}

}  // namespace sorvia
