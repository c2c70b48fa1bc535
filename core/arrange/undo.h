#pragma once
// Taking back a committed arrangement: its arranged folder is checked against what the run
// created and then moved, whole, into <output root>/.tervane_undone/<id>/. Nothing is ever
// deleted. The undo journal lets the next start finish or abandon an undo cut short.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrange/arrange_executor.h"
#include "core/arrange/arrange_records.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace sorvia {

inline constexpr const char* kUndoneFolderName = ".tervane_undone";
inline constexpr std::chrono::seconds kUndoRetention{604800};

// A record member of the wrong type, or a time that does not parse: the records are not the
// ones this program writes, so the operation stops instead of guessing.
class ArrangeRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The record folders below <project>/arrangements (real folders only, links skipped), sorted
// by path; none when the folder does not exist. Throws std::filesystem::filesystem_error when
// it cannot be listed.
std::vector<std::filesystem::path> listRecordFolders(const std::filesystem::path& projectDirectory);

// The folder holds a marker naming this arrangement. Never throws: anything unreadable counts
// as no marker.
bool hasArrangementMarker(const std::filesystem::path& folder, std::string_view arrangementId) noexcept;

// An undo began and neither finished nor was abandoned after its last "undo_begin".
bool undoJournalUnsettled(const JournalContents& journal);

// Reading record members: absent gives none; any other type than text throws ArrangeRecordError.
std::optional<std::string> recordText(const Json& object, std::string_view key);
// Present and a text; a time in the strict UTC form. Throws ArrangeRecordError otherwise.
std::string requiredRecordText(const Json& object, std::string_view key);
Timestamp requiredRecordTime(const Json& object, std::string_view key);
// The file decoded as a JSON object; none when it cannot be read, is not JSON or not an object.
std::optional<Json> readRecordObject(const std::filesystem::path& file);

// The short name of an error's type, for reports ("ArrangeException", "FileSystemError", ...).
std::string errorTypeName(const std::exception_ptr& error);

enum class UndoOutcome { undone, refused, failed, available };

enum class UndoRefusal {
  unknownArrangement,
  notCommitted,
  alreadyUndone,
  recordsDamaged,
  folderMissing,
  externalChanges,
  targetExists,
  undoInterrupted,
};

enum class UndoConflictKind { missingFile, missingFolder, modifiedFile, extraFile, extraFolder, link, unreadable };

const char* undoOutcomeName(UndoOutcome outcome);
const char* undoRefusalName(UndoRefusal refusal);
std::string undoRefusalMessage(UndoRefusal refusal);
const char* undoConflictKindName(UndoConflictKind kind);

struct UndoConflict {
  UndoConflictKind kind;
  std::string path;  // relative to the arranged folder, "/"-joined; "." for the folder itself

  Json toJson() const;
  std::string text() const;  // "modifiedFile: Sheet_01/01_IMG.JPG"
  bool operator==(const UndoConflict&) const = default;
};

struct UndoResult {
  UndoOutcome outcome = UndoOutcome::refused;
  std::optional<UndoRefusal> refusal;
  std::vector<UndoConflict> conflicts;
  std::optional<std::string> undonePath;
  std::optional<Timestamp> keepUntil;
  std::optional<std::string> detail;

  std::string message() const;
};

// The only operations that change the output folder during an undo.
class UndoFileOps {
 public:
  virtual ~UndoFileOps() = default;
  virtual void ensureUndoneDirectory(const std::filesystem::path& path) = 0;
  virtual void moveAside(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
};

// Refuses any folder but <output root>/.tervane_undone and any move but of a folder directly
// in the output root to .tervane_undone/<id>, and anything touching the photo folder.
class RealUndoFileOps final : public UndoFileOps {
 public:
  RealUndoFileOps(std::string outputRoot, std::string arrangementId, std::optional<std::string> photoFolder);

  void ensureUndoneDirectory(const std::filesystem::path& path) override;
  void moveAside(const std::filesystem::path& from, const std::filesystem::path& to) override;

 private:
  bool insidePhotoFolder(const std::filesystem::path& path) const;

  std::string outputRoot_;
  std::string arrangementId_;
  std::optional<std::string> photoFolder_;
};

// (output root's real path, arrangement id, photo folder's real path or none) -> the operations.
using UndoFileOpsFactory = std::function<std::shared_ptr<UndoFileOps>(
    const std::string&, const std::string&, const std::optional<std::string>&)>;

UndoFileOpsFactory realUndoFileOpsFactory();

// The differences between an arranged folder and the `created` part of its operation record,
// sorted by kind and then path. Throws ArrangeRecordError for a record of the wrong shape.
std::vector<UndoConflict> verifyArrangedFolder(const std::filesystem::path& folder, const Json& operationRecord);

// The steps of an undo's move, in the order they happen.
enum class UndoStep {
  beginJournaled,     // "undo_begin"
  undoneFolderReady,  // <output root>/.tervane_undone exists
  movedAside,         // the arranged folder renamed to .tervane_undone/<id>
  moveJournaled,      // "undo_moved"
  recordWritten,      // undo.json
  completeJournaled,  // "undo_completed"
};

// "movedAside", ...
const char* undoStepName(UndoStep step);

// For crash tests: called after each step of the move. What it throws leaves the undo exactly
// where it stopped, as a killed process would.
using UndoStepHook = std::function<void(UndoStep step)>;

class ArrangeUndo {
 public:
  ArrangeUndo(std::filesystem::path projectDirectory, UndoFileOpsFactory fileOps, Clock clock,
              std::chrono::seconds retention);

  // The real file operations, the system clock and seven days of retention.
  static ArrangeUndo forProject(std::filesystem::path projectDirectory);

  void setStepHook(UndoStepHook hook) { stepHook_ = std::move(hook); }

  // Refusals write nothing. With checkOnly every test runs and nothing is written. Throws for
  // records that cannot be read at all or hold members of the wrong type.
  UndoResult undo(const std::string& arrangementId, bool checkOnly = false) const;

 private:
  struct Pending;
  // The phases of an undo, in order. The checks answer a refusal, the move a failure; none
  // means go on.
  std::optional<UndoResult> checkRecords(Pending& undo) const;
  std::optional<UndoResult> checkArrangedFolder(Pending& undo) const;
  std::optional<UndoResult> moveFolderAside(Pending& undo) const;
  void recordUndo(Pending& undo) const;

  void step(UndoStep step) const;

  std::filesystem::path projectDirectory_;
  UndoFileOpsFactory fileOps_;
  Clock clock_;
  std::chrono::seconds retention_;
  UndoStepHook stepHook_;
};

enum class UndoRecoveryAction { nothing, completed, abandoned, needsAttention };

const char* undoRecoveryActionName(UndoRecoveryAction action);

struct UndoRecoveryOutcome {
  std::string arrangementId;
  UndoRecoveryAction action = UndoRecoveryAction::nothing;
  std::optional<std::string> detail;
};

// Settles the undos of one project that a crash cut short: completes those whose folder has
// moved, abandons those whose folder has not.
class ArrangeUndoRecovery {
 public:
  explicit ArrangeUndoRecovery(std::filesystem::path projectDirectory)
      : projectDirectory_(std::move(projectDirectory)) {}

  // One outcome per record folder. Any error ends the project's recovery and goes to the caller.
  std::vector<UndoRecoveryOutcome> recoverAll() const;

 private:
  UndoRecoveryOutcome recoverOne(const std::filesystem::path& recordFolder) const;

  std::filesystem::path projectDirectory_;
};

}  // namespace sorvia
