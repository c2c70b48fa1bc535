/*
 * Carries out an arrangement plan by copying the photos into a staging folder and then renaming
 * that folder to its final path. The plan is first rebuilt and compared with the previewed one;
 * after that a single Run object passes through opening the record, building, copying, sealing,
 * committing and recording, in that order, each stage relying on fields set by earlier ones. A
 * journal in the record folder follows the progress. Storage and arrangement exceptions end in one
 * failure path, which removes the staging folder unless the rename has already happened.
 */
#include "core/arrange/arrange_executor.h"

#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/arrange/arrange_records.h"
#include "core/arrange/original_access.h"
#include "core/arrange/preflight.h"
#include "core/util/canonical_json.h"
#include "core/util/files.h"
#include "core/util/hash.h"

namespace sorvia {
namespace {

using Kind = ArrangeExceptionKind;

[[noreturn]] void raise(Kind kind, std::string message) { throw ArrangeException(kind, std::move(message)); }

// An unknown number stays visible as JSON null instead of dropping the member.
Json intOrNull(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

// Rounds towards the past: 1.2345 s gives 1234, and half a millisecond before the epoch gives -1,
// where a plain cast would give 0.
std::optional<std::int64_t> floorMillis(const std::optional<Timestamp>& t) {
  if (!t) return std::nullopt;
  return std::chrono::floor<std::chrono::milliseconds>(*t).time_since_epoch().count();
}

// Looks up each freshly planned photo by its id among the previewed ones; a new id, another size
// or another time counts as a difference. Photos found only in the preview are not looked for
// here, as execute has compared the plan hashes before. The map points into the previewed plan and
// keeps the first photo of a repeated id.
bool sourcesDiffer(const ArrangePlan& previewed, const ArrangePlan& fresh) {
  std::map<std::string, const PlannedPhoto*> before;
  for (const auto& sheet : previewed.sheets) {
    for (const auto& photo : sheet.photos) before.emplace(photo.photoId, &photo);
  }
  for (const auto& sheet : fresh.sheets) {
    for (const auto& photo : sheet.photos) {
      const auto it = before.find(photo.photoId);
      if (it == before.end()) return true;
      if (it->second->sourceSize != photo.sourceSize) return true;
      // Times of 5.1 ms and 5.9 ms count as equal. Two unknown times are equal too, but a known
      // and an unknown one differ.
      if (floorMillis(it->second->sourceModified) != floorMillis(photo.sourceModified)) return true;
    }
  }
  return false;
}

// A missing time becomes a filesystem error, which recordCommit catches; operation.json is then
// not written.
Timestamp modifiedOf(const fs::path& file) {
  const auto modified = modificationTime(file);
  if (!modified) throw fs::filesystem_error("cannot read status", file, std::make_error_code(std::errc::io_error));
  return *modified;
}

Json fileSummary(const std::string& path, std::int64_t size, const std::string& sha256) {
  Json j = Json::object();
  j["path"] = path;
  j["size"] = size;
  j["sha256"] = sha256;
  return j;
}

// The files that stand beside the sheet folders. sealStaging expects exactly these besides the
// photos, so a new top-level file needs an entry here as well as the code that writes it.
constexpr std::array<const char*, 3> kTopLevelFiles = {kMarkerFileName, kArrangementJsonName, kSheetIndexName};

}  // namespace

const char* arrangeOutcomeName(ArrangeOutcome outcome) {
  switch (outcome) {
    case ArrangeOutcome::committed: return "committed";
    case ArrangeOutcome::rolledBack: return "rolledBack";
    case ArrangeOutcome::interrupted: return "interrupted";
  }
  return "interrupted";
}

const char* arrangeStepName(ArrangeStep step) {
  switch (step) {
    case ArrangeStep::arrangementsFolderReady: return "arrangementsFolderReady";
    case ArrangeStep::recordFolderFree: return "recordFolderFree";
    case ArrangeStep::recordFolderCreated: return "recordFolderCreated";
    case ArrangeStep::snapshotWritten: return "snapshotWritten";
    case ArrangeStep::planWritten: return "planWritten";
    case ArrangeStep::beginJournaled: return "beginJournaled";
    case ArrangeStep::stagingCreated: return "stagingCreated";
    case ArrangeStep::markerWritten: return "markerWritten";
    case ArrangeStep::stagingJournaled: return "stagingJournaled";
    case ArrangeStep::sheetFoldersCreated: return "sheetFoldersCreated";
    case ArrangeStep::sheetFoldersJournaled: return "sheetFoldersJournaled";
    case ArrangeStep::photoCopied: return "photoCopied";
    case ArrangeStep::copiesVerified: return "copiesVerified";
    case ArrangeStep::arrangementJsonWritten: return "arrangementJsonWritten";
    case ArrangeStep::sheetIndexWritten: return "sheetIndexWritten";
    case ArrangeStep::stagingChecked: return "stagingChecked";
    case ArrangeStep::stagingCompleteJournaled: return "stagingCompleteJournaled";
    case ArrangeStep::lastCancelPassed: return "lastCancelPassed";
    case ArrangeStep::committed: return "committed";
    case ArrangeStep::commitRecorded: return "commitRecorded";
  }
  return "unknown";
}

const char* arrangeFailureName(ArrangeFailure failure) {
  switch (failure) {
    case ArrangeFailure::blocked: return "blocked";
    case ArrangeFailure::planChanged: return "planChanged";
    case ArrangeFailure::sourceChanged: return "sourceChanged";
    case ArrangeFailure::cancelled: return "cancelled";
    case ArrangeFailure::destinationExists: return "destinationExists";
    case ArrangeFailure::verification: return "verification";
    case ArrangeFailure::storage: return "storage";
    case ArrangeFailure::safety: return "safety";
  }
  return "storage";
}

std::string arrangeFailureMessage(ArrangeFailure failure) {
  switch (failure) {
    case ArrangeFailure::blocked: return "Arranging is not possible yet. Nothing was changed.";
    case ArrangeFailure::planChanged:
      return "Something changed since the preview was made. Check the plan again. Nothing was changed.";
    case ArrangeFailure::sourceChanged:
      return "One of the original photos changed or went missing while arranging. Nothing was changed.";
    case ArrangeFailure::cancelled: return "Cancelled. Nothing was changed.";
    case ArrangeFailure::destinationExists:
      return "A folder with the arranged folder's name already exists. Nothing was changed.";
    case ArrangeFailure::verification: return "The copies did not check out. Nothing was changed.";
    case ArrangeFailure::storage:
      return "The photos could not be copied (the drive may be full or not writable). Nothing was changed.";
    case ArrangeFailure::safety: return "Arranging was stopped for safety. Nothing was changed.";
  }
  return "Nothing was changed.";
}

// Yields neither blocked nor planChanged: execute sets those two itself, before a run exists.
ArrangeFailure arrangeFailureOf(ArrangeExceptionKind kind) {
  switch (kind) {
    case Kind::cancelled: return ArrangeFailure::cancelled;
    case Kind::sourceChanged: return ArrangeFailure::sourceChanged;
    case Kind::verification: return ArrangeFailure::verification;
    case Kind::destinationExists: return ArrangeFailure::destinationExists;
    case Kind::storage: return ArrangeFailure::storage;
    case Kind::safety: return ArrangeFailure::safety;
  }
  return ArrangeFailure::storage;
}

// The outcome decides before the failure does, and the detail text is not part of the message.
std::string ArrangeResult::message() const {
  if (outcome == ArrangeOutcome::committed) return "The photos were arranged.";
  if (failure) return arrangeFailureMessage(*failure);
  return "Nothing was changed.";
}

// Deletes the staging folder after establishing that it belongs to this arrangement: its marker
// names the same id, it is empty, or it holds nothing but an empty marker. Otherwise it throws a
// safety exception and deletes nothing. If no directory stands at the path it returns quietly, so
// a run that failed before creating one can call it too.
void cleanStaging(ArrangeFileOps& ops, const fs::path& stagingPath, std::string_view arrangementId) {
  if (entryKind(stagingPath) != EntryKind::directory) return;
  const fs::path marker = stagingPath / kMarkerFileName;
  const auto markerKind = entryKind(marker);
  bool ours = false;
  if (markerKind == EntryKind::file) {
    // The read stands outside the try block, so its errors reach the caller; only a parse error
    // means that the marker is not ours.
    const std::string bytes = readFileBytes(marker);
    try {
      const Json parsed = parseJsonStrict(bytes);
      const Json* id = findMember(parsed, "arrangement_id");
      ours = id && id->is_string() && id->get_ref<const std::string&>() == arrangementId;
    } catch (const JsonParseError&) {
      ours = false;
    }
  } else if (!markerKind) {
    // Without a marker, emptiness is the evidence: buildStaging writes the marker before anything
    // else, so a folder with other content but no marker is left alone.
    ours = listDirectory(stagingPath).empty();
  }
  // A run killed between creating its marker and writing it leaves an empty marker alone in
  // the folder: nothing else can have been put there yet.
  if (!ours && markerKind == EntryKind::file && fileSize(marker) == 0) ours = listDirectory(stagingPath).size() == 1;
  if (!ours) raise(Kind::safety, "the staging folder is not recognisably ours");
  ops.deleteStagingTree(stagingPath);
}

// The state of one execute call, filled in stage by stage. The optional members also tell the
// failure path how far the run came, so they must not be set earlier than the work they stand for.
struct ArrangeExecutor::Run {
  std::string arrangementId;
  ArrangePlan plan;
  fs::path recordFolder;
  fs::path stagingPath;
  fs::path finalPath;
  Timestamp startedAt{};
  std::shared_ptr<ArrangeFileOps> ops;
  // Set once this run has created its own record folder. While it is empty, a folder already at
  // that path may belong to something else, and the failure path writes nothing into it.
  std::optional<ArrangeJournal> journal;
  // Set when the snapshot's bytes are known, just before they are written. Without it a failed run
  // gets no operation.json, because that record quotes the hash.
  std::optional<std::string> snapshotSha256;
  std::string planSha256;
  // Decides how a later error is read: before the rename it leads to a rollback, after it the run
  // still counts as committed.
  bool committed = false;
  std::vector<std::string> directories;
  // Photos whose journal line has been written, in plan order. Its size is the progress count and
  // the final copied count.
  std::vector<CreatedFile> created;
  // The same entries by photo id, for arrangement.json; a repeated id keeps the later copy.
  std::map<std::string, CreatedFile> createdByPhotoId;
  std::vector<std::pair<std::string, CopiedFile>> topLevel;  // marker, arrangement.json, sheet_index.csv

  Json identityFields() const { return identityOf(plan); }
};

ArrangeExecutor::ArrangeExecutor(fs::path projectDirectory, std::string projectName,
                                 std::optional<std::string> sourceFolder,
                                 std::shared_ptr<const ArrangeEnvironment> environment, ArrangeFileOpsFactory fileOps,
                                 ArrangeIdGenerator ids, Clock clock)
    : projectDirectory_(std::move(projectDirectory)),
      projectName_(std::move(projectName)),
      sourceFolder_(std::move(sourceFolder)),
      environment_(std::move(environment)),
      fileOps_(std::move(fileOps)),
      ids_(std::move(ids)),
      clock_(std::move(clock)) {}

ArrangeExecutor ArrangeExecutor::forProject(fs::path projectDirectory, std::string projectName,
                                            std::optional<std::string> sourceFolder) {
  return ArrangeExecutor(std::move(projectDirectory), std::move(projectName), std::move(sourceFolder),
                         std::make_shared<SystemArrangeEnvironment>(), realArrangeFileOpsFactory(),
                         generateArrangementId, systemNow);
}

// Passes the hook the number of photos reported so far. The calls lie inside execute's try block,
// so an arrangement exception thrown by the hook takes the same path as a real failure at that
// step.
void ArrangeExecutor::step(const Run& run, ArrangeStep step) const {
  if (stepHook_) stepHook_(step, static_cast<std::int64_t>(run.created.size()));
}

// Refusals return before an id is drawn or a run is set up. From the try block on, failures go
// through fail, which needs the paths and file operations filled in above it.
ArrangeResult ArrangeExecutor::execute(const ArrangePlan& plan, const ArrangeRequest& request,
                                       const ArrangeCancelToken* cancel, const ArrangeProgress& onProgress) const {
  const ArrangePreflight preflight{projectDirectory_, projectName_, sourceFolder_, environment_};
  // Passing in the previewed run folder keeps its name fixed, so a name taken from the clock does
  // not change between preview and execution.
  ArrangePlan fresh = preflight.build(request, plan.runFolder);

  ArrangeResult refused;
  // Blockers in either plan stop the run. The code below dereferences the fresh plan's output root
  // and final path, so a plan without blockers must have both.
  if (!plan.blockers().empty() || !fresh.blockers().empty()) {
    refused.failure = ArrangeFailure::blocked;
    return refused;
  }
  if (fresh.planSha256() != canonicalSha256(plan.toExecutionJson())) {
    refused.failure = ArrangeFailure::planChanged;
    return refused;
  }
  // Tested after the hash, so a plan that fails both comparisons is reported as planChanged.
  if (sourcesDiffer(plan, fresh)) {
    refused.failure = ArrangeFailure::sourceChanged;
    refused.detail = "changed since the preview";
    return refused;
  }

  Run run;
  run.arrangementId = ids_();
  run.recordFolder = projectDirectory_ / "arrangements" / run.arrangementId;
  // The id in the folder name ties it to its record folder and keeps runs with different ids
  // apart.
  run.stagingPath = utf8ToPath(*fresh.outputRoot) / (std::string(kStagingPrefix) + run.arrangementId);
  run.finalPath = utf8ToPath(*fresh.finalPath);
  run.startedAt = clock_();
  run.ops = fileOps_(fresh.sourceRoot, pathToUtf8(run.stagingPath));
  run.planSha256 = fresh.planSha256();
  // The move comes last because the lines above still read the fresh plan.
  run.plan = std::move(fresh);

  try {
    openRecord(run, request);
    buildStaging(run);
    copyPhotos(run, cancel, onProgress);
    sealStaging(run);
    commit(run, cancel);
    recordCommit(run);
  } catch (const ArrangeException& e) {
    return fail(run, arrangeFailureOf(e.kind()), e.message());
  } catch (const fs::filesystem_error& e) {
    return fail(run, ArrangeFailure::storage, e.what());
  }

  ArrangeResult result;
  result.outcome = ArrangeOutcome::committed;
  result.arrangementId = run.arrangementId;
  result.recordFolder = pathToUtf8(run.recordFolder);
  result.finalPath = pathToUtf8(run.finalPath);
  result.copiedCount = static_cast<std::int64_t>(run.created.size());
  return result;
}

// Puts on disk what is about to happen before anything is created in the output root. The record
// folder comes first because the journal, the snapshot and the plan live in it.
void ArrangeExecutor::openRecord(Run& run, const ArrangeRequest& request) const {
  const ArrangePlan& plan = run.plan;
  // The record folder must outlive a power loss as surely as the staging folder it accounts for.
  createDirectoriesDurably(projectDirectory_ / "arrangements");
  step(run, ArrangeStep::arrangementsFolderReady);

  if (entryKind(run.recordFolder)) raise(Kind::destinationExists, "the arrangement folder already exists");
  step(run, ArrangeStep::recordFolderFree);

  // A false answer covers a folder that appeared after the check above, so the run does not adopt
  // a folder it did not make.
  if (!createDirectory(run.recordFolder)) raise(Kind::destinationExists, "the arrangement folder already exists");
  // Syncs the parent, which holds the new folder's entry, so this has to follow the creation.
  syncPath(projectDirectory_ / "arrangements");
  run.journal.emplace(run.recordFolder / "journal.ndjson");
  step(run, ArrangeStep::recordFolderCreated);

  const std::string snapshot =
      encodeJson(buildSnapshot(run.arrangementId, plan, request.selection.record.sourceSha256, run.startedAt));
  // The hash is taken from the very string that is written, so it can be checked against the
  // file's bytes.
  run.snapshotSha256 = sha256Hex(snapshot);
  writeRecordFile(run.recordFolder / "snapshot.json", snapshot);
  step(run, ArrangeStep::snapshotWritten);

  writeRecordFile(run.recordFolder / "plan.json", encodeJson(buildPlanRecord(plan)));
  step(run, ArrangeStep::planWritten);

  Json begin = Json::object();
  begin["arrangement_id"] = run.arrangementId;
  begin["started_at"] = formatIsoMillis(run.startedAt);
  begin["identity"] = run.identityFields();
  begin["plan_sha256"] = run.planSha256;
  begin["snapshot_sha256"] = *run.snapshotSha256;
  begin["output_root"] = *plan.outputRoot;
  begin["run_folder"] = plan.runFolder;
  begin["staging_path"] = pathToUtf8(run.stagingPath);
  begin["final_path"] = pathToUtf8(run.finalPath);
  begin["source_root"] = plan.sourceRoot ? Json(*plan.sourceRoot) : Json(nullptr);
  begin["total_photos"] = plan.plannedPhotoCount();
  // The first journal line. It comes before the staging folder is created, so a leftover staging
  // folder has its path on record.
  run.journal->append("begin", begin);
  step(run, ArrangeStep::beginJournaled);
}

// The marker is written straight after the folder is created and before the sheet folders, since
// cleanStaging recognises the folder by it. A run stopped between the two leaves an empty folder,
// which cleanStaging also accepts.
void ArrangeExecutor::buildStaging(Run& run) const {
  ArrangeFileOps& ops = *run.ops;
  ops.createDirectory(run.stagingPath);
  step(run, ArrangeStep::stagingCreated);

  // The size and hash that come back are kept for the staging_complete line and for
  // operation.json.
  run.topLevel.emplace_back(kMarkerFileName,
                            ops.writeNewFile(run.stagingPath / kMarkerFileName,
                                             encodeJson(buildMarker(run.arrangementId, run.plan))));
  step(run, ArrangeStep::markerWritten);

  run.journal->append("staging_created", Json::object({{"path", pathToUtf8(run.stagingPath)}}));
  step(run, ArrangeStep::stagingJournaled);

  for (const auto& sheet : run.plan.sheets) {
    ops.createDirectory(run.stagingPath / utf8ToPath(sheet.folder));
    // Added after the creation succeeded, so the list names no folder that failed.
    run.directories.push_back(sheet.folder);
  }
  step(run, ArrangeStep::sheetFoldersCreated);

  run.journal->append("dirs_created", Json::object({{"directories", run.directories}}));
  step(run, ArrangeStep::sheetFoldersJournaled);
}

// Copies in plan order while the bookkeeping trails one photo behind. With three photos, the first
// copy carries no callbacks, the second can journal the first, the third can journal the second,
// and the settle after the loop journals the third.
void ArrangeExecutor::copyPhotos(Run& run, const ArrangeCancelToken* cancel, const ArrangeProgress& onProgress) const {
  const std::int64_t total = run.plan.plannedPhotoCount();
  // A photo copied whose "copied" line is not yet on disk. Its line is flushed while the next
  // original is copied, and its step completes before that copy takes its name.
  struct Pending {
    CreatedFile file;
    Json entry;
    // Set before the append. If it is true while journaled is still false, the append threw, and
    // settle neither repeats the line nor reports the photo.
    bool journaling = false;
    bool journaled = false;
    bool reported = false;
  };
  std::optional<Pending> pending;
  const auto journal = [&] {
    pending->journaling = true;
    run.journal->append("copied", pending->entry);
    pending->journaled = true;
  };
  const auto report = [&] {
    // Set before the progress callback and the hook run, so if one of them throws, the settle in
    // the catch block does not report the photo a second time.
    pending->reported = true;
    run.created.push_back(pending->file);
    run.createdByPhotoId.insert_or_assign(*pending->file.photoId, pending->file);
    if (onProgress) onProgress(static_cast<std::int64_t>(run.created.size()), total);
    step(run, ArrangeStep::photoCopied);
  };
  // What the copy left undone of the pending photo's step; nothing once its line has failed.
  const auto settle = [&] {
    if (!pending) return;
    // Covers a copy that ended without calling its callbacks: each half of the work is done here
    // only if it has not been started.
    if (!pending->journaling) journal();
    if (pending->journaled && !pending->reported) report();
  };

  // A flat list lets a photo name its successor across sheets: the last photo of one sheet is
  // followed by the first of the next. The pointers lead into the run's plan, which must not
  // change while copying.
  std::vector<std::pair<const PlannedSheet*, const PlannedPhoto*>> order;
  for (const auto& sheet : run.plan.sheets) {
    for (const auto& photo : sheet.photos) order.emplace_back(&sheet, &photo);
  }
  for (std::size_t index = 0; index < order.size(); ++index) {
    const auto& sheet = *order[index].first;
    const auto& photo = *order[index].second;
    if (cancel && cancel->isCancelled()) {
      // The photo already copied still gets its line and its report before the cancellation is
      // raised.
      settle();
      raise(Kind::cancelled, "cancelled");
    }
    CopyRequest copy;
    copy.cancel = cancel;
    copy.destination = run.stagingPath / utf8ToPath(sheet.folder) / utf8ToPath(photo.file);
    copy.expectedModified = photo.sourceModified;
    // -1 stands for an unknown size, which no real file can have.
    copy.expectedSize = photo.sourceSize.value_or(-1);
    copy.source = utf8ToPath(photo.sourcePath);
    if (index + 1 < order.size()) copy.nextSource = utf8ToPath(order[index + 1].second->sourcePath);
    if (pending) {
      // Given only when an earlier photo is waiting, because both callbacks use pending without
      // testing it. The report in the second one holds back unless the line was written.
      copy.alongside = journal;
      copy.beforeWriting = [&] {
        if (pending->journaled && !pending->reported) report();
      };
    }
    std::optional<CopiedFile> copied;
    try {
      copied = run.ops->copyFile(copy);
    } catch (...) {
      // Finishes the earlier photo before the error travels on; the photo whose copy failed gets
      // no line.
      settle();
      throw;
    }
    // Has to come before pending is overwritten below, or the earlier photo could lose its line.
    settle();

    // The path is relative to the staging folder with a forward slash: folder "A" and file "b.jpg"
    // give "A/b.jpg". sealStaging compares this form with the listed files.
    CreatedFile file{sheet.folder + "/" + photo.file, copied->size, copied->sha256, copied->modified,
                     photo.photoId, photo.source, photo.sourceSize, photo.sourceModified};
    Json entry = Json::object();
    entry["path"] = file.path;
    entry["size"] = file.size;
    entry["sha256"] = file.sha256;
    entry["photo_id"] = photo.photoId;
    entry["source"] = photo.source;
    entry["source_size"] = intOrNull(photo.sourceSize);
    entry["source_modified"] = photo.sourceModified ? Json(formatIsoMillis(*photo.sourceModified)) : Json(nullptr);
    pending = Pending{std::move(file), std::move(entry)};
  }
  // The last photo has no following copy to carry its line.
  settle();
}

// Brings the staging folder to its final content and proves it before the rename. The order
// matters: the remaining top-level files are written before the listing is compared, and the flush
// comes before the line that declares the folder complete.
void ArrangeExecutor::sealStaging(Run& run) const {
  ArrangeFileOps& ops = *run.ops;
  for (const auto& file : run.created) {
    // Checks presence, kind and size without reading the contents again; the recorded hash stays
    // the one the copy returned.
    const auto st = fileStatus(run.stagingPath / utf8ToPath(file.path));
    if (!st || st->kind != EntryKind::file || static_cast<std::int64_t>(st->size) != file.size) {
      raise(Kind::verification, "a copy has the wrong size");
    }
  }
  step(run, ArrangeStep::copiesVerified);

  run.topLevel.emplace_back(
      kArrangementJsonName,
      ops.writeNewFile(run.stagingPath / kArrangementJsonName,
                       encodeJson(buildArrangementJson(run.arrangementId, run.createdByPhotoId, clock_(), run.plan))));
  step(run, ArrangeStep::arrangementJsonWritten);

  run.topLevel.emplace_back(kSheetIndexName,
                            ops.writeNewFile(run.stagingPath / kSheetIndexName, buildSheetIndexCsv(run.plan)));
  step(run, ArrangeStep::sheetIndexWritten);

  std::set<std::string> expected;
  for (const auto& file : run.created) expected.insert(file.path);
  for (const char* name : kTopLevelFiles) expected.insert(name);
  const auto actual = ops.listFiles(run.stagingPath);
  // The number of files must match and each listed path must be expected. Two photos, for example,
  // call for five files: two copies and three top-level ones.
  bool complete = actual.size() == run.created.size() + kTopLevelFiles.size();
  for (const auto& path : actual) complete = complete && expected.count(path) == 1;
  // Comparing distinct paths catches a repeated one: of five listed paths with one named twice,
  // only four are distinct.
  if (!complete || std::set<std::string>(actual.begin(), actual.end()).size() != expected.size()) {
    raise(Kind::verification, "the folder does not hold exactly the planned files");
  }
  // Recovery trusts staging_complete to mean the files are whole on disk.
  ops.flushStaging();
  step(run, ArrangeStep::stagingChecked);

  Json files = Json::array();
  for (const auto& file : run.created) files.push_back(fileSummary(file.path, file.size, file.sha256));
  for (const auto& [name, written] : run.topLevel) files.push_back(fileSummary(name, written.size, written.sha256));
  run.journal->append("staging_complete", Json::object({{"files", std::move(files)}}));
  step(run, ArrangeStep::stagingCompleteJournaled);
}

// The last place where a cancellation is honoured. Everything before it can still be undone by
// deleting the staging folder.
void ArrangeExecutor::commit(Run& run, const ArrangeCancelToken* cancel) const {
  if (cancel && cancel->isCancelled()) raise(Kind::cancelled, "cancelled");
  step(run, ArrangeStep::lastCancelPassed);

  // The whole folder takes its final name at once, so the final path does not show a partly copied
  // arrangement.
  run.ops->renameDirectory(run.stagingPath, run.finalPath);
  // Set before the step hook runs, so an exception from the hook is not answered with a rollback.
  run.committed = true;
  step(run, ArrangeStep::committed);
}

void ArrangeExecutor::recordCommit(Run& run) const {
  const ArrangePlan& plan = run.plan;
  // Not reported: the arranged folder already stands at its final path, so the run is committed
  // whatever fails here, and start-up recovery completes the record.
  try {
    // Written before the files are examined again, so a failure further down still leaves the
    // commit in the journal.
    run.journal->append("committed", Json::object({{"final_path", pathToUtf8(run.finalPath)}}));
    std::vector<CreatedFile> files;
    for (const auto& file : run.created) {
      CreatedFile listed = file;
      // The time is read again at the final path, so the record holds what the disk shows after
      // the rename.
      listed.modified = modifiedOf(run.finalPath / utf8ToPath(file.path));
      files.push_back(std::move(listed));
    }
    for (const auto& [name, written] : run.topLevel) {
      // The four empty members are the photo id and the details of the original, which generated
      // files do not have.
      files.push_back(CreatedFile{name, written.size, written.sha256, modifiedOf(run.finalPath / name), {}, {}, {}, {}});
    }
    OperationRecordFields record;
    record.arrangementId = run.arrangementId;
    record.directories = run.directories;
    record.files = std::move(files);
    record.finishedAt = clock_();
    record.identity = run.identityFields();
    record.outcome = "committed";
    record.outputRoot = plan.outputRoot;
    record.planSha256 = run.planSha256;
    record.runFolder = plan.runFolder;
    record.snapshotSha256 = *run.snapshotSha256;
    record.startedAt = run.startedAt;
    for (const auto& issue : plan.warnings()) record.warnings.push_back(arrangeIssueCodeName(issue.code));
    writeRecordFile(run.recordFolder / "operation.json", encodeJson(buildOperationJson(record)));
  } catch (const ArrangeException&) {
  } catch (const fs::filesystem_error&) {
  }
  // Stands outside the try block, so it is reached even when the record could not be completed.
  step(run, ArrangeStep::commitRecorded);
}

// Turns an error into a result. Before the commit it journals the start of the rollback, cleans
// the staging folder and, if that worked, journals the end. When cleaning fails, the missing
// rolled_back line shows that the rollback is unfinished.
ArrangeResult ArrangeExecutor::fail(Run& run, ArrangeFailure failure, std::string detail) const {
  ArrangeResult result;
  result.arrangementId = run.arrangementId;
  result.recordFolder = pathToUtf8(run.recordFolder);
  result.failure = failure;
  result.detail = std::move(detail);
  if (run.committed) {
    result.outcome = ArrangeOutcome::committed;
    // A committed run carries no failure, though the detail text stays in the result.
    result.failure.reset();
    result.finalPath = pathToUtf8(run.finalPath);
    result.copiedCount = static_cast<std::int64_t>(run.created.size());
    return result;
  }
  const std::string reason = arrangeFailureName(failure);
  // Comes before the deletion, so a process stopped midway leaves a trace of the rollback. A
  // failed append does not prevent the cleaning.
  if (run.journal) {
    try {
      run.journal->append("rollback_started", Json::object({{"reason", reason}}));
    } catch (const fs::filesystem_error&) {
    }
  }
  bool cleaned = true;
  try {
    cleanStaging(*run.ops, run.stagingPath, run.arrangementId);
  } catch (const ArrangeException&) {
    cleaned = false;
  } catch (const fs::filesystem_error&) {
    cleaned = false;
  }
  if (cleaned) {
    try {
      if (run.journal) run.journal->append("rolled_back", Json::object({{"reason", reason}}));
      // A run that failed before its snapshot was hashed ends with the journal line alone, if it
      // has a journal.
      if (run.snapshotSha256) {
        OperationRecordFields record;
        record.arrangementId = run.arrangementId;
        record.failure = reason;
        record.finishedAt = clock_();
        record.identity = run.identityFields();
        record.outcome = "rolled_back";
        record.outputRoot = run.plan.outputRoot;
        record.planSha256 = run.planSha256;
        record.runFolder = run.plan.runFolder;
        record.snapshotSha256 = *run.snapshotSha256;
        record.startedAt = run.startedAt;
        writeRecordFile(run.recordFolder / "operation.json", encodeJson(buildOperationJson(record)));
      }
    } catch (const ArrangeException&) {
    } catch (const fs::filesystem_error&) {
    }
  }
  // Depends on the cleaning alone: a rollback whose record could not be written still counts as
  // rolled back.
  result.outcome = cleaned ? ArrangeOutcome::rolledBack : ArrangeOutcome::interrupted;
  return result;
}

}  // namespace sorvia
