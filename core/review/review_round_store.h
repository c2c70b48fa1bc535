#pragma once
// A project's review rounds: the correction files and their index, rounds.json, in the
// project's review_rounds folder, plus own_choice.json, the selections that are really the
// photographer's own choice. Holds no state: every operation reads the files afresh, and a
// changing operation rewrites the whole index. Callers run one changing operation of a
// project at a time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/package/issued_packages.h"
#include "core/review/review_round_file.h"
#include "core/selection/selection_submission.h"
#include "core/util/json.h"
#include "core/util/mutex.h"
#include "core/util/time.h"

namespace sorvia {

inline constexpr std::string_view kReviewRoundsFolder = "review_rounds";
inline constexpr std::string_view kRoundsIndexFile = "rounds.json";
inline constexpr std::string_view kOwnChoiceFile = "own_choice.json";

enum class ReviewRoundStatus { open, answered, cancelled };

// "open", "answered", "cancelled".
std::string_view reviewRoundStatusName(ReviewRoundStatus status);
// Exactly one of the three names; nothing otherwise.
std::optional<ReviewRoundStatus> parseReviewRoundStatus(std::string_view text);

struct ReviewRoundRecord {
  std::int64_t round = 0;
  std::string roundId;
  std::string projectId;
  std::string packageId;
  std::string fileName;
  std::string fileSha256;
  Timestamp createdAt{};
  ReviewRoundStatus status = ReviewRoundStatus::open;
  std::optional<std::string> basedOnSubmissionId;
  std::optional<std::string> note;
  std::optional<std::string> answeredSubmissionId;
  std::optional<Timestamp> answeredAt;

  // Keys in field order; optional ones only when present; times in whole seconds.
  Json toJson() const;
  // Nothing for an entry that breaks the index rules (it is skipped). Dates are read
  // leniently; an optional text member of another type than text or null also makes the
  // entry invalid.
  static std::optional<ReviewRoundRecord> fromJson(const Json& value);

  bool operator==(const ReviewRoundRecord&) const = default;
};

// A refused round: one is still open, or its number or id is taken.
class ReviewRoundStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class ReviewRoundStore {
 public:
  // clock gives the answer time of matchAnswer and the submission time of an own choice.
  explicit ReviewRoundStore(std::filesystem::path projectDirectory, Clock clock = systemNow);

  const std::filesystem::path& projectDirectory() const { return projectDirectory_; }
  std::filesystem::path directory() const;

  // Valid records by round number; a missing or damaged index is empty. Never throws.
  std::vector<ReviewRoundRecord> list() const;
  std::optional<ReviewRoundRecord> openRound() const;
  // One above the highest round of any status, 1 for none.
  std::int64_t nextRoundNumber() const;

  // Writes the correction file and appends its open record. Throws ReviewRoundStateError
  // before writing anything, the canonical writer's std::invalid_argument before the file,
  // and file system errors.
  ReviewRoundRecord send(const ReviewRoundFile& file, std::string_view projectName) const;

  // Marks the first open round of the submission's project and package that was created no
  // later than it was submitted; nothing is written when none matches.
  std::optional<ReviewRoundRecord> matchAnswer(const SelectionSubmissionV2& submission) const;

  // Cancels every open round and returns the last one changed.
  std::optional<ReviewRoundRecord> cancelOpen() const;

  // A missing or damaged own_choice.json is empty. Never throws.
  std::set<std::string> ownChoiceIds() const;
  // Appends the id unless present; a damaged list is replaced by one holding only this id.
  void markOwnChoice(const std::string& submissionId) const;

  // A photographer_finish document choosing every photo of the package, without marks.
  SelectionSubmissionV2 buildOwnChoiceSubmission(const IssuedPackageRecord& record) const;

 private:
  std::vector<std::string> readOwnChoiceList() const;
  void save(const std::vector<ReviewRoundRecord>& records) const;

  std::filesystem::path projectDirectory_;
  Clock clock_;
};

// A set of submission ids that lives for one run of the program: empty at start, only ever
// added to, never saved. Safe to use from any thread.
class SubmissionIdSet {
 public:
  SubmissionIdSet() = default;
  SubmissionIdSet(const SubmissionIdSet&) = delete;
  SubmissionIdSet& operator=(const SubmissionIdSet&) = delete;

  void add(const std::string& submissionId);
  bool contains(const std::string& submissionId) const;
  std::set<std::string> snapshot() const;

 private:
  mutable Mutex mutex_;
  std::set<std::string> ids_ GUARDED_BY(mutex_);
};

// Selections that answered a review round; the screens treat them like photographer_finish.
SubmissionIdSet& reviewAnswerSubmissionIds();
// Selections that are the photographer's own choice.
SubmissionIdSet& ownChoiceSubmissionIds();

}  // namespace sorvia
