/*
 * Keeps the state of a project's correction rounds on disk. list turns the index into checked
 * records sorted by round number; send, matchAnswer and cancelOpen start from that list, change it
 * in memory and pass the whole of it to save. A round starts open in send and ends as answered or
 * cancelled, and send refuses a new one until then. The own-choice ids have a second file with the
 * same read, change and rewrite pattern. The id sets at the end are separate from both files and
 * live only in memory.
 */
#include "core/review/review_round_store.h"

#include <algorithm>
#include <chrono>

#include "core/util/files.h"
#include "core/util/hash.h"

namespace sorvia {

namespace {

constexpr const char* kRoundOpenMessage = "A round is still waiting for the customer.";
constexpr const char* kRoundUsedMessage = "This round number was already used.";

Timestamp wholeSeconds(Timestamp t) { return std::chrono::floor<std::chrono::seconds>(t); }

// The application's own index files read leniently: whatever cannot be read counts as absent.
std::optional<Json> readIndexFile(const fs::path& file) {
  try {
    auto bytes = readFileIfExists(file);
    if (!bytes) return std::nullopt;
    return parseJsonStrict(*bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Absent and null give nothing; any other type than text makes the entry invalid.
bool readOptionalText(const Json& object, std::string_view key, std::optional<std::string>& out) {
  // out stays untouched for an absent or null member, so in a fresh record the field stays empty.
  const Json* value = findMember(object, key);
  if (value == nullptr || value->is_null()) return true;
  if (!value->is_string()) return false;
  out = value->get<std::string>();
  return true;
}

std::optional<std::string> requiredText(const Json& object, std::string_view key) {
  const Json* value = findMember(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<Timestamp> readTime(const Json& object, std::string_view key) {
  const Json* value = findMember(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return parseIsoLenient(value->get_ref<const std::string&>());
}

}  // namespace

std::string_view reviewRoundStatusName(ReviewRoundStatus status) {
  switch (status) {
    case ReviewRoundStatus::open: return "open";
    case ReviewRoundStatus::answered: return "answered";
    case ReviewRoundStatus::cancelled: return "cancelled";
  }
  return "open";
}

std::optional<ReviewRoundStatus> parseReviewRoundStatus(std::string_view text) {
  // Comparing with reviewRoundStatusName keeps the two directions in step. A new status has to
  // join this list too, or fromJson rejects the records that carry it.
  for (auto status : {ReviewRoundStatus::open, ReviewRoundStatus::answered, ReviewRoundStatus::cancelled}) {
    if (reviewRoundStatusName(status) == text) return status;
  }
  return std::nullopt;
}

Json ReviewRoundRecord::toJson() const {
  Json o = Json::object();
  o["round"] = round;
  o["round_id"] = roundId;
  o["project_id"] = projectId;
  o["package_id"] = packageId;
  o["file_name"] = fileName;
  o["file_sha256"] = fileSha256;
  o["created_at"] = formatSubmittedAt(createdAt);
  o["status"] = std::string(reviewRoundStatusName(status));
  if (basedOnSubmissionId) o["based_on_submission_id"] = *basedOnSubmissionId;
  if (note) o["note"] = *note;
  if (answeredSubmissionId) o["answered_submission_id"] = *answeredSubmissionId;
  if (answeredAt) o["answered_at"] = formatSubmittedAt(*answeredAt);
  return o;
}

std::optional<ReviewRoundRecord> ReviewRoundRecord::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* round = findMember(value, "round");
  if (round == nullptr || !round->is_number_integer()) return std::nullopt;
  auto statusText = requiredText(value, "status");
  auto status = statusText ? parseReviewRoundStatus(*statusText) : std::nullopt;
  auto createdAt = readTime(value, "created_at");
  auto roundId = requiredText(value, "round_id");
  auto projectId = requiredText(value, "project_id");
  auto packageId = requiredText(value, "package_id");
  auto fileName = requiredText(value, "file_name");
  auto fileSha256 = requiredText(value, "file_sha256");
  // The required members are checked together, so the dereferences below cannot hit an empty
  // optional.
  if (!status || !createdAt || !roundId || !projectId || !packageId || !fileName || !fileSha256) return std::nullopt;

  ReviewRoundRecord record;
  record.round = round->get<std::int64_t>();
  record.roundId = std::move(*roundId);
  record.projectId = std::move(*projectId);
  record.packageId = std::move(*packageId);
  record.fileName = std::move(*fileName);
  record.fileSha256 = std::move(*fileSha256);
  record.createdAt = *createdAt;
  record.status = *status;
  if (!readOptionalText(value, "based_on_submission_id", record.basedOnSubmissionId) ||
      !readOptionalText(value, "note", record.note) ||
      !readOptionalText(value, "answered_submission_id", record.answeredSubmissionId)) {
    return std::nullopt;
  }
  // A missing or non-text answered_at does not reject the entry, unlike created_at above; the
  // answer time just stays absent.
  record.answeredAt = readTime(value, "answered_at");
  return record;
}

ReviewRoundStore::ReviewRoundStore(std::filesystem::path projectDirectory, Clock clock)
    : projectDirectory_(std::move(projectDirectory)), clock_(std::move(clock)) {}

std::filesystem::path ReviewRoundStore::directory() const { return projectDirectory_ / kReviewRoundsFolder; }

std::vector<ReviewRoundRecord> ReviewRoundStore::list() const {
  std::vector<ReviewRoundRecord> records;
  auto index = readIndexFile(directory() / kRoundsIndexFile);
  if (!index || !index->is_object()) return records;
  const Json* rounds = findMember(*index, "rounds");
  if (rounds == nullptr || !rounds->is_array()) return records;
  for (const Json& entry : *rounds) {
    if (auto record = ReviewRoundRecord::fromJson(entry)) records.push_back(std::move(*record));
  }
  // openRound and matchAnswer take the first match and nextRoundNumber the last element, so all
  // three rely on this order. Equal round numbers keep their order in the file.
  std::stable_sort(records.begin(), records.end(),
                   [](const ReviewRoundRecord& a, const ReviewRoundRecord& b) { return a.round < b.round; });
  return records;
}

std::optional<ReviewRoundRecord> ReviewRoundStore::openRound() const {
  for (ReviewRoundRecord& record : list()) {
    // The vector from list lives until the loop ends and has no other owner, so the record can be
    // moved out.
    if (record.status == ReviewRoundStatus::open) return std::move(record);
  }
  return std::nullopt;
}

std::int64_t ReviewRoundStore::nextRoundNumber() const {
  const auto records = list();
  // Gaps are not refilled: rounds 1 and 4 give 5.
  return records.empty() ? 1 : records.back().round + 1;
}

// The index afterwards holds exactly these records, so callers pass the complete list and not just
// the changed entry.
void ReviewRoundStore::save(const std::vector<ReviewRoundRecord>& records) const {
  Json rounds = Json::array();
  for (const ReviewRoundRecord& record : records) rounds.push_back(record.toJson());
  Json index = Json::object();
  index["schema_version"] = 1;
  index["rounds"] = std::move(rounds);
  createDirectories(directory());
  writeFileReplacing(directory() / kRoundsIndexFile, toPrettyJson(index, false));
}

ReviewRoundRecord ReviewRoundStore::send(const ReviewRoundFile& file, std::string_view projectName) const {
  if (openRound()) throw ReviewRoundStateError(kRoundOpenMessage);
  std::vector<ReviewRoundRecord> records = list();
  for (const ReviewRoundRecord& record : records) {
    // Answered and cancelled rounds count here as well, so their numbers and ids stay taken.
    if (record.round == file.round() || record.roundId == file.roundId()) throw ReviewRoundStateError(kRoundUsedMessage);
  }
  createDirectories(directory());
  const std::string fileName = reviewRoundFileName(projectName, file.round());
  // The same bytes are written and hashed, so fileSha256 matches what goes into the file.
  const std::string bytes = file.toFileBytes();
  // The file goes before the index: if this write fails, no record names a file that was never
  // written. If save fails instead, the file is left without a record, and a new send with the
  // same project name and round replaces it.
  writeFileReplacing(directory() / utf8ToPath(fileName), bytes);

  ReviewRoundRecord record;
  record.round = file.round();
  record.roundId = file.roundId();
  record.projectId = file.projectId();
  record.packageId = file.packageId();
  record.fileName = fileName;
  record.fileSha256 = sha256Hex(bytes);
  record.createdAt = file.createdAt();
  record.status = ReviewRoundStatus::open;
  record.basedOnSubmissionId = file.basedOnSubmissionId();
  record.note = file.note();
  records.push_back(record);
  save(records);
  return record;
}

std::optional<ReviewRoundRecord> ReviewRoundStore::matchAnswer(const SelectionSubmissionV2& submission) const {
  std::vector<ReviewRoundRecord> records = list();
  for (ReviewRoundRecord& record : records) {
    // Creation and submission in the same second still match, since ReviewRoundFile::create cut
    // the time down: a round made at 10:00:05.8 carries 10:00:05, and an answer stamped 10:00:05
    // is not earlier.
    if (record.status != ReviewRoundStatus::open || record.projectId != submission.projectId ||
        record.packageId != submission.packageId || record.createdAt > submission.submittedAt) {
      continue;
    }
    record.status = ReviewRoundStatus::answered;
    record.answeredSubmissionId = submission.submissionId;
    record.answeredAt = wholeSeconds(clock_());
    ReviewRoundRecord changed = record;
    save(records);
    return changed;
  }
  return std::nullopt;
}

std::optional<ReviewRoundRecord> ReviewRoundStore::cancelOpen() const {
  std::vector<ReviewRoundRecord> records = list();
  std::optional<ReviewRoundRecord> last;
  for (ReviewRoundRecord& record : records) {
    // send allows one open round at a time, but an index that holds several is cleared in one
    // pass.
    if (record.status != ReviewRoundStatus::open) continue;
    record.status = ReviewRoundStatus::cancelled;
    // Overwritten on each hit, so the highest round number among those just cancelled is returned.
    last = record;
  }
  if (last) save(records);
  return last;
}

std::vector<std::string> ReviewRoundStore::readOwnChoiceList() const {
  std::vector<std::string> ids;
  auto list = readIndexFile(directory() / kOwnChoiceFile);
  if (!list || !list->is_object()) return ids;
  const Json* entries = findMember(*list, "submission_ids");
  if (entries == nullptr || !entries->is_array()) return ids;
  for (const Json& entry : *entries) {
    if (!entry.is_string()) continue;
    const auto& id = entry.get_ref<const std::string&>();
    // Repeats are dropped and the first position kept: "a", 5, "b", "a" is read as "a", "b".
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

// The set sorts the ids and loses the file's order, which is why markOwnChoice works on the list
// instead.
std::set<std::string> ReviewRoundStore::ownChoiceIds() const {
  auto ids = readOwnChoiceList();
  return {ids.begin(), ids.end()};
}

void ReviewRoundStore::markOwnChoice(const std::string& submissionId) const {
  std::vector<std::string> ids = readOwnChoiceList();
  if (std::find(ids.begin(), ids.end(), submissionId) == ids.end()) ids.push_back(submissionId);
  Json list = Json::object();
  list["schema_version"] = 1;
  list["submission_ids"] = ids;
  // This may be the first write for the project, before any round created the folder.
  createDirectories(directory());
  writeFileReplacing(directory() / kOwnChoiceFile, toCompactJson(list));
}

// The result is only built and returned. Nothing is written here, and ownChoiceIds reports the new
// id only after a call to markOwnChoice with it.
SelectionSubmissionV2 ReviewRoundStore::buildOwnChoiceSubmission(const IssuedPackageRecord& record) const {
  SelectionSubmissionV2::CreateArgs args;
  args.submissionId = generateSubmissionId();
  args.projectId = record.projectId;
  args.packageId = record.packageId;
  args.revision = record.revision;
  args.manifestSha256 = record.manifestSha256;
  args.submittedAt = wholeSeconds(clock_());
  for (const IssuedPhoto& issued : record.photos) {
    SubmissionPhotoV2 photo;
    photo.photoId = issued.photoId;
    photo.originalFilename = issued.originalFilename;
    photo.classification = "selected";
    args.photos.push_back(std::move(photo));
  }
  return SelectionSubmissionV2::create(std::move(args));
}

void SubmissionIdSet::add(const std::string& submissionId) {
  std::lock_guard lock(mutex_);
  ids_.insert(submissionId);
}

bool SubmissionIdSet::contains(const std::string& submissionId) const {
  std::lock_guard lock(mutex_);
  return ids_.count(submissionId) != 0;
}

// Returns a copy made under the lock, so the caller can walk it while other threads keep adding.
std::set<std::string> SubmissionIdSet::snapshot() const {
  std::lock_guard lock(mutex_);
  return ids_;
}

// The local static is created once, on the first call, even when threads race; every caller shares
// that object.
SubmissionIdSet& reviewAnswerSubmissionIds() {
  static SubmissionIdSet ids;
  return ids;
}

// markOwnChoice writes the file but does not add to this set, so a caller that wants both updates
// both.
SubmissionIdSet& ownChoiceSubmissionIds() {
  static SubmissionIdSet ids;
  return ids;
}

}  // namespace sorvia
