#pragma once
// One correction round: the document that tells the customer which photos of their selection
// are now on the album pages, with marks and captions, and the pages in order. Its file form is
// canonical JSON with the same integrity block as the selection document.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "core/util/time.h"

namespace sorvia {

struct ReviewPhoto {
  std::string photoId;
  bool selected = false;  // written as classification "selected" / "rejected"
  bool highlight = false;
  bool creation = false;
  std::optional<std::string> caption;  // written only when not empty

  bool operator==(const ReviewPhoto&) const = default;
};

struct ReviewPage {
  std::int64_t pageNumber = 0;
  std::vector<std::string> photoIds;  // in their order on the page

  bool operator==(const ReviewPage&) const = default;
};

// Immutable once made by create.
class ReviewRoundFile {
 public:
  static constexpr std::size_t kNoteMaxUnits = 200;

  struct CreateArgs {
    std::string basedOnSubmissionId;
    Timestamp createdAt{};
    std::string manifestSha256;
    std::optional<std::string> note;
    std::string packageId;
    std::vector<ReviewPage> pages;
    std::vector<ReviewPhoto> photos;
    std::string projectId;
    std::int64_t revision = 1;
    std::int64_t round = 1;
    std::string roundId;
  };

  // Trims the note (absent when empty, cut to 200 UTF-16 code units without splitting a
  // surrogate pair), cuts createdAt to whole seconds, sorts photos by id in UTF-16 code-unit
  // order and pages by number. Validates nothing else.
  static ReviewRoundFile create(CreateArgs args);

  const std::string& roundId() const { return roundId_; }
  std::int64_t round() const { return round_; }
  const std::string& projectId() const { return projectId_; }
  const std::string& packageId() const { return packageId_; }
  std::int64_t revision() const { return revision_; }
  const std::string& manifestSha256() const { return manifestSha256_; }
  Timestamp createdAt() const { return createdAt_; }
  const std::vector<ReviewPhoto>& photos() const { return photos_; }
  const std::vector<ReviewPage>& pages() const { return pages_; }
  const std::string& basedOnSubmissionId() const { return basedOnSubmissionId_; }
  const std::optional<std::string>& note() const { return note_; }

  // The document without its integrity key.
  Json toHashedJson() const;
  // toHashedJson with the integrity block added.
  Json toJson() const;
  // canonicalSha256 of toHashedJson. Throws the canonical writer's std::invalid_argument.
  std::string contentHash() const;
  // Canonical text of toJson and one line feed; the same values always give the same bytes.
  std::string toFileBytes() const;

  bool operator==(const ReviewRoundFile&) const = default;

 private:
  ReviewRoundFile() = default;

  std::string roundId_;
  std::int64_t round_ = 1;
  std::string projectId_;
  std::string packageId_;
  std::int64_t revision_ = 1;
  std::string manifestSha256_;
  Timestamp createdAt_{};
  std::vector<ReviewPhoto> photos_;
  std::vector<ReviewPage> pages_;
  std::string basedOnSubmissionId_;
  std::optional<std::string> note_;
};

// "rnd_" and 32 lowercase hex digits of 16 secure random bytes.
std::string generateReviewRoundId();

// "<project name reduced to A-Z, a-z, 0-9 and single underscores>_correction_<round>.qver";
// "Sorvia" stands in for a name with nothing left.
std::string reviewRoundFileName(std::string_view projectName, std::int64_t round);

}  // namespace sorvia
