/*
 * Remembers one output folder per project in a small JSON file; reading treats any trouble as
 * nothing saved, while saving lets errors reach the caller.
 */
#include "core/arrange/arrange_settings.h"

#include "core/util/files.h"
#include "core/util/json.h"
#include "core/util/text.h"

namespace sorvia {

namespace {
constexpr const char* kSettingsFile = "arrange_settings.json";
}  // namespace

std::optional<std::string> ArrangeSettingsStore::outputFolder() const noexcept {
  try {
    const auto bytes = readFileIfExists(projectDirectory_ / kSettingsFile);
    if (!bytes) return std::nullopt;
    const Json settings = parseJsonStrict(*bytes);
    if (!settings.is_object()) return std::nullopt;
    const Json* folder = findMember(settings, "output_folder");
    // The text is returned as stored, and whether the folder still exists is not checked here.
    if (!folder || !folder->is_string() || isBlankUnicode(folder->get_ref<const std::string&>())) return std::nullopt;
    return folder->get<std::string>();
  } catch (...) {
    return std::nullopt;
  }
}

void ArrangeSettingsStore::saveOutputFolder(const std::string& path) const {
  createDirectories(projectDirectory_);
  // Built from scratch, so members of an earlier file are not carried over.
  Json settings = Json::object();
  settings["schema_version"] = 1;
  settings["output_folder"] = path;
  writeFileReplacing(projectDirectory_ / kSettingsFile, toCompactJson(settings));
}

}  // namespace sorvia
