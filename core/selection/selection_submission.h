#pragma once
// The customer's selection document, schema version 2: the model, the canonical writer with
// its integrity block, and the strict parser whose rules run in a fixed order and stop at
// the first fault.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "core/util/time.h"

namespace sorvia {

enum class SubmissionMode { completeItMyself, photographerFinish };

// "complete_it_myself" or "photographer_finish".
std::string_view wireValue(SubmissionMode mode);

// The mode whose wire text equals value exactly; nothing otherwise.
std::optional<SubmissionMode> parseSubmissionMode(std::string_view value);

struct SubmissionPhotoV2 {
  std::string photoId;
  std::string originalFilename;
  std::optional<std::string> caption;
  std::string classification;  // "selected" or "rejected"
  bool highlight = false;
  bool creation = false;
  // Written (as null when absent) only in complete_it_myself.
  std::optional<std::int64_t> pageId;
  std::optional<std::int64_t> pageNumber;
  std::optional<std::int64_t> position;

  bool operator==(const SubmissionPhotoV2&) const = default;
};

struct SubmissionPageV2 {
  std::int64_t pageId = 0;
  std::int64_t pageNumber = 0;
  std::vector<std::string> photoIds;

  bool operator==(const SubmissionPageV2&) const = default;
};

struct ParsedSubmission;

// An immutable value once built; copies are cheap enough for the sizes involved.
struct SelectionSubmissionV2 {
  std::string submissionId;
  std::string projectId;
  std::string packageId;
  std::int64_t revision = 1;
  std::string manifestSha256;
  SubmissionMode submissionMode = SubmissionMode::photographerFinish;
  Timestamp submittedAt{};  // UTC, whole seconds
  std::vector<SubmissionPhotoV2> photos;
  std::vector<SubmissionPageV2> pages;  // empty in photographer_finish

  // The document without its integrity key.
  Json toHashedJson() const;
  // toHashedJson with the integrity block added.
  Json toJson() const;
  // canonicalSha256 of toHashedJson.
  std::string contentHash() const;
  // Canonical text of toJson and one line feed.
  std::string toFileBytes() const;

  // Throws SubmissionFormatException; does not check the content hash. An object nested
  // deeper than kMaxJsonDepth is malformed (no path) before any rule looks inside it.
  static ParsedSubmission parse(const Json& value);
  // As parse, after decoding the text with the strict reader; a text the reader refuses
  // (syntax, encoding, byte-order mark, a repeated key, a lone surrogate escape, an integer
  // beyond int64) is "not valid JSON".
  static ParsedSubmission parseText(std::string_view text);

  struct CreateArgs {
    std::string manifestSha256;
    std::string packageId;
    std::vector<SubmissionPhotoV2> photos;
    std::string projectId;
    std::int64_t revision = 1;
    std::string submissionId;
    Timestamp submittedAt{};
  };
  // A photographer_finish document with its photos sorted by id (UTF-16 code-unit order) and
  // the time cut to whole seconds. Validates nothing.
  static SelectionSubmissionV2 create(CreateArgs args);

  bool operator==(const SelectionSubmissionV2&) const = default;
};

struct ParsedSubmission {
  SelectionSubmissionV2 submission;
  std::string declaredHash;  // integrity.content_hash as received

  // The hash rebuilt from the model equals the declared one. Throws the canonical writer's
  // std::invalid_argument when a text cannot be written canonically.
  bool isIntact() const;
};

enum class SubmissionFormatKind { notAnObject, unsupportedVersion, malformed };

const char* submissionFormatKindName(SubmissionFormatKind kind);

class SubmissionFormatException : public std::exception {
 public:
  SubmissionFormatException(SubmissionFormatKind kind, std::string message,
                            std::optional<Json> schemaVersion = std::nullopt,
                            std::optional<std::string> path = std::nullopt);

  SubmissionFormatKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  // The raw schema_version found; only for unsupportedVersion, and absent when the key was.
  const std::optional<Json>& schemaVersion() const { return schemaVersion_; }
  const std::optional<std::string>& path() const { return path_; }

  // "SubmissionFormatException(<kind>: <message>)"
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  SubmissionFormatKind kind_;
  std::string message_;
  std::optional<Json> schemaVersion_;
  std::optional<std::string> path_;
  std::string text_;
};

// "sub_" and 32 lowercase hex digits of 16 secure random bytes.
std::string generateSubmissionId();

// UTC, whole seconds (the fraction is dropped), "Z": 2025-03-09T13:05:07Z.
std::string formatSubmittedAt(Timestamp time);

// The integrity block of a hashed document: algorithm, canonicalization and the canonical
// SHA-256 of the hashed part. The correction file carries the same block.
Json integrityBlock(const Json& hashedPart);

}  // namespace sorvia
