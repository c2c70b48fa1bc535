/*
 * Converts selection documents between the in-memory model and their JSON form. Writing builds the
 * hashed part from the model, computes the integrity block over it and emits canonical text;
 * reading decodes text, checks it key by key and fills a model plus the hash the document
 * declares. The two directions meet in isIntact, which writes the parsed model again and compares
 * hashes. The parser therefore has to refuse whatever the model would drop, because a dropped
 * value is not covered by the rebuilt hash.
 */
#include "core/selection/selection_submission.h"

#include <algorithm>
#include <limits>

#include "core/util/canonical_json.h"
#include "core/util/ids.h"
#include "core/util/text.h"

namespace sorvia {
namespace {

// Both names go into the integrity block and parse demands them verbatim, so changing either one
// makes files already written unreadable.
constexpr std::string_view kAlgorithm = "sha-256";
constexpr std::string_view kCanonicalization = "tervane-jcs-1";

// Being noreturn, it lets callers dereference a pointer or optional right after the check that
// calls it.
[[noreturn]] void bad(const std::string& path) {
  throw SubmissionFormatException(SubmissionFormatKind::malformed, "bad or missing \"" + path + "\"", std::nullopt,
                                  path);
}

// Every key of the object must be allowed (the first stranger in document order throws),
// then every allowed key must be there (the first missing one in the given order throws).
void checkExactKeys(const Json& object, const std::vector<std::string_view>& allowed, const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
      // The message names only the container; the offending key is found in the path, for example
      // "photos[0].extra".
      throw SubmissionFormatException(SubmissionFormatKind::malformed, "unknown key in " + where, std::nullopt,
                                      where + "." + key);
    }
  }
  // Callers index the object by name straight after this check and rely on each required key being
  // there.
  for (std::string_view key : allowed) {
    if (!object.contains(key)) bad(where + "." + std::string(key));
  }
}

// A number written without fraction or exponent that fits in int64.
std::optional<std::int64_t> asInt64(const Json& value) {
  // Unsigned values also count as integers, so they are tested first: 9223372036854775808 would
  // otherwise be converted to a signed value it does not fit.
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// Refuses 0, negatives and any number stored as floating point, so 1.0 fails where 1 passes.
std::int64_t positiveInteger(const Json& value, const std::string& path) {
  auto n = asInt64(value);
  if (!n || *n < 1) bad(path);
  return *n;
}

// Only null means "none". A 0 throws, and the key itself must already have been found by
// checkExactKeys.
std::optional<std::int64_t> optionalPositiveInteger(const Json& value, const std::string& path) {
  if (value.is_null()) return std::nullopt;
  return positiveInteger(value, path);
}

// The pointer refers into value and lives no longer than it does; null means the value is not a
// string.
const std::string* asString(const Json& value) {
  return value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
}

// One to 64 characters from a fixed ASCII set, tested by explicit ranges so that the locale plays
// no part. Photo entries and page lists share this rule.
bool isPhotoId(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
  });
}

bool hasControlCharacter(std::string_view text) {
  // In UTF-8 these bytes only ever stand for U+0000..U+001F and U+007F.
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and would
    // pass as control characters.
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

// Does no bounds check; the caller compares lengths first.
bool isDigitAt(std::string_view s, std::size_t i) { return s[i] >= '0' && s[i] <= '9'; }

// "^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$"
bool matchesTimestampPattern(std::string_view s) {
  // A 'd' stands for any digit and every other character for itself. Only the shape is tested:
  // 2025-02-31T10:00:00Z passes here and is left to the read-back in parse.
  static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
  if (s.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd' ? !isDigitAt(s, i) : s[i] != shape[i]) return false;
  }
  return true;
}

std::string photoPath(std::size_t index) { return "photos[" + std::to_string(index) + "]"; }

// Judges one entry on its own and throws at the first fault, with w as the prefix of the reported
// path. Repeated ids and agreement with the page lists are not looked at here.
SubmissionPhotoV2 parsePhoto(const Json& entry, const std::string& w, SubmissionMode mode) {
  if (!entry.is_object()) bad(w);
  const bool withPages = mode == SubmissionMode::completeItMyself;
  const bool withCaption = entry.contains("caption");
  // The allowed set depends on the entry: caption only when present, page keys by mode.
  std::vector<std::string_view> allowed = {"photo_id", "original_filename", "classification", "highlight",
                                           "creation"};
  if (withCaption) allowed.push_back("caption");
  if (withPages) {
    allowed.insert(allowed.end(), {"page_id", "page_number", "position"});
  }
  checkExactKeys(entry, allowed, w);

  SubmissionPhotoV2 photo;
  if (withCaption) {
    const std::string* caption = asString(entry["caption"]);
    // Lengths count UTF-16 units, so 60 emoji of two units each fill the limit of 120. An empty
    // caption is refused because toHashedJson leaves it out, and the rebuilt hash would then
    // differ from one taken with the key present.
    if (!caption || caption->empty() || utf16Length(*caption) > 120 ||
        hasControlCharacter(*caption)) {
      bad(w + ".caption");
    }
    photo.caption = *caption;
  }
  const std::string* photoId = asString(entry["photo_id"]);
  if (!photoId || !isPhotoId(*photoId)) bad(w + ".photo_id");
  photo.photoId = *photoId;

  const std::string* name = asString(entry["original_filename"]);
  if (!name || name->empty() || utf16Length(*name) > 1024) bad(w + ".original_filename");
  photo.originalFilename = *name;

  const std::string* classification = asString(entry["classification"]);
  if (!classification || (*classification != "selected" && *classification != "rejected")) {
    bad(w + ".classification");
  }
  photo.classification = *classification;

  const Json& highlight = entry["highlight"];
  const Json& creation = entry["creation"];
  // The type tests come first so that get<bool> runs only on booleans. Both flags may be false but
  // not both true, and the path names the pair because either could be at fault.
  if (!highlight.is_boolean() || !creation.is_boolean() || (highlight.get<bool>() && creation.get<bool>())) {
    bad(w + ".highlight/creation");
  }
  photo.highlight = highlight.get<bool>();
  photo.creation = creation.get<bool>();

  if (withPages) {
    // Each of the three may be null independently of the others.
    photo.pageId = optionalPositiveInteger(entry["page_id"], w + ".page_id");
    photo.pageNumber = optionalPositiveInteger(entry["page_number"], w + ".page_number");
    photo.position = optionalPositiveInteger(entry["position"], w + ".position");
  }
  return photo;
}

// Keeps the ids in received order, repeats included, and accepts an empty list. A bad id is
// reported under the path of the whole list, without its index.
SubmissionPageV2 parsePage(const Json& entry, const std::string& w) {
  if (!entry.is_object()) bad(w);
  checkExactKeys(entry, {"page_id", "page_number", "photo_ids"}, w);
  SubmissionPageV2 page;
  page.pageId = positiveInteger(entry["page_id"], w + ".page_id");
  page.pageNumber = positiveInteger(entry["page_number"], w + ".page_number");
  const Json& ids = entry["photo_ids"];
  if (!ids.is_array()) bad(w + ".photo_ids");
  for (const Json& id : ids) {
    const std::string* text = asString(id);
    if (!text || !isPhotoId(*text)) bad(w + ".photo_ids");
    page.photoIds.push_back(*text);
  }
  return page;
}

// Writes null instead of leaving the key out, since parsePhoto requires the page keys in
// complete_it_myself.
Json optionalIntegerJson(const std::optional<std::int64_t>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

// parseSubmissionMode compares against this text, so both directions stay in step. A new mode
// needs a branch here and an entry in that function's list; otherwise it would be written as
// photographer_finish.
std::string_view wireValue(SubmissionMode mode) {
  return mode == SubmissionMode::completeItMyself ? "complete_it_myself" : "photographer_finish";
}

std::optional<SubmissionMode> parseSubmissionMode(std::string_view value) {
  for (SubmissionMode mode : {SubmissionMode::completeItMyself, SubmissionMode::photographerFinish}) {
    if (wireValue(mode) == value) return mode;
  }
  return std::nullopt;
}

const char* submissionFormatKindName(SubmissionFormatKind kind) {
  switch (kind) {
    case SubmissionFormatKind::notAnObject:
      return "notAnObject";
    case SubmissionFormatKind::unsupportedVersion:
      return "unsupportedVersion";
    case SubmissionFormatKind::malformed:
      return "malformed";
  }
  return "malformed";
}

// text_ is built from the member message_, because the parameter has been moved from by then. This
// works only while text_ is declared after message_, as members are initialised in declaration
// order.
SubmissionFormatException::SubmissionFormatException(SubmissionFormatKind kind, std::string message,
                                                     std::optional<Json> schemaVersion,
                                                     std::optional<std::string> path)
    : kind_(kind),
      message_(std::move(message)),
      schemaVersion_(std::move(schemaVersion)),
      path_(std::move(path)),
      text_(std::string("SubmissionFormatException(") + submissionFormatKindName(kind) + ": " + message_ + ")") {}

std::string generateSubmissionId() { return generatePrefixedId("sub_"); }

std::string formatSubmittedAt(Timestamp time) { return formatIsoSeconds(time); }

// Produces the key set that parse demands for the mode. Page data held by a photographer_finish
// model is left out silently and so has no effect on the hash.
Json SelectionSubmissionV2::toHashedJson() const {
  const bool withPages = submissionMode == SubmissionMode::completeItMyself;
  Json doc = Json::object();
  doc["schema_version"] = 2;
  doc["submission_id"] = submissionId;
  doc["project_id"] = projectId;
  doc["package_id"] = packageId;
  doc["revision"] = revision;
  doc["manifest_sha256"] = manifestSha256;
  doc["submission_mode"] = std::string(wireValue(submissionMode));
  doc["submitted_at"] = formatSubmittedAt(submittedAt);
  // Derived from the list, not stored; parse has checked the received count against the array, so
  // the rebuilt value agrees with it.
  doc["photo_count"] = static_cast<std::int64_t>(photos.size());
  Json photoList = Json::array();
  for (const auto& p : photos) {
    Json o = Json::object();
    o["photo_id"] = p.photoId;
    o["original_filename"] = p.originalFilename;
    o["classification"] = p.classification;
    o["highlight"] = p.highlight;
    o["creation"] = p.creation;
    if (p.caption && !p.caption->empty()) o["caption"] = *p.caption;
    if (withPages) {
      o["page_id"] = optionalIntegerJson(p.pageId);
      o["page_number"] = optionalIntegerJson(p.pageNumber);
      o["position"] = optionalIntegerJson(p.position);
    }
    photoList.push_back(std::move(o));
  }
  doc["photos"] = std::move(photoList);
  // In this mode the key is written even when there are no pages, as an empty array, because the
  // parser requires it.
  if (withPages) {
    Json pageList = Json::array();
    for (const auto& page : pages) {
      Json o = Json::object();
      o["page_id"] = page.pageId;
      o["page_number"] = page.pageNumber;
      o["photo_ids"] = page.photoIds;
      pageList.push_back(std::move(o));
    }
    doc["pages"] = std::move(pageList);
  }
  return doc;
}

Json SelectionSubmissionV2::toJson() const {
  Json doc = toHashedJson();
  // The right side of an assignment is evaluated first, so the hash is taken before the integrity
  // key exists in doc. Creating the key beforehand would put an extra null into the hashed
  // content.
  doc["integrity"] = integrityBlock(doc);
  return doc;
}

// The argument must not yet contain an integrity key, since the hash cannot cover itself.
Json integrityBlock(const Json& hashedPart) {
  Json integrity = Json::object();
  integrity["algorithm"] = std::string(kAlgorithm);
  integrity["canonicalization"] = std::string(kCanonicalization);
  integrity["content_hash"] = canonicalSha256(hashedPart);
  return integrity;
}

// Recomputed on each call, so it follows any change made to the fields.
std::string SelectionSubmissionV2::contentHash() const { return canonicalSha256(toHashedJson()); }

// The line feed is added after hashing and is not part of the hashed content.
std::string SelectionSubmissionV2::toFileBytes() const { return canonicalJson(toJson()) + "\n"; }

SelectionSubmissionV2 SelectionSubmissionV2::create(CreateArgs args) {
  SelectionSubmissionV2 doc;
  doc.submissionId = std::move(args.submissionId);
  doc.projectId = std::move(args.projectId);
  doc.packageId = std::move(args.packageId);
  doc.revision = args.revision;
  doc.manifestSha256 = std::move(args.manifestSha256);
  doc.submissionMode = SubmissionMode::photographerFinish;
  // Same instant as writing the timestamp form and reading it back.
  doc.submittedAt = std::chrono::floor<std::chrono::seconds>(args.submittedAt);
  doc.photos = std::move(args.photos);
  // Sorting gives the same array whatever order the caller collected the photos in; entries with
  // equal ids keep their given order. The order is textual, so "IMG_10" comes before "IMG_9".
  std::stable_sort(doc.photos.begin(), doc.photos.end(), [](const SubmissionPhotoV2& a, const SubmissionPhotoV2& b) {
    return compareUtf16(a.photoId, b.photoId) < 0;
  });
  return doc;
}

// The version is settled before the keys, so a document of another schema is reported as
// unsupported and not as having unknown keys. The declared hash is returned uncompared; the caller
// has to ask isIntact.
ParsedSubmission SelectionSubmissionV2::parse(const Json& value) {
  if (!value.is_object()) {
    throw SubmissionFormatException(SubmissionFormatKind::notAnObject, "not a JSON object");
  }
  // The reader never builds such a value, but one built in memory would be copied into the
  // error below (schema_version) and the copy recurses.
  if (nestsDeeperThan(value, kMaxJsonDepth)) {
    throw SubmissionFormatException(SubmissionFormatKind::malformed,
                                    "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }

  const Json* version = findMember(value, "schema_version");
  // Accepts 2 and 2.0 but not the string "2". An integer too large for int64 gives an empty
  // optional, which never equals 2.
  bool isTwo = version && ((version->is_number_integer() && asInt64(*version) == 2) ||
                           (version->is_number_float() && version->get<double>() == 2.0));
  if (!isTwo) {
    throw SubmissionFormatException(SubmissionFormatKind::unsupportedVersion, "schema_version is not 2",
                                    version ? std::optional<Json>(*version) : std::nullopt);
  }

  // Read ahead of the key check because the mode decides whether "pages" is required or forbidden.
  const Json* modeValue = findMember(value, "submission_mode");
  std::optional<SubmissionMode> mode;
  if (modeValue && modeValue->is_string()) mode = parseSubmissionMode(modeValue->get_ref<const std::string&>());
  if (!mode) bad("submission_mode");
  const bool withPages = *mode == SubmissionMode::completeItMyself;

  if (withPages) {
    // A key missing here is reported as "document.revision", while a bad value found later is
    // reported as plain "revision".
    checkExactKeys(value,
                   {"schema_version", "submission_id", "project_id", "package_id", "revision", "manifest_sha256",
                    "submission_mode", "submitted_at", "photo_count", "photos", "integrity", "pages"},
                   "document");
  } else {
    checkExactKeys(value,
                   {"schema_version", "submission_id", "project_id", "package_id", "revision", "manifest_sha256",
                    "submission_mode", "submitted_at", "photo_count", "photos", "integrity"},
                   "document");
  }

  SelectionSubmissionV2 doc;
  doc.submissionMode = *mode;

  const std::string* text = asString(value["submission_id"]);
  if (!text || !isPrefixedId(*text, "sub_")) bad("submission_id");
  doc.submissionId = *text;
  text = asString(value["project_id"]);
  if (!text || !isPrefixedId(*text, "prj_")) bad("project_id");
  doc.projectId = *text;
  text = asString(value["package_id"]);
  if (!text || !isPrefixedId(*text, "pkg_")) bad("package_id");
  doc.packageId = *text;
  // Only lowercase is accepted, 64 digits for the 32 bytes of a SHA-256, so equal hashes are also
  // equal as text.
  text = asString(value["manifest_sha256"]);
  if (!text || !isLowerHex(*text, 64)) bad("manifest_sha256");
  doc.manifestSha256 = *text;

  doc.revision = positiveInteger(value["revision"], "revision");

  // Reading the time back must reproduce the text, so impossible dates and any other
  // spelling of the instant are refused.
  text = asString(value["submitted_at"]);
  if (!text || !matchesTimestampPattern(*text)) bad("submitted_at");
  auto submittedAt = parseIsoStrict(*text);
  if (!submittedAt || formatSubmittedAt(*submittedAt) != *text) bad("submitted_at");
  doc.submittedAt = *submittedAt;

  const Json& photos = value["photos"];
  if (!photos.is_array()) bad("photos");
  // An empty array with a count of 0 passes; a count of 3 over two entries fails before any entry
  // is parsed.
  auto count = asInt64(value["photo_count"]);
  if (!count || *count != static_cast<std::int64_t>(photos.size())) bad("photo_count");
  doc.photos.reserve(photos.size());
  for (std::size_t i = 0; i < photos.size(); ++i) {
    doc.photos.push_back(parsePhoto(photos[i], photoPath(i), *mode));
  }

  if (withPages) {
    const Json& pages = value["pages"];
    if (!pages.is_array()) bad("pages");
    doc.pages.reserve(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
      doc.pages.push_back(parsePage(pages[i], "pages[" + std::to_string(i) + "]"));
    }
  }

  const Json& integrity = value["integrity"];
  if (!integrity.is_object()) bad("integrity");
  checkExactKeys(integrity, {"algorithm", "canonicalization", "content_hash"}, "integrity");
  text = asString(integrity["algorithm"]);
  // Only this one scheme is accepted because isIntact recomputes the hash with no other.
  if (!text || *text != kAlgorithm) bad("integrity.algorithm");
  text = asString(integrity["canonicalization"]);
  if (!text || *text != kCanonicalization) bad("integrity.canonicalization");
  text = asString(integrity["content_hash"]);
  if (!text || !isLowerHex(*text, 64)) bad("integrity.content_hash");

  // text points into value, not into doc, so moving doc leaves it valid.
  return ParsedSubmission{std::move(doc), *text};
}

ParsedSubmission SelectionSubmissionV2::parseText(std::string_view text) {
  Json value;
  try {
    // Only the reader's own exception is translated; parse runs outside the try, so its more
    // precise errors reach the caller unchanged.
    value = parseJsonStrict(text);
  } catch (const JsonParseError&) {
    throw SubmissionFormatException(SubmissionFormatKind::malformed, "not valid JSON");
  }
  return parse(value);
}

// Compares the rebuilt model, not the received bytes, so white space and key order in the file
// make no difference.
bool ParsedSubmission::isIntact() const { return submission.contentHash() == declaredHash; }

}  // namespace sorvia
