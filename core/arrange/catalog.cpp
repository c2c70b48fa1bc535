/*
 * Works out the state of an arrangement from the files in its record folder. The evidence is
 * weighed in a fixed order: both journals, the operation record and its outcome, the undo record,
 * and last the folders on disk. The first finding that settles the state returns, so later fields
 * stay unset. Nothing is cached or written, and listing reads every record again.
 */
#include "core/arrange/catalog.h"


#include "core/arrange/arrange_records.h"
#include "core/arrange/undo.h"
#include "core/util/files.h"
#include "core/util/json.h"

namespace sorvia {
namespace {

// An absent member counts as an empty object; another type is not a record of ours.
Json objectMember(const Json& record, std::string_view key) {
  const Json* v = findMember(record, key);
  if (!v) return Json::object();
  if (!v->is_object()) throw ArrangeRecordError(std::string(key) + " is not an object");
  return *v;
}

// Checks all that info later reads from this record without a test of its own, so a member newly
// used there must be checked here first. Both times must also parse strictly.
bool undoRecordIntact(const std::optional<Json>& undo) {
  if (!undo) return false;
  const Json* movedTo = findMember(*undo, "moved_to");
  const Json* undoneAt = findMember(*undo, "undone_at");
  const Json* retention = findMember(*undo, "retention");
  // Looked up only when retention is an object, so a value of another type makes the record not
  // intact.
  const Json* keepUntil = retention && retention->is_object() ? findMember(*retention, "keep_until") : nullptr;
  return movedTo && movedTo->is_string() && undoneAt && undoneAt->is_string() &&
         parseIsoStrict(undoneAt->get_ref<const std::string&>()) && keepUntil && keepUntil->is_string() &&
         parseIsoStrict(keepUntil->get_ref<const std::string&>());
}

}  // namespace

const char* arrangementStateName(ArrangementState state) {
  switch (state) {
    case ArrangementState::active: return "active";
    case ArrangementState::undone: return "undone";
    case ArrangementState::rolledBack: return "rolledBack";
    case ArrangementState::interrupted: return "interrupted";
    case ArrangementState::undoInterrupted: return "undoInterrupted";
    case ArrangementState::needsAttention: return "needsAttention";
  }
  // Reached only for a value outside the enumerators, which is then shown as a case to look into.
  return "needsAttention";
}

// Keeps the order in which listRecordFolders returns the folders.
std::vector<ArrangementInfo> ArrangementCatalog::list() const {
  std::vector<ArrangementInfo> infos;
  for (const auto& folder : listRecordFolders(projectDirectory_)) infos.push_back(info(folder));
  return infos;
}

ArrangementInfo ArrangementCatalog::info(const fs::path& recordFolder) const {
  ArrangementInfo info;
  info.id = pathToUtf8(recordFolder.filename());
  const JournalContents journal = ArrangeJournal::read(recordFolder / "journal.ndjson");
  const JournalContents undoJournal = ArrangeJournal::read(recordFolder / "undo_journal.ndjson");
  // Comes first because the steps below draw conclusions from entries that are absent, and a
  // damaged journal may have lost them.
  if (journal.damaged || undoJournal.damaged) {
    info.state = ArrangementState::needsAttention;
    info.detail = "a journal is damaged";
    return info;
  }

  const fs::path operationFile = recordFolder / "operation.json";
  if (!entryKind(operationFile)) {
    const std::optional<Json> begin = journal.first("begin");
    // Without a begin entry there is no run folder or selection to report, and the run counts as
    // rolled back.
    if (!begin) {
      info.state = ArrangementState::rolledBack;
      return info;
    }
    // An interrupted run has no operation record yet; its begin entry says which selection it
    // arranged and into which folder, so the screens can tell the photographer where to look.
    info.state = ArrangementState::interrupted;
    if (begin->is_object()) {
      info.runFolder = recordText(*begin, "run_folder");
      // The path is set only when both parts are known, so a set arrangedPath implies a set
      // runFolder.
      if (const auto root = recordText(*begin, "output_root"); root && info.runFolder) {
        info.arrangedPath = pathToUtf8(utf8ToPath(*root) / utf8ToPath(*info.runFolder));
      }
      if (const Json* identity = findMember(*begin, "identity"); identity && identity->is_object()) {
        info.submissionId = recordText(*identity, "submission_id");
      }
    }
    return info;
  }
  const auto operation = readRecordObject(operationFile);
  if (!operation) {
    info.state = ArrangementState::needsAttention;
    info.detail = "operation.json is damaged";
    return info;
  }

  const Json output = objectMember(*operation, "output");
  info.runFolder = recordText(output, "run_folder");
  const Json* root = findMember(output, "root_real_path");
  // The executor writes null for an output root it never resolved.
  const auto rootPath = root && root->is_null() ? std::nullopt : recordText(output, "root_real_path");
  if (rootPath && info.runFolder) info.arrangedPath = pathToUtf8(utf8ToPath(*rootPath) / utf8ToPath(*info.runFolder));
  info.submissionId = recordText(objectMember(*operation, "identity"), "submission_id");
  if (const auto finished = recordText(*operation, "finished_at")) info.finishedAt = parseIsoLenient(*finished);

  const Json* outcome = findMember(*operation, "outcome");
  // Anything but "committed" counts as rolled back, a missing outcome included. The path,
  // selection and finish time read above stay filled in.
  if (!outcome || *outcome != "committed") {
    info.state = ArrangementState::rolledBack;
    return info;
  }
  const fs::path undoFile = recordFolder / "undo.json";
  if (!entryKind(undoFile)) {
    // The undo journal decides only while undo.json is absent; once that record exists, it takes
    // precedence.
    if (undoJournalUnsettled(undoJournal)) {
      info.state = ArrangementState::undoInterrupted;
      return info;
    }
    info.state = ArrangementState::active;
    // An arrangement stays active even if its folder is gone, and present tells the two cases
    // apart. It is set only on this path.
    info.present = info.arrangedPath && isDirectory(utf8ToPath(*info.arrangedPath));
    return info;
  }
  const auto undo = readRecordObject(undoFile);
  if (!undoRecordIntact(undo)) {
    info.state = ArrangementState::needsAttention;
    info.detail = "undo.json is damaged";
    return info;
  }
  // Direct access without tests relies on undoRecordIntact having accepted the record.
  info.undonePath = (*undo)["moved_to"].get<std::string>();
  info.keepUntil = parseIsoStrict((*undo)["retention"]["keep_until"].get<std::string>());
  // The record alone is not enough for undone: the folder it names must still be there. Path and
  // keep-until time are filled in either way.
  if (isDirectory(utf8ToPath(*info.undonePath))) {
    info.state = ArrangementState::undone;
  } else {
    info.state = ArrangementState::needsAttention;
    info.detail = "the undone copy is missing";
  }
  return info;
}

}  // namespace sorvia
