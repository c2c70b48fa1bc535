#pragma once
// The complete plan of one arrangement of one imported selection: which selected photo goes
// into which sheet folder under which name, where each original is read from and in what
// state it is, and every reason why arranging cannot or should not go ahead.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/selection/import_store.h"
#include "core/selection/selection_submission.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace sorvia {

enum class ArrangeIssueCode {
  selectionNotIntact,
  selectionMismatch,
  noSelectedPhotos,
  arrangementRequired,
  draftInvalid,
  sheetSizeOutOfLimits,
  sourceNotChosen,
  sourceNotFound,
  outputNotChosen,
  outputNotFound,
  outputNotFolder,
  outputInsideSource,
  sourceInsideOutput,
  missingOriginals,
  originalOutsideSource,
  destinationExists,
  filenameConflict,
  pathTooLong,
  insufficientSpace,
  sourceChanged,
  sourceSizeUnknown,
  freeSpaceUnknown,
  namesShortened,
  alreadyArranged,
  newerSelectionExists,
};

inline constexpr std::size_t kArrangeIssueCodeCount = 25;

// "selectionNotIntact", ...
const char* arrangeIssueCodeName(ArrangeIssueCode code);
bool isBlocking(ArrangeIssueCode code);
// The blockers that choosing another output folder can cure: the output folder is missing,
// not a folder, nested with the photo folder, too deep for the paths or on a full drive.
bool isOutputProblem(ArrangeIssueCode code);
std::string arrangeIssueMessage(ArrangeIssueCode code);

struct ArrangeIssue {
  ArrangeIssueCode code;
  std::vector<std::string> details;

  // More than 20 details keep the first 20 and then "and <N> more".
  static ArrangeIssue make(ArrangeIssueCode code, std::vector<std::string> details = {});

  bool blocking() const { return isBlocking(code); }
  std::string message() const { return arrangeIssueMessage(code); }
  // {"code", "blocking", "details"}
  Json toJson() const;

  bool operator==(const ArrangeIssue&) const = default;
};

enum class OriginalStatus { ready, changed, missing };

struct PlannedPhoto {
  std::int64_t position = 0;
  std::string file;
  std::string photoId;
  std::string originalFilename;
  std::string source;      // relative to the photo folder, "/" separators, as the record lists it
  std::string sourcePath;  // full path the original is read from
  OriginalStatus status = OriginalStatus::missing;
  bool highlight = false;
  bool creation = false;
  std::optional<std::int64_t> expectedSize;
  std::optional<std::int64_t> sourceSize;
  std::optional<Timestamp> sourceModified;

  bool operator==(const PlannedPhoto&) const = default;
};

struct PlannedSheet {
  std::int64_t number = 0;
  std::string folder;
  std::vector<PlannedPhoto> photos;

  bool operator==(const PlannedSheet&) const = default;
};

struct RejectedPhoto {
  std::string originalFilename;
  std::string photoId;

  bool operator==(const RejectedPhoto&) const = default;
};

// Immutable once built; the screens may hold it while the executor builds a fresh one.
struct ArrangePlan {
  std::string projectId;
  std::string packageId;
  std::int64_t revision = 0;
  std::string manifestSha256;
  std::string submissionId;
  SubmissionMode submissionMode = SubmissionMode::photographerFinish;
  std::string outputFolder;
  std::optional<std::string> outputRoot;
  std::string runFolder;
  std::optional<std::string> finalPath;
  std::optional<std::string> sourceRoot;
  std::vector<PlannedSheet> sheets;
  std::vector<RejectedPhoto> rejected;  // by photo id, code-unit order
  std::int64_t selected = 0;
  std::int64_t highlights = 0;
  std::int64_t creations = 0;
  std::optional<std::int64_t> freeBytes;
  std::vector<ArrangeIssue> issues;

  std::vector<ArrangeIssue> blockers() const;
  std::vector<ArrangeIssue> warnings() const;
  bool canExecute() const;
  std::int64_t rejectedCount() const { return static_cast<std::int64_t>(rejected.size()); }
  std::int64_t plannedPhotoCount() const;
  bool has(ArrangeIssueCode code) const;

  // The body of plan.json: identity, run folder, photo folder, sheets, rejected photos and
  // totals; nothing measured (free space, sizes and times found on disk, issues).
  Json toExecutionJson() const;
  // canonicalSha256 of the execution JSON.
  std::string planSha256() const;
};

// What the executor needs to run the preflight again.
struct ArrangeRequest {
  ImportedSelection selection;
  IssuedPackageRecord record;
  std::string outputFolder;
  std::optional<std::vector<std::vector<std::string>>> pages;
  std::set<std::string> binnedPhotoIds;
};

// "512 B", "1.5 KB", "10 MB": binary units, one decimal below 10.
std::string describeBytes(std::int64_t bytes);

}  // namespace sorvia
