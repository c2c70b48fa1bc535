/*
 * Drives real arrangement runs, undos and start-up recoveries in a temporary world and judges the
 * disk afterwards. A test draws an id, lets a step hook stop a run or undo part way, calls
 * recover() and passes the report to checkAfterRecovery together with a digest of the photos taken
 * before. The checks compare three sources with each other: the output folder, the catalog and the
 * journal. Clocks and ids are fixed, so tests can expect exact times and folder names.
 */
#include "tests/arrange/arrange_recovery_support.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/arrange/arrange_records.h"
#include "core/arrange/original_access.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "platform/platform.h"

namespace sorvia::test {

namespace fs = std::filesystem;

// Keys are paths relative to the folder, so digests of the same folder at two moments compare
// directly. A folder that does not exist gives an empty map, the same as an empty one. Directories
// count by name only, because their modification time changes with their contents. File times are
// compared to the millisecond.
std::map<std::string, std::string> treeDigest(const fs::path& folder) {
  std::map<std::string, std::string> out;
  if (!fs::exists(folder)) return out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    const std::string key = pathToUtf8(fs::relative(p, folder));
    const auto kind = entryKind(p);
    if (kind == EntryKind::file) {
      out[key] = sha256OfFile(p) + " " + formatIsoMillis(*modificationTime(p));
    } else if (kind == EntryKind::link) {
      out[key] = "-> " + pathToUtf8(fs::read_symlink(p));
    } else {
      out[key] = "dir";
    }
  }
  return out;
}

// The data folder is derived from the world, which works because world is declared before it and
// so is built first.
RecoveryWorld::RecoveryWorld(WorldOptions options, const OriginalWriter& writeOriginal)
    : world(options, writeOriginal), dataFolder(world.projectsRoot().parent_path()) {}

// Built from the same world values each time, so the plan from preview() and the request given to
// the executor describe the same run.
ArrangeRequest RecoveryWorld::request() const {
  return ArrangeRequest{world.selection, world.record, pathToUtf8(world.outputFolder()), world.pagesOf(3), {}};
}

ArrangePlan RecoveryWorld::preview() const { return world.preflight().build(request()); }

// Only looks ahead and does not advance the counter: with ids at 0 it returns arr_ followed by 31
// zeros and a 1. Tests call it before a run that will crash, since such a run returns no result to
// read the id from.
std::string RecoveryWorld::nextId() const {
  char id[40];
  std::snprintf(id, sizeof id, "arr_%032x", ids + 1);
  return id;
}

ArrangeResult RecoveryWorld::arrange(const ArrangeStepHook& hook, const ArrangeCancelToken* cancel) {
  ArrangeExecutor executor(world.projectDirectory(), world.project.projectName, world.project.sourceFolder,
                           world.environment, realArrangeFileOpsFactory(),
                           [this] {
                             // The id is formed before the counter moves, so it is the one
                             // nextId() gave the test. The counter advances only when the executor
                             // really draws an id.
                             const std::string id = nextId();
                             ++ids;
                             return id;
                           },
                           [] { return worldTime() + std::chrono::milliseconds(1500); });
  executor.setStepHook(hook);
  return executor.execute(preview(), request(), cancel);
}

// The undo clock stands one hour after the world's time, which keeps undo times distinct from the
// run's finish time of 1.5 seconds after it.
UndoResult RecoveryWorld::undo(const std::string& id, const UndoStepHook& hook) {
  ArrangeUndo undo(world.projectDirectory(), realUndoFileOpsFactory(),
                   [] { return worldTime() + std::chrono::hours(1); }, kUndoRetention);
  undo.setStepHook(hook);
  return undo.undo(id);
}

ArrangeStartupReport RecoveryWorld::recover() {
  // Checked before the lock is tried, so this process does not hold the data folder while the
  // other recovery runs.
  if (recoverer) return recoverer();
  // The lock lives until this method returns, so recovery can be called again right afterwards.
  const auto lock = platform::InstanceLock::tryAcquire(dataFolder);
  if (!lock) throw std::runtime_error("the data folder is locked");
  return recoverArrangementsOnStartup(world.projectsRoot(), *lock);
}

std::vector<ArrangementInfo> RecoveryWorld::catalog() const {
  return ArrangementCatalog(world.projectDirectory(), systemNow).list();
}

fs::path RecoveryWorld::recordFolder(const std::string& id) const {
  return world.projectDirectory() / "arrangements" / id;
}

// Resolves links in the output folder first, and therefore throws when that folder is gone.
fs::path RecoveryWorld::stagingOf(const std::string& id) const {
  return fs::canonical(world.outputFolder()) / (std::string(kStagingPrefix) + id);
}

// A missing journal gives an empty list, and the damaged flag of the reader is not passed on.
std::vector<std::string> RecoveryWorld::journalTypes(const std::string& id, const char* journal) const {
  std::vector<std::string> types;
  for (const auto& e : ArrangeJournal::read(recordFolder(id) / journal).entries) types.push_back(e["type"]);
  return types;
}

namespace {

// The folder is a complete arranged folder of this world: exactly the planned files, every
// copy byte-identical to its original.
std::optional<std::string> incompleteRun(const World& world, const fs::path& folder) {
  Json description;
  // An unreadable description becomes a reason for the report, so the remaining invariants are
  // still checked.
  try {
    description = parseJsonStrict(readFileBytes(folder / kArrangementJsonName));
  } catch (const std::exception& e) {
    return std::string("no readable arrangement.json: ") + e.what();
  }
  // The three files that belong to the run beside its copies. With 6 selected photos the set grows
  // to 9 entries.
  std::set<std::string> expected = {kMarkerFileName, kArrangementJsonName, kSheetIndexName};
  std::size_t photos = 0;
  for (const auto& sheet : description["sheets"]) {
    for (const auto& photo : sheet["photos"]) {
      const std::string path = sheet["folder"].get<std::string>() + "/" + photo["file"].get<std::string>();
      expected.insert(path);
      ++photos;
      const auto copy = readFileIfExists(folder / path);
      if (!copy || *copy != readFileBytes(world.photoFolder() / utf8ToPath(photo["source"].get<std::string>()))) {
        return "copy differs from its original: " + path;
      }
    }
  }
  // The loop above trusts the folder's own description, so a description that leaves out a photo
  // would pass it. This count ties it to the world's selection.
  if (photos != world.selectedIds().size()) return "not every selected photo is there";
  RealArrangeFileOps reader(std::nullopt, pathToUtf8(folder));
  const auto listed = reader.listFiles(folder);
  // The set ignores order but would hide a path listed twice, so the sizes are compared as well.
  if (std::set<std::string>(listed.begin(), listed.end()) != expected || listed.size() != expected.size()) {
    return "the folder does not hold exactly the planned files";
  }
  return std::nullopt;
}

}  // namespace

InvariantReport checkAfterRecovery(RecoveryWorld& w, const std::map<std::string, std::string>& photosBefore,
                                   const ArrangeStartupReport& first) {
  InvariantReport report;
  // Violations are collected and do not stop the check, so one call shows everything that is
  // wrong.
  auto violation = [&](std::string text) { report.violations.push_back(std::move(text)); };
  const World& world = w.world;

  if (treeDigest(world.photoFolder()) != photosBefore) violation("the photo folder changed");

  // Output folder: at most the run folder, and beside it only the undone folder.
  std::vector<fs::path> runs;
  std::vector<fs::path> undone;
  for (const auto& entry : listDirectory(world.outputFolder())) {
    if (entry.name == kUndoneFolderName && entry.kind == EntryKind::directory) {
      for (const auto& u : listDirectory(entry.path)) undone.push_back(u.path);
    } else if (entry.name.starts_with(".")) {
      violation("left in the output folder: " + entry.name);
    } else {
      runs.push_back(entry.path);
    }
  }
  if (runs.size() + undone.size() > 1) violation("more than one copy of the run in the output folder");
  for (const auto& folder : runs) {
    if (auto why = incompleteRun(world, folder)) violation("arranged folder: " + *why);
  }
  for (const auto& folder : undone) {
    if (auto why = incompleteRun(world, folder)) violation("undone folder: " + *why);
  }

  // The catalog agrees with the output folder and shows only settled states.
  const auto infos = w.catalog();
  // The checks assume a world with at most one arrangement. Tests that run several cases must
  // clear the output folder and the records in between.
  if (infos.size() > 1) violation("more than one arrangement listed");
  for (const auto& info : infos) {
    const auto journal = w.journalTypes(info.id);
    const bool committed = std::count(journal.begin(), journal.end(), "committed") > 0;
    const bool rolledBack = std::count(journal.begin(), journal.end(), "rolled_back") > 0;
    if (committed && rolledBack) violation(info.id + ": both committed and rolled back");
    const auto listedAsRolledBack = std::find(first.rolledBack.begin(), first.rolledBack.end(), info.id);
    switch (info.state) {
      case ArrangementState::active:
        if (runs.size() != 1 || !info.present) violation(info.id + ": active without its arranged folder");
        if (listedAsRolledBack != first.rolledBack.end()) violation(info.id + ": committed but reported rolled back");
        break;
      case ArrangementState::undone:
        if (undone.size() != 1 || !runs.empty()) violation(info.id + ": undone, but not moved aside");
        break;
      case ArrangementState::rolledBack:
        if (!runs.empty() || !undone.empty()) violation(info.id + ": rolled back, yet the run is in the output folder");
        break;
      // Interrupted runs, interrupted undos and states that need attention may exist before a
      // recovery, but not after it.
      default:
        violation(info.id + ": unsettled after recovery: " + arrangementStateName(info.state) + " " +
                  info.detail.value_or(""));
    }
  }
  if (infos.empty() && (!runs.empty() || !undone.empty())) violation("a run without a record");
  if (!first.attention.empty()) violation("attention: " + first.attention.front().text());

  // A second recovery finds nothing more to do.
  const auto outputBefore = treeDigest(world.outputFolder());
  const auto recordsBefore = treeDigest(world.projectDirectory() / "arrangements");
  const ArrangeStartupReport second = w.recover();
  ArrangeStartupReport expected;
  // Open problems are reported again at each start, so they may repeat. All the other lists of the
  // second report must be empty.
  expected.attention = first.attention;
  if (!(second == expected)) violation("the second recovery did something");
  if (treeDigest(world.outputFolder()) != outputBefore) violation("the second recovery changed the output folder");
  if (treeDigest(world.projectDirectory() / "arrangements") != recordsBefore) {
    violation("the second recovery changed the records");
  }
  return report;
}

}  // namespace sorvia::test
