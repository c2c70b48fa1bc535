/*
 * Keeps each submission's draft in its own folder as a current and a previous file. A save writes
 * a temporary file, copies a valid current file to the previous one and renames the temporary into
 * place, all under a lock for that folder. Loading changes nothing on disk and turns to the
 * previous file only when the current one is not valid. The start-up pass puts a valid previous
 * file back for good; it takes no save lock and deletes temporary files, so it must be over before
 * saving starts.
 */
#include "core/arrange/finish_draft_store.h"

#include <map>
#include <memory>
#include <optional>

#include "core/util/files.h"
#include "core/util/mutex.h"

namespace sorvia {
namespace {

constexpr const char* kDraftsFolder = "finish_drafts";
constexpr const char* kDraft = "draft.json";
constexpr const char* kPrevious = "draft.prev.json";
constexpr const char* kTemporary = "draft.json.tmp";
constexpr const char* kRestoring = "draft.json.restore.tmp";

// The save locks of the draft folders in use, by folder.
struct SaveLocks {
  // Guards the map only. It is released before a save begins, so saves in different folders do not
  // wait for each other.
  Mutex mutex;
  // Weak pointers let a lock end with the last save that uses it.
  std::map<std::string, std::weak_ptr<Mutex>> byFolder GUARDED_BY(mutex);
};

// One lock per draft folder, shared by every store of this process.
std::shared_ptr<Mutex> saveLockFor(const fs::path& folder) {
  static SaveLocks registry;
  MutexLock guard(registry.mutex);
  // Clears out ended entries once the map has grown past 64. Locks still in use stay, so the map
  // may remain larger than that.
  if (registry.byFolder.size() > 64) {
    std::erase_if(registry.byFolder, [](const auto& entry) { return entry.second.expired(); });
  }
  // Normalising lets "a/./b" and "a/b" share one lock. It works on the text alone and does not
  // resolve symbolic links. A new or expired slot yields no lock, and one is made below.
  auto& slot = registry.byFolder[folder.lexically_normal().string()];
  auto lock = slot.lock();
  if (!lock) {
    lock = std::make_shared<Mutex>();
    slot = lock;
  }
  return lock;
}

// The file's bytes when it holds a valid draft; read errors count as "not valid".
struct ValidFile {
  std::string bytes;
  FinishDraftPtr draft;
};

std::optional<ValidFile> readValid(const fs::path& file) noexcept {
  try {
    auto bytes = readFileIfExists(file);
    if (!bytes) return std::nullopt;
    auto draft = FinishDraft::tryParse(*bytes);
    if (!draft) return std::nullopt;
    return ValidFile{std::move(*bytes), std::move(draft)};
  } catch (...) {
    return std::nullopt;
  }
}

bool isPresent(const fs::path& file) noexcept {
  try {
    return entryKind(file).has_value();
  } catch (...) {
    return false;
  }
}

// The contents are synced before any rename, so the final name does not come to point at data that
// has not reached the disk.
void writeSynced(const fs::path& file, std::string_view bytes) {
  writeFileDirect(file, bytes);
  syncPath(file);
}

void removeIfPresent(const fs::path& file) {
  try {
    removeFile(file);
  } catch (const fs::filesystem_error& e) {
    throw fs::filesystem_error("could not delete", file, e.code());
  }
}

// Steps of the start-up pass for one draft folder; throws on any file-system failure.
enum class FolderOutcome { nothing, restored, damaged };

FolderOutcome recoverFolder(const fs::path& folder) {
  // A leftover temporary file comes from a save that ended before its rename, so that save never
  // returned a draft to its caller.
  removeIfPresent(folder / kTemporary);
  removeIfPresent(folder / kRestoring);
  const fs::path draft = folder / kDraft;
  const fs::path previous = folder / kPrevious;
  // Unlike save and load, a file that exists but cannot be read is a failure here.
  auto isValid = [](const fs::path& file) {
    auto bytes = readFileIfExists(file);
    return bytes && FinishDraft::tryParse(*bytes) != nullptr;
  };
  if (isPresent(draft) && isValid(draft)) return FolderOutcome::nothing;
  if (isPresent(previous)) {
    const std::string bytes = readFileBytes(previous);
    if (FinishDraft::tryParse(bytes)) {
      // The restored copy is written beside the draft and renamed into place, so the previous file
      // stays whole if this is cut short.
      writeSynced(folder / kRestoring, bytes);
      renameReplacing(folder / kRestoring, draft);
      syncPath(folder);
      return FolderOutcome::restored;
    }
  }
  // Files that are not valid are reported and left where they are.
  if (isPresent(draft) || isPresent(previous)) return FolderOutcome::damaged;
  return FolderOutcome::nothing;
}

}  // namespace

FinishDraftStore::FinishDraftStore(std::filesystem::path projectDirectory, Clock clock)
    : projectDirectory_(std::move(projectDirectory)), clock_(std::move(clock)) {}

std::filesystem::path FinishDraftStore::directoryFor(std::string_view submissionId) const {
  // The id must be a single folder name, or the path could leave the drafts folder. The length 3
  // is given because the set contains a zero character, which would otherwise end it after two.
  if (submissionId.empty() || submissionId == "." || submissionId == ".." ||
      submissionId.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    throw std::invalid_argument("submissionId: not a folder name");
  }
  return projectDirectory_ / kDraftsFolder / utf8ToPath(submissionId);
}

FinishDraftPtr FinishDraftStore::save(const ImportedSelection& selection, const FinishDraft& draft) const {
  if (!draft.matches(selection)) {
    throw FinishDraftStateError("That draft belongs to a different selection.");
  }
  const fs::path folder = directoryFor(DraftIdentity::of(selection).submissionId);
  // Declared before the guard so that the mutex outlives it; the registry holds only a weak
  // pointer.
  const auto lock = saveLockFor(folder);
  MutexLock guard(*lock);

  createDirectoriesDurably(folder);
  FinishDraftPtr saved = draft.withUpdatedAt(clock_());
  writeSynced(folder / kTemporary, saved->toFileBytes());
  // Only a valid current file replaces the previous one, so a damaged draft cannot push out the
  // last good copy. After saves A, B and C, the current file holds C and the previous one B.
  if (auto current = readValid(folder / kDraft)) writeSynced(folder / kPrevious, current->bytes);
  renameReplacing(folder / kTemporary, folder / kDraft);
  syncPath(folder);
  return saved;
}

DraftLoad FinishDraftStore::load(const ImportedSelection& selection) const noexcept {
  fs::path folder;
  try {
    folder = directoryFor(DraftIdentity::of(selection).submissionId);
  } catch (const std::invalid_argument&) {
    return {DraftLoadStatus::none, nullptr};
  }
  const auto current = readValid(folder / kDraft);
  const auto previous = readValid(folder / kPrevious);
  if (!current && !previous) {
    const bool any = isPresent(folder / kDraft) || isPresent(folder / kPrevious);
    return {any ? DraftLoadStatus::damaged : DraftLoadStatus::none, nullptr};
  }
  if (!current) {
    if (previous->draft->matches(selection)) return {DraftLoadStatus::recoveredFromPrevious, previous->draft};
    return {DraftLoadStatus::incompatible, nullptr};
  }
  // A valid current draft of another selection ends the search here, even if the previous file
  // would match.
  if (current->draft->matches(selection)) return {DraftLoadStatus::loaded, current->draft};
  return {DraftLoadStatus::incompatible, nullptr};
}

FinishDraftStartupReport recoverFinishDraftsOnStartup(const std::filesystem::path& projectsRoot) noexcept {
  FinishDraftStartupReport report;
  try {
    if (entryKind(projectsRoot) != EntryKind::directory) return report;
    for (const auto& project : listDirectory(projectsRoot)) {
      if (project.kind != EntryKind::directory) continue;
      const fs::path drafts = project.path / kDraftsFolder;
      if (entryKind(drafts) != EntryKind::directory) continue;
      for (const auto& folder : listDirectory(drafts)) {
        if (folder.kind != EntryKind::directory) continue;
        const std::string label = project.name + "/" + folder.name;
        // A failure in one folder marks that folder as damaged, and the pass goes on with the
        // next.
        try {
          switch (recoverFolder(folder.path)) {
            case FolderOutcome::restored: report.restored.push_back(label); break;
            case FolderOutcome::damaged: report.damaged.push_back(label); break;
            case FolderOutcome::nothing: break;
          }
        } catch (...) {
          report.damaged.push_back(label);
        }
      }
    }
  } catch (...) {
    // A listing failure ends the pass with what was found so far.
  }
  return report;
}

}  // namespace sorvia
