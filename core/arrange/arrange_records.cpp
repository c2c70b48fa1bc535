/*
 * Builds, writes and reads back the records of an arrangement run. The builders turn a finished
 * plan or collected fields into JSON or CSV in memory; of these, only buildSnapshot also reads the
 * disk. Several start from the plan's execution JSON, so their shared parts keep the same keys and
 * values. Writing is left to writeRecordFile, for files that are created once, and to the journal,
 * which grows line by line while its reader tells an unfinished last line from damage further up.
 */
#include "core/arrange/arrange_records.h"

#include <algorithm>

#include "core/arrange/arrange_file_ops.h"
#include "core/arrange/original_access.h"
#include "core/util/canonical_json.h"
#include "core/util/files.h"
#include "core/util/text.h"

namespace sorvia {
namespace {

Json timeOrNull(const std::optional<Timestamp>& t) { return t ? Json(formatIsoMillis(*t)) : Json(nullptr); }
Json intOrNull(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

// Adds a flat list to tree, each folder directly before its contents: a folder "a" holding "b.jpg"
// gives "a", then "a/b.jpg". The recursion shares tree and truncated, so the limit applies to the
// whole walk and not to each folder.
void walk(const fs::path& folder, int depth, const std::string& prefix, Json& tree, bool& truncated) {
  std::vector<DirEntry> entries;
  try {
    entries = listDirectory(folder);
  } catch (const fs::filesystem_error&) {
    // The folder's own entry was already added by the calling level, so an unreadable folder is
    // still listed, just without contents.
    return;
  }
  // Sorting makes the list independent of the order in which the file system returns names.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return compareUtf16(a.name, b.name) < 0; });
  for (const auto& entry : entries) {
    // A deeper call may have set the flag during the previous round; this check then ends the
    // outer loops too.
    if (truncated) return;
    // Tested before adding, so exactly 20000 entries still count as complete and only a further
    // one sets the flag.
    if (tree.size() >= kSnapshotTreeLimit) {
      truncated = true;
      return;
    }
    const std::string path = depth == 1 ? entry.name : prefix + "/" + entry.name;
    std::optional<platform::FileStatus> st;
    // A failed status read leaves st empty. The entry is then listed as "other" without size or
    // time, and the walk goes on.
    try {
      st = fileStatus(entry.path);
    } catch (const fs::filesystem_error&) {
    }
    const bool known = st.has_value();
    const Timestamp modified = known ? modificationTimeOf(*st) : Timestamp{};
    Json item = Json::object();
    item["path"] = path;
    if (known && entry.kind == EntryKind::directory) {
      item["type"] = "dir";
      item["modified"] = formatIsoMillis(modified);
      tree.push_back(std::move(item));
      // Folders on the second level are listed but not opened.
      if (depth < 2) walk(entry.path, depth + 1, path, tree, truncated);
    } else if (known && entry.kind == EntryKind::file) {
      item["type"] = "file";
      item["size"] = static_cast<std::int64_t>(st->size);
      item["modified"] = formatIsoMillis(modified);
      tree.push_back(std::move(item));
    } else {
      item["type"] = "other";
      tree.push_back(std::move(item));
    }
  }
}

// Quotes a field only when it holds a quote, comma or line break, and doubles the quotes inside:
// 5" print.jpg becomes "5"" print.jpg".
std::string csvField(const std::string& text) {
  if (text.find_first_of("\",\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// An entry whose type is absent or not a string matches nothing and raises no error.
bool hasType(const Json& entry, std::string_view type) {
  const Json* t = findMember(entry, "type");
  return t && t->is_string() && t->get_ref<const std::string&>() == type;
}

}  // namespace

std::string encodeJson(const Json& value) { return toPrettyJson(value, true); }

Json identityOf(const ArrangePlan& plan) { return plan.toExecutionJson()["identity"]; }

// Unset values are left out instead of written as null, so a source member marks a file copied
// from an original. buildOperationJson sorts by the same field.
Json CreatedFile::toJson() const {
  Json j = Json::object();
  j["path"] = path;
  j["size"] = size;
  j["sha256"] = sha256;
  j["modified"] = formatIsoMillis(modified);
  if (photoId) j["photo_id"] = *photoId;
  if (source) j["source"] = *source;
  if (sourceSize) j["source_size"] = *sourceSize;
  if (sourceModified) j["source_modified"] = formatIsoMillis(*sourceModified);
  return j;
}

// Combines a fresh walk of the output root with what the plan already measured; free space and the
// originals' sizes and times are not read again here.
Json buildSnapshot(std::string_view arrangementId, const ArrangePlan& plan, std::string_view submissionSha256,
                   Timestamp startedAt) {
  const Json planIdentity = identityOf(plan);
  Json identity = Json::object();
  for (const auto& [key, value] : planIdentity.items()) {
    // Json keeps insertion order, so adding the hash at this moment places it directly before
    // submission_mode.
    if (key == "submission_mode") identity["submission_sha256"] = std::string(submissionSha256);
    identity[key] = value;
  }

  Json tree = Json::array();
  bool truncated = false;
  // Without a resolved output root the tree stays empty and is not marked as truncated.
  if (plan.outputRoot) walk(utf8ToPath(*plan.outputRoot), 1, "", tree, truncated);
  Json outputRoot = Json::object();
  outputRoot["path"] = plan.outputFolder;
  outputRoot["real_path"] = plan.outputRoot ? Json(*plan.outputRoot) : Json(nullptr);
  outputRoot["volume_free_bytes"] = intOrNull(plan.freeBytes);
  outputRoot["tree"] = std::move(tree);
  outputRoot["tree_truncated"] = truncated;

  Json files = Json::array();
  for (const auto& sheet : plan.sheets) {
    for (const auto& photo : sheet.photos) {
      Json f = Json::object();
      f["photo_id"] = photo.photoId;
      f["relative_source_path"] = photo.source;
      f["size"] = intOrNull(photo.sourceSize);
      f["modified"] = timeOrNull(photo.sourceModified);
      // Taken from the plan's status; an original that is ready or changed counts as existing.
      f["exists"] = photo.status != OriginalStatus::missing;
      files.push_back(std::move(f));
    }
  }

  Json j = Json::object();
  j["schema_version"] = 1;
  j["arrangement_id"] = std::string(arrangementId);
  j["taken_at"] = formatIsoMillis(startedAt);
  j["identity"] = std::move(identity);
  j["output_root"] = std::move(outputRoot);
  // exists_before is a constant and not a check, so it holds only if the snapshot is taken before
  // the run folder is created.
  j["target"] = Json::object({{"run_folder_name", plan.runFolder}, {"exists_before", false}});
  Json sources = Json::object();
  sources["source_folder_real_path"] = plan.sourceRoot ? Json(*plan.sourceRoot) : Json(nullptr);
  sources["files"] = std::move(files);
  j["sources"] = std::move(sources);
  return j;
}

// Holds only ids, so its content does not depend on where the arranged folder lies or when the run
// took place.
Json buildMarker(std::string_view arrangementId, const ArrangePlan& plan) {
  Json j = Json::object();
  j["schema_version"] = 1;
  j["arrangement_id"] = std::string(arrangementId);
  j["project_id"] = plan.projectId;
  j["submission_id"] = plan.submissionId;
  return j;
}

Json buildArrangementJson(std::string_view arrangementId, const std::map<std::string, CreatedFile>& byPhotoId,
                          Timestamp createdAt, const ArrangePlan& plan) {
  // The planned sheets as plan.json holds them, with the copies' size and hash in place of
  // the size the package recorded.
  Json execution = plan.toExecutionJson();
  // Moves out of the local JSON, not out of the plan. Rejected photos and totals are taken the
  // same way below, each once.
  Json sheets = std::move(execution["sheets"]);
  for (auto& sheet : sheets) {
    for (auto& photo : sheet["photos"]) {
      const auto copy = byPhotoId.find(photo["photo_id"].get<std::string>());
      // A photo without a copy in the map keeps its entry, with null for size and hash.
      const bool copied = copy != byPhotoId.end();
      photo.erase("expected_size");
      photo["size"] = copied ? Json(copy->second.size) : Json(nullptr);
      photo["sha256"] = copied ? Json(copy->second.sha256) : Json(nullptr);
    }
  }

  Json j = Json::object();
  j["schema_version"] = 1;
  j["arrangement_id"] = std::string(arrangementId);
  j["project_id"] = plan.projectId;
  j["submission_id"] = plan.submissionId;
  j["submission_mode"] = std::string(wireValue(plan.submissionMode));
  j["created_at"] = formatIsoMillis(createdAt);
  j["sheets"] = std::move(sheets);
  j["rejected"] = std::move(execution["rejected"]);
  j["missing"] = Json::array();
  j["totals"] = std::move(execution["totals"]);
  return j;
}

// One row per photo in plan order. Only the folder and file names pass through csvField, because
// numbers and yes/no cannot hold a separator.
std::string buildSheetIndexCsv(const ArrangePlan& plan) {
  // The byte-order mark lets spreadsheet programs recognise UTF-8. It has its own literal so that
  // its last hex escape cannot run on into the heading.
  std::string out = "\xEF\xBB\xBF" "sheet,position,file,original_filename,highlight,creation\r\n";
  for (const auto& sheet : plan.sheets) {
    for (const auto& photo : sheet.photos) {
      out += csvField(sheet.folder) + "," + std::to_string(photo.position) + "," + csvField(photo.file) + "," +
             csvField(photo.originalFilename) + "," + (photo.highlight ? "yes" : "no") + "," +
             (photo.creation ? "yes" : "no") + "\r\n";
    }
  }
  return out;
}

Json buildPlanRecord(const ArrangePlan& plan) {
  Json j = plan.toExecutionJson();
  // Hashed from the execution JSON without this member, so the value equals planSha256(). To check
  // a stored record, take plan_sha256 out before hashing.
  j["plan_sha256"] = canonicalSha256(plan.toExecutionJson());
  return j;
}

Json buildOperationJson(const OperationRecordFields& f) {
  Json files = Json::array();
  Json copied = Json::array();
  for (const auto& file : f.files) {
    files.push_back(file.toJson());
    // Copied files appear in both lists: files holds all that the run created, copied only those
    // with a source.
    if (file.source) copied.push_back(file.toJson());
  }
  Json directories = Json::array();
  for (const auto& d : f.directories) directories.push_back(d);
  Json warnings = Json::array();
  for (const auto& w : f.warnings) warnings.push_back(w);

  Json output = Json::object();
  output["root_real_path"] = f.outputRoot ? Json(*f.outputRoot) : Json(nullptr);
  output["run_folder"] = f.runFolder;
  output["marker_file"] = kMarkerFileName;

  Json j = Json::object();
  j["schema_version"] = 1;
  j["arrangement_id"] = f.arrangementId;
  j["outcome"] = f.outcome;
  j["failure"] = f.failure ? Json(*f.failure) : Json(nullptr);
  j["reconstructed"] = f.reconstructed;
  j["started_at"] = formatIsoMillis(f.startedAt);
  j["finished_at"] = formatIsoMillis(f.finishedAt);
  j["identity"] = f.identity;
  j["snapshot_sha256"] = f.snapshotSha256;
  j["plan_sha256"] = f.planSha256;
  j["output"] = std::move(output);
  j["created"] = Json::object({{"directories", std::move(directories)}, {"files", std::move(files)}});
  j["copied"] = std::move(copied);
  j["moved"] = Json::array();
  j["deleted"] = Json::array();
  j["replaced"] = Json::array();
  j["skipped"] = Json::array();
  j["warnings"] = std::move(warnings);
  return j;
}

void writeRecordFile(const fs::path& file, std::string_view bytes) {
  // A taken name is reported as false, which is turned into an exception here so that no caller
  // mistakes it for a written record.
  if (!createFileOnce(file, bytes)) {
    throw fs::filesystem_error("record file exists", file, std::make_error_code(std::errc::file_exists));
  }
  markFileReadOnly(file);
}

// Like first and all, this sees only the entries that read accepted; check damaged before drawing
// conclusions from a missing type.
bool JournalContents::has(std::string_view type) const {
  return std::any_of(entries.begin(), entries.end(), [&](const Json& e) { return hasType(e, type); });
}

std::optional<Json> JournalContents::first(std::string_view type) const {
  for (const auto& e : entries) {
    if (hasType(e, type)) return e;
  }
  return std::nullopt;
}

std::vector<Json> JournalContents::all(std::string_view type) const {
  std::vector<Json> out;
  for (const auto& e : entries) {
    if (hasType(e, type)) out.push_back(e);
  }
  return out;
}

// The fields must not contain "seq" or "type", since they are assigned last and would replace the
// values set here.
void ArrangeJournal::append(std::string_view type, const Json& fields) {
  Json entry = Json::object();
  entry["seq"] = sequence_ + 1;
  entry["type"] = std::string(type);
  for (const auto& [key, value] : fields.items()) entry[key] = value;
  const std::string line = toCompactJson(entry);
  dropTornJournalTail(file_);
  appendJournalLine(file_, line);
  // Raised only after the line is written. If the fourth append throws, sequence stays 3 and the
  // next attempt again uses number 4.
  ++sequence_;
}

// Keeps going after a bad line, so the entries behind it are still collected even when the journal
// is marked as damaged.
JournalContents ArrangeJournal::read(const fs::path& file) {
  JournalContents contents;
  const auto text = readFileIfExists(file);
  if (!text) return contents;
  if (!isValidUtf8(*text)) {
    throw fs::filesystem_error("journal is not UTF-8", file, std::make_error_code(std::errc::illegal_byte_sequence));
  }
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // A final line without a line feed is taken too, as end then becomes the text size. The empty
  // piece after a closing line feed is dropped as blank.
  while (start <= text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    // The views point into text, which must stay unchanged until parsing is done.
    const std::string_view line(text->data() + start, end - start);
    if (!isBlankUnicode(line)) lines.push_back(line);
    start = end + 1;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bool accepted = false;
    try {
      Json entry = parseJsonStrict(lines[i]);
      const Json* type = findMember(entry, "type");
      if (entry.is_object() && type && type->is_string()) {
        contents.entries.push_back(std::move(entry));
        accepted = true;
      }
    } catch (const JsonParseError&) {
    }
    // A bad last line may be an append that was cut short, so it is skipped silently. Of three
    // lines, a bad second one (2 < 3) sets damaged, a bad third one (3 < 3 is false) does not.
    if (!accepted && i + 1 < lines.size()) contents.damaged = true;
  }
  return contents;
}

}  // namespace sorvia
