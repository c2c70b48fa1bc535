#pragma once
// The files that remember what an arrangement run did: the record folder's snapshot, plan,
// journal and outcome, and the marker, description and sheet index inside the arranged
// folder. Recovery, undo and the catalog read exactly what is written here.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrange/arrange_plan.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace sorvia {

inline constexpr const char* kMarkerFileName = ".tervane_arrangement.json";
inline constexpr const char* kArrangementJsonName = "arrangement.json";
inline constexpr const char* kSheetIndexName = "sheet_index.csv";
inline constexpr std::size_t kSnapshotTreeLimit = 20000;

// Two-space pretty JSON, members in insertion order, one line feed at the end, UTF-8.
std::string encodeJson(const Json& value);

// project_id, package_id, revision, manifest_sha256, submission_id, submission_mode.
Json identityOf(const ArrangePlan& plan);

// One file that a run created in the output folder.
struct CreatedFile {
  std::string path;  // relative to the arranged folder, "/"-joined
  std::int64_t size = 0;
  std::string sha256;
  Timestamp modified{};
  std::optional<std::string> photoId;
  std::optional<std::string> source;
  std::optional<std::int64_t> sourceSize;
  std::optional<Timestamp> sourceModified;

  // path, size, sha256, modified, then photo_id, source, source_size, source_modified when set.
  Json toJson() const;

  bool operator==(const CreatedFile&) const = default;
};

// Walks the output root two levels deep (reads the disk; never fails on an unreadable folder).
Json buildSnapshot(std::string_view arrangementId, const ArrangePlan& plan, std::string_view submissionSha256,
                   Timestamp startedAt);
Json buildMarker(std::string_view arrangementId, const ArrangePlan& plan);
Json buildArrangementJson(std::string_view arrangementId, const std::map<std::string, CreatedFile>& byPhotoId,
                          Timestamp createdAt, const ArrangePlan& plan);
// UTF-8 with a byte-order mark, CR LF after every line.
std::string buildSheetIndexCsv(const ArrangePlan& plan);

// plan.json: the execution JSON followed by its canonical hash as plan_sha256.
Json buildPlanRecord(const ArrangePlan& plan);

struct OperationRecordFields {
  std::string arrangementId;
  std::vector<std::string> directories;
  std::optional<std::string> failure;
  std::vector<CreatedFile> files;
  Timestamp finishedAt{};
  Json identity;
  std::string outcome;  // "committed" or "rolled_back"
  std::optional<std::string> outputRoot;
  std::string planSha256;
  std::string runFolder;
  std::string snapshotSha256;
  Timestamp startedAt{};
  bool reconstructed = false;
  std::vector<std::string> warnings;
};

Json buildOperationJson(const OperationRecordFields& fields);

// Writes a record file once: the name must be free and its folder must exist; the content
// is flushed before the name appears, then the file is made read-only (which may silently
// fail). Throws std::filesystem::filesystem_error, with errc::file_exists when taken.
void writeRecordFile(const std::filesystem::path& file, std::string_view bytes);

struct JournalContents {
  std::vector<Json> entries;  // in file order
  bool damaged = false;

  bool has(std::string_view type) const;
  std::optional<Json> first(std::string_view type) const;
  std::vector<Json> all(std::string_view type) const;
};

// An append-only journal of compact JSON lines. Each writer numbers its own entries from 1.
class ArrangeJournal {
 public:
  explicit ArrangeJournal(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }
  std::int64_t sequence() const { return sequence_; }

  // One line "seq", "type", then the fields in their order; on disk before it returns.
  // A torn line left by an append that a crash cut short is dropped first, so it neither
  // merges with this entry nor makes the journal read as damaged afterwards. Throws
  // std::filesystem::filesystem_error.
  void append(std::string_view type, const Json& fields = Json::object());

  // A missing file is an empty journal; an unreadable or non-UTF-8 file throws
  // std::filesystem::filesystem_error.
  static JournalContents read(const std::filesystem::path& file);

 private:
  std::filesystem::path file_;
  std::int64_t sequence_ = 0;
};

}  // namespace sorvia
