/*
 * Settles arrangement runs that an exit cut short, by weighing what a run's journal says against
 * what is on disk. For each project found, undo recovery runs first and arrangement recovery
 * second, and their outcomes are sorted into one report. Within a record folder the journal's
 * begin entry gives the staging and final paths, and the arrangement marker in the final folder
 * tells whether the rename took place. From these the code leaves the run alone, completes its
 * record, finishes the rename or cleans up. An existing operation.json means the run is already
 * recorded, so it is not rebuilt.
 */
#include "core/arrange/startup_recovery.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "core/arrange/arrange_executor.h"
#include "core/arrange/arrange_records.h"
#include "core/arrange/original_access.h"
#include "core/arrange/undo.h"
#include "core/util/files.h"
#include "core/util/json.h"

namespace sorvia {
namespace {

// Accepts 1 to 64 bytes of ASCII letters, digits, '_' and '-'. A dot, a space or a non-ASCII byte
// rules the name out, so "old.bak" is passed over. The ranges are spelled out so that the answer
// does not depend on the locale.
bool isProjectFolderName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// A number such as 12.0 or a text such as "12" is refused, not converted, and gives the same error
// as a missing key.
std::int64_t requiredInteger(const Json& object, std::string_view key) {
  const Json* v = findMember(object, key);
  if (!v || !v->is_number_integer()) throw ArrangeRecordError(std::string(key) + " is not an integer");
  return v->get<std::int64_t>();
}

// Something is at the path, links followed; an entry that cannot be examined counts as
// nothing there.
bool leadsSomewhere(const fs::path& path) noexcept {
  try {
    return fileStatus(path, /*followLinks=*/true).has_value();
  } catch (...) {
    return false;
  }
}

// The outcome member of operation.json: none for a file that is not a JSON object.
std::optional<std::string> recordedOutcome(const fs::path& file) {
  // Read outside the try: a read error goes to the caller, while a file that does not parse merely
  // has no outcome.
  const std::string bytes = readFileBytes(file);
  Json record;
  try {
    record = parseJsonStrict(bytes);
  } catch (const JsonParseError&) {
    return std::nullopt;
  }
  if (!record.is_object()) return std::nullopt;
  return recordText(record, "outcome");
}

// The staging folder holds exactly the files staging_complete lists, each of its size.
bool stagingIntact(ArrangeFileOps& ops, const fs::path& staging, const Json& complete) {
  std::vector<std::pair<std::string, std::int64_t>> expected;
  // Maps a path to its slot in expected, so a path listed twice keeps one slot with the later
  // size: a.jpg 10, b.jpg 20, a.jpg 12 leaves two entries, a.jpg with 12.
  std::map<std::string, std::size_t> index;
  const Json* files = findMember(complete, "files");
  if (!files || !files->is_array()) throw ArrangeRecordError("files is not a list");
  for (const auto& f : *files) {
    if (!f.is_object()) throw ArrangeRecordError("a listed file is not an object");
    const std::string path = requiredRecordText(f, "path");
    const std::int64_t size = requiredInteger(f, "size");
    if (const auto it = index.find(path); it != index.end()) {
      expected[it->second].second = size;
    } else {
      index.emplace(path, expected.size());
      expected.emplace_back(path, size);
    }
  }
  const auto listed = ops.listFiles(staging);
  // Extra files are caught by the count, absent ones by the name check below: three expected and
  // four listed fails here even if all three are present.
  if (listed.size() != expected.size()) return false;
  const std::set<std::string> present(listed.begin(), listed.end());
  for (const auto& [path, size] : expected) {
    if (!present.count(path)) return false;
  }
  // A file that vanishes or cannot be examined makes the staging folder not intact, so the caller
  // rolls the run back and the error does not end the recovery.
  for (const auto& [path, size] : expected) {
    try {
      if (static_cast<std::int64_t>(fileSize(staging / utf8ToPath(path))) != size) return false;
    } catch (const fs::filesystem_error&) {
      return false;
    }
  }
  return true;
}

RecoveryOutcome outcomeOf(const std::string& id, RecoveryAction action, std::optional<std::string> detail = {}) {
  return RecoveryOutcome{id, action, std::move(detail)};
}

}  // namespace

std::string ArrangeAttention::text() const { return project + "/" + arrangement + ": " + detail; }

const char* recoveryActionName(RecoveryAction action) {
  // Indexed by the enumerator's value, so the names must stay in the order in which RecoveryAction
  // declares them: resumed is 3 and picks the fourth name.
  static constexpr std::array<const char*, 5> kNames = {"nothing", "rolledBack", "completedRecord", "resumed",
                                                        "needsAttention"};
  return kNames[static_cast<std::size_t>(action)];
}

std::vector<RecoveryOutcome> ArrangeRecovery::recoverAll() const {
  std::vector<RecoveryOutcome> outcomes;
  for (const auto& folder : listRecordFolders(projectDirectory_)) outcomes.push_back(recover(folder));
  return outcomes;
}

namespace {

// Rebuilds operation.json from the journal, once.
void finishRecord(const fs::path& recordFolder, const Json& begin, const JournalContents& journal,
                  const fs::path& finalPath, const std::string& result, Timestamp now) {
  // All fields are gathered before the file is written, so a malformed journal entry throws while
  // there is still no operation.json, and the next start tries again.
  OperationRecordFields record;
  record.arrangementId = requiredRecordText(begin, "arrangement_id");
  record.identity = findMember(begin, "identity") ? begin["identity"] : Json(nullptr);
  record.planSha256 = requiredRecordText(begin, "plan_sha256");
  record.snapshotSha256 = requiredRecordText(begin, "snapshot_sha256");
  const Json* root = findMember(begin, "output_root");
  // An absent or null output_root leaves the field unset; a value that is not a text throws.
  if (root && !root->is_null()) record.outputRoot = requiredRecordText(begin, "output_root");
  record.runFolder = requiredRecordText(begin, "run_folder");
  record.outcome = result;
  record.reconstructed = true;
  record.startedAt = requiredRecordTime(begin, "started_at");
  // The time of the recovery, since the journal entries read here give no end time for the
  // interrupted run.
  record.finishedAt = now;
  if (result == "committed") {
    if (const auto dirs = journal.first("dirs_created")) {
      const Json* list = findMember(*dirs, "directories");
      if (!list || !list->is_array()) throw ArrangeRecordError("directories is not a list");
      for (const auto& d : *list) {
        if (!d.is_string()) throw ArrangeRecordError("a directory is not a text");
        record.directories.push_back(d.get<std::string>());
      }
    }
    // A later copied entry for a path replaces an earlier one. staging_complete decides which
    // files are recorded; this map only adds where they came from.
    std::map<std::string, Json> copiedByPath;
    for (const auto& copied : journal.all("copied")) copiedByPath.insert_or_assign(requiredRecordText(copied, "path"), copied);
    if (const auto complete = journal.first("staging_complete")) {
      const Json* files = findMember(*complete, "files");
      if (!files || !files->is_array()) throw ArrangeRecordError("files is not a list");
      for (const auto& f : *files) {
        CreatedFile file;
        file.path = requiredRecordText(f, "path");
        file.size = requiredInteger(f, "size");
        file.sha256 = requiredRecordText(f, "sha256");
        // Size and hash are taken from the journal, but the time is read from the file in its
        // final place, because the undo check later compares the folder with the recorded time. A
        // file that is gone throws, and no record is written.
        const auto modified = modificationTime(finalPath / utf8ToPath(file.path));
        if (!modified) {
          throw fs::filesystem_error("cannot read status", finalPath / utf8ToPath(file.path),
                                     std::make_error_code(std::errc::no_such_file_or_directory));
        }
        file.modified = *modified;
        // A listed file without a copied entry is still recorded, with no photo id or source.
        if (const auto it = copiedByPath.find(file.path); it != copiedByPath.end()) {
          const Json& c = it->second;
          file.photoId = recordText(c, "photo_id");
          file.source = recordText(c, "source");
          if (const Json* s = findMember(c, "source_size"); s && !s->is_null()) file.sourceSize = requiredInteger(c, "source_size");
          if (const Json* m = findMember(c, "source_modified"); m && !m->is_null()) {
            file.sourceModified = requiredRecordTime(c, "source_modified");
          }
        }
        record.files.push_back(std::move(file));
      }
    }
  } else {
    record.failure = "interrupted";
  }
  writeRecordFile(recordFolder / "operation.json", encodeJson(buildOperationJson(record)));
}

}  // namespace

// Tests the possible states in a fixed order: damaged journal, no begin entry, record already
// there, evidence of a commit, staging fit to be committed, and last the rollback. Evidence of a
// commit has to come before the rollback, or a run that had already reached its final folder would
// be recorded as rolled back.
RecoveryOutcome ArrangeRecovery::recover(const fs::path& recordFolder) const {
  const std::string id = pathToUtf8(recordFolder.filename());
  const fs::path journalFile = recordFolder / "journal.ndjson";
  const fs::path operationFile = recordFolder / "operation.json";
  const JournalContents journal = ArrangeJournal::read(journalFile);
  if (journal.damaged) return outcomeOf(id, RecoveryAction::needsAttention, "the journal is damaged");
  const auto begin = journal.first("begin");
  // Without a begin entry there is no staging path to clean up, so the action is the same either
  // way and only the detail differs.
  if (!begin) {
    const bool untouched =
        !entryKind(operationFile) && journal.entries.empty() && !entryKind(recordFolder / "plan.json");
    return outcomeOf(id, RecoveryAction::nothing,
                     untouched ? "nothing was started" : "nothing was created in the output folder");
  }

  const fs::path staging = utf8ToPath(requiredRecordText(*begin, "staging_path"));
  const fs::path finalPath = utf8ToPath(requiredRecordText(*begin, "final_path"));
  const Json* sourceMember = findMember(*begin, "source_root");
  const std::optional<std::string> sourceRoot = sourceMember && !sourceMember->is_null()
                                                    ? std::optional(requiredRecordText(*begin, "source_root"))
                                                    : std::nullopt;
  const auto ops = fileOps_(sourceRoot, pathToUtf8(staging));
  const bool stagingExists = entryKind(staging) == EntryKind::directory;
  // The marker must carry this arrangement's id, so an unrelated folder that happens to have the
  // planned name does not count as the result of the rename.
  const bool markerAtFinal = hasArrangementMarker(finalPath, id);

  // Turns the two expected kinds of failure into text for the outcome's detail; no value means
  // that the cleaning succeeded. Other exceptions go through to the caller.
  const auto clean = [&]() -> std::optional<std::string> {
    try {
      cleanStaging(*ops, staging, id);
      return std::nullopt;
    } catch (const ArrangeException& e) {
      return std::string(e.what());
    } catch (const fs::filesystem_error& e) {
      return std::string(e.what());
    }
  };

  if (entryKind(operationFile)) {
    // An operation.json without a readable outcome is treated like an uncommitted one: a staging
    // folder that is still there is removed.
    if (recordedOutcome(operationFile) == "committed" || !stagingExists) return outcomeOf(id, RecoveryAction::nothing);
    if (auto failure = clean()) return outcomeOf(id, RecoveryAction::needsAttention, std::move(failure));
    return outcomeOf(id, RecoveryAction::rolledBack, "removed a leftover staging folder");
  }

  const bool committed = journal.has("committed");
  // The second case is an exit between the rename and its journal entry: the marker is in the
  // final folder, staging is gone, and "committed" was never appended.
  if (committed || (markerAtFinal && !stagingExists)) {
    // Nothing is written here, so each start reports this again until the folder is back in its
    // place.
    if (!markerAtFinal) {
      return outcomeOf(id, RecoveryAction::needsAttention, "committed, but the arranged folder was moved away");
    }
    finishRecord(recordFolder, *begin, journal, finalPath, "committed", clock_());
    if (!committed) {
      ArrangeJournal(journalFile).append("committed", Json::object({{"final_path", pathToUtf8(finalPath)}, {"by", "recovery"}}));
    }
    return outcomeOf(id, RecoveryAction::completedRecord);
  }

  // A run that had begun to roll back was given up by its owner (a cancel or a failure):
  // finishing its commit now would turn a reported "Nothing was changed." into a change.
  const auto complete = journal.first("staging_complete");
  // The final path must be free before the rename is tried. stagingIntact comes last because it
  // lists the folder and reads sizes, and it throws if the journal's file list is malformed.
  if (stagingExists && complete && !journal.has("rollback_started") && !leadsSomewhere(finalPath) &&
      stagingIntact(*ops, staging, *complete)) {
    // A failed rename is not reported; control falls through to the cleanup below and the run is
    // rolled back.
    bool renamed = false;
    try {
      ops->renameDirectory(staging, finalPath);
      renamed = true;
    } catch (const ArrangeException&) {
    } catch (const fs::filesystem_error&) {
    }
    if (renamed) {
      // Journaled before the record is built: if the program ends in between, the next start finds
      // "committed" and the marker, and completes the record.
      ArrangeJournal(journalFile).append("committed", Json::object({{"final_path", pathToUtf8(finalPath)}, {"by", "recovery"}}));
      finishRecord(recordFolder, *begin, journal, finalPath, "committed", clock_());
      return outcomeOf(id, RecoveryAction::resumed);
    }
  }

  // A failed cleanup leaves the journal as it was, so the next start tries again. An exit before
  // finishRecord leaves no operation.json, and that start comes through here once more.
  if (auto failure = clean()) return outcomeOf(id, RecoveryAction::needsAttention, std::move(failure));
  ArrangeJournal(journalFile).append("rolled_back", Json::object({{"by", "recovery"}}));
  finishRecord(recordFolder, *begin, journal, finalPath, "rolled_back", clock_());
  return outcomeOf(id, RecoveryAction::rolledBack);
}

ArrangeStartupReport recoverArrangementsOnStartup(const fs::path& projectsRoot, const platform::InstanceLock&) {
  ArrangeStartupReport report;
  std::vector<fs::path> projects;
  try {
    if (!entryKind(projectsRoot)) return report;
    for (const auto& entry : listDirectory(projectsRoot)) {
      if (entry.kind != EntryKind::directory || !isProjectFolderName(entry.name)) continue;
      if (entryKind(entry.path / "arrangements") != EntryKind::directory) continue;
      if (entryKind(entry.path / "local_project.json") != EntryKind::file) continue;
      projects.push_back(entry.path);
    }
  } catch (const fs::filesystem_error&) {
    // An error while looking for projects gives an empty report: recovery has not begun for any of
    // them yet.
    return report;
  }
  // Sorted by name so that the report's order does not depend on how the file system lists the
  // folders.
  std::sort(projects.begin(), projects.end(),
            [](const fs::path& a, const fs::path& b) { return pathToUtf8(a) < pathToUtf8(b); });

  for (const auto& project : projects) {
    const std::string name = pathToUtf8(project.filename());
    try {
      // recoverAll finishes before its first outcome is read, so if it throws, none of that call's
      // outcomes reach the report.
      for (const auto& o : ArrangeUndoRecovery(project).recoverAll()) {
        switch (o.action) {
          case UndoRecoveryAction::completed: report.undoCompleted.push_back(o.arrangementId); break;
          case UndoRecoveryAction::abandoned: report.undoAbandoned.push_back(o.arrangementId); break;
          case UndoRecoveryAction::needsAttention:
            report.attention.push_back({name, o.arrangementId, o.detail.value_or("")});
            break;
          case UndoRecoveryAction::nothing: break;
        }
      }
      for (const auto& o : ArrangeRecovery(project, realArrangeFileOpsFactory(), systemNow).recoverAll()) {
        switch (o.action) {
          case RecoveryAction::rolledBack: report.rolledBack.push_back(o.arrangementId); break;
          case RecoveryAction::completedRecord: report.completedRecord.push_back(o.arrangementId); break;
          case RecoveryAction::resumed: report.resumed.push_back(o.arrangementId); break;
          case RecoveryAction::needsAttention:
            report.attention.push_back({name, o.arrangementId, o.detail.value_or("")});
            break;
          case RecoveryAction::nothing: break;
        }
      }
    } catch (...) {
      // Keeps a failure in one project from stopping the others. If the undo recovery threw, the
      // project's arrangement recovery is not run at this start.
      report.attention.push_back({name, "*", "recovery could not run: " + errorTypeName(std::current_exception())});
    }
  }
  return report;
}

}  // namespace sorvia
