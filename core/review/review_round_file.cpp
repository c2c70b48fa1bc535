/*
 * Builds a correction round document and writes it as JSON text. create normalises the values
 * once, so the writing methods only copy them out. toHashedJson gives the content, toJson adds an
 * integrity block computed from that content, and toFileBytes turns the result into the final
 * text; contentHash covers the content alone. A separate helper makes the file's name from the
 * project name and the round number.
 */
#include "core/review/review_round_file.h"

#include <algorithm>
#include <chrono>

#include "core/selection/selection_submission.h"
#include "core/util/canonical_json.h"
#include "core/util/ids.h"
#include "core/util/text.h"

namespace sorvia {

namespace {

// std::isalnum would depend on the locale and is undefined for negative char values, such as UTF-8
// bytes where char is signed.
bool isAsciiAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

ReviewRoundFile ReviewRoundFile::create(CreateArgs args) {
  ReviewRoundFile file;
  file.roundId_ = std::move(args.roundId);
  file.round_ = args.round;
  file.projectId_ = std::move(args.projectId);
  file.packageId_ = std::move(args.packageId);
  file.revision_ = args.revision;
  file.manifestSha256_ = std::move(args.manifestSha256);
  file.createdAt_ = std::chrono::floor<std::chrono::seconds>(args.createdAt);
  file.photos_ = std::move(args.photos);
  std::stable_sort(file.photos_.begin(), file.photos_.end(),
                   [](const ReviewPhoto& a, const ReviewPhoto& b) { return compareUtf16(a.photoId, b.photoId) < 0; });
  file.pages_ = std::move(args.pages);
  std::stable_sort(file.pages_.begin(), file.pages_.end(),
                   [](const ReviewPage& a, const ReviewPage& b) { return a.pageNumber < b.pageNumber; });
  file.basedOnSubmissionId_ = std::move(args.basedOnSubmissionId);
  if (args.note) {
    // The cut keeps a surrogate pair whole or drops it, so the note stays writable.
    std::string note = cutUtf16(trimUnicode(*args.note), kNoteMaxUnits);
    if (!note.empty()) file.note_ = std::move(note);
  }
  return file;
}

Json ReviewRoundFile::toHashedJson() const {
  Json doc = Json::object();
  doc["schema_version"] = 1;
  doc["kind"] = "review_round";
  doc["round_id"] = roundId_;
  doc["round"] = round_;
  doc["project_id"] = projectId_;
  doc["package_id"] = packageId_;
  doc["revision"] = revision_;
  doc["manifest_sha256"] = manifestSha256_;
  doc["created_at"] = formatSubmittedAt(createdAt_);
  doc["based_on_submission_id"] = basedOnSubmissionId_;
  if (note_) doc["note"] = *note_;
  doc["photo_count"] = static_cast<std::int64_t>(photos_.size());
  Json photos = Json::array();
  for (const ReviewPhoto& p : photos_) {
    Json o = Json::object();
    o["photo_id"] = p.photoId;
    o["classification"] = p.selected ? "selected" : "rejected";
    o["highlight"] = p.highlight;
    o["creation"] = p.creation;
    // An empty caption is left out like an absent one, so both give the same bytes.
    if (p.caption && !p.caption->empty()) o["caption"] = *p.caption;
    photos.push_back(std::move(o));
  }
  doc["photos"] = std::move(photos);
  Json pages = Json::array();
  for (const ReviewPage& page : pages_) {
    Json o = Json::object();
    o["page_number"] = page.pageNumber;
    o["photo_ids"] = page.photoIds;
    pages.push_back(std::move(o));
  }
  doc["pages"] = std::move(pages);
  return doc;
}

Json ReviewRoundFile::toJson() const {
  Json doc = toHashedJson();
  // The right side of an assignment is evaluated first, so the block is computed while doc has no
  // integrity key yet.
  doc["integrity"] = integrityBlock(doc);
  return doc;
}

std::string ReviewRoundFile::contentHash() const { return canonicalSha256(toHashedJson()); }

std::string ReviewRoundFile::toFileBytes() const { return canonicalJson(toJson()) + "\n"; }

std::string generateReviewRoundId() { return generatePrefixedId("rnd_"); }

std::string reviewRoundFileName(std::string_view projectName, std::int64_t round) {
  std::string base;
  bool pendingSeparator = false;
  for (char c : projectName) {
    if (isAsciiAlnum(c)) {
      // A run of other bytes becomes one underscore, with none at the start or end: "(Anna & Ben)"
      // with round 2 gives "Anna_Ben_correction_2.qver".
      if (pendingSeparator && !base.empty()) base += '_';
      pendingSeparator = false;
      base += c;
    } else {
      pendingSeparator = true;
    }
  }
  if (base.empty()) base = "Sorvia";
  return base + "_correction_" + std::to_string(round) + ".qver";
}

}  // namespace sorvia
