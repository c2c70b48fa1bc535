/*
 * Sends one input through the manifest parser and then the four record readers, and names the
 * first value that changes when written out and read again. An empty text means that nothing
 * broke.
 */
#include "core/package/issued_packages.h"
#include "core/photos/manifest.h"
#include "core/project/project.h"
#include "core/selection/import_store.h"
#include "fuzz/escaped_error.h"
#include "fuzz/fuzz_checks.h"

namespace sorvia::fuzz {
namespace {

// A record that a reader accepts reads back, once written, as the same record.
template <typename Record>
bool readsBack(const Json& value) {
  const std::optional<Record> record = Record::fromJson(value);
  // A refused value passes. If the written record is refused, the empty optional differs from the
  // record and counts as a break.
  return !record || Record::fromJson(record->toJson()) == record;
}

}  // namespace

std::string checkRecordInput(std::string_view bytes) {
  try {
    // Damaged bytes must be dealt with inside the parser: whatever it throws reaches the outer
    // catch and becomes a finding.
    const ManifestEntries entries = parseManifestEntries(bytes);
    const std::vector<ProcessedPhoto>& photos = entries.inOrder();
    const std::string written = toPrettyJson(buildManifest(photos), false);
    if (parseManifestEntries(written).inOrder() != photos) return "the local manifest reads back differently";

    Json value;
    try {
      value = parseJsonStrict(bytes);
    } catch (const JsonParseError&) {
      return "";
    }
    if (!readsBack<IssuedPackageRecord>(value)) return "an issued package record reads back differently";
    if (!readsBack<ImportRecord>(value)) return "an import record reads back differently";
    if (!readsBack<Project>(value)) return "a project record reads back differently";
    if (!readsBack<ProcessedPhoto>(value)) return "a manifest entry reads back differently";
  } catch (const std::exception& e) {
    return escaped("the record readers", e);
  }
  return "";
}

}  // namespace sorvia::fuzz
