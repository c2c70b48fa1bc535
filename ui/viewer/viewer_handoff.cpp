#include "ui/viewer/viewer_handoff.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

#include "core/util/files.h"
#include "core/util/ids.h"
#include "core/util/json.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace sorvia::ui {

namespace {

// A string, or null or absent as none; anything else makes the document wrong.
bool optionalText(const Json& object, std::string_view key, std::optional<std::string>& out) {
  const Json* value = findMember(object, key);
  if (!value || value->is_null()) return true;
  if (!value->is_string()) return false;
  out = value->get<std::string>();
  return true;
}

bool requiredText(const Json& object, std::string_view key, std::string& out) {
  const Json* value = findMember(object, key);
  if (!value || !value->is_string()) return false;
  out = value->get<std::string>();
  return true;
}

bool literalTrue(const Json& object, std::string_view key) {
  const Json* value = findMember(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

constexpr std::string_view kNamePrefix = "hand-off-";
constexpr std::string_view kNameSuffix = ".json";

#ifdef _WIN32
constexpr PathStyle kNativeStyle = PathStyle::windows;
#else
constexpr PathStyle kNativeStyle = PathStyle::posix;
#endif

// "C:\" or "C:/" and what follows.
bool isDriveRoot(std::string_view path) {
  const char drive = path.size() >= 3 ? path[0] : '\0';
  return ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')) && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
}

Json optionalJson(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// The bytes of a hand-off file, or none when the path is not one writeHandOff could have made
// in the folder, or is anything but a plain file within the size.
std::optional<std::string> readHandOffFile(const fs::path& file, const fs::path& folder) {
  if (!file.is_absolute() || !isHandOffName(pathToUtf8(file.filename()))) return std::nullopt;
  // The folder it names must be the hand-off folder itself, however the path spells it.
  if (canonicalPath(file.parent_path()) != canonicalPath(folder)) return std::nullopt;
  // Looked at before opening, so that a pipe or device is never opened (that could block).
  const auto before = fileStatus(file, false);
  if (!before || before->kind != platform::EntryKind::file || before->size > kHandOffMaxBytes) return std::nullopt;
  const auto handle = platform::fileSystem().open(file, platform::OpenMode::read, false);
  // The same file as looked at, not one put in its place since.
  const platform::FileStatus opened = handle->status();
  if (opened.kind != platform::EntryKind::file || opened.identity != before->identity) return std::nullopt;
  std::string bytes(kHandOffMaxBytes + 1, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const std::size_t got = handle->read(bytes.data() + filled, bytes.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  if (filled > kHandOffMaxBytes) return std::nullopt;  // it grew since it was looked at
  bytes.resize(filled);
  return bytes;
}

bool localImages(const ViewerHandOff& handOff) {
  return std::all_of(handOff.photos.begin(), handOff.photos.end(), [](const ViewerPhoto& photo) {
    return (!photo.preview || isLocalImagePath(*photo.preview)) && (!photo.thumb || isLocalImagePath(*photo.thumb));
  });
}

}  // namespace

fs::path handOffFolder() { return platform::temporaryDirectory() / "sorvia-viewer"; }

bool isHandOffName(std::string_view name) {
  if (!name.ends_with(kNameSuffix)) return false;
  name.remove_suffix(kNameSuffix.size());
  return isPrefixedId(name, kNamePrefix);
}

int handOffIndex(double value) {
  if (std::isnan(value)) return 0;
  // Clamped while still a double: converting one outside int's range is undefined.
  constexpr double low = std::numeric_limits<int>::min();
  constexpr double high = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(std::trunc(value), low, high));
}

bool isLocalPathForm(std::string_view path, PathStyle style) {
  if (style == PathStyle::posix) return path.size() >= 1 && path[0] == '/' && !(path.size() >= 2 && path[1] == '/');
  // "\\?\" only lifts the length limit of a drive path; after it a UNC or device name stays refused.
  if (path.starts_with("\\\\?\\")) path.remove_prefix(4);
  return isDriveRoot(path);
}

bool isLocalImagePath(std::string_view path) {
  if (!isLocalPathForm(path, kNativeStyle)) return false;
  try {
    return !platform::isOnNetworkVolume(utf8ToPath(path));
  } catch (const std::exception&) {
    return false;  // not even a path this system can name
  }
}

std::optional<std::string> handOffPath(const std::vector<std::string>& arguments) {
  auto option = std::find(arguments.begin(), arguments.end(), kPhotoViewerOption);
  if (option == arguments.end() || option + 1 == arguments.end()) return std::nullopt;
  return *(option + 1);
}

std::optional<ViewerHandOff> parseHandOff(std::string_view bytes) {
  Json document;
  try {
    document = parseJsonStrict(bytes);
  } catch (const JsonParseError&) {
    return std::nullopt;
  }
  if (!document.is_object()) return std::nullopt;
  ViewerHandOff handOff;
  if (const Json* index = findMember(document, "index"); index && !index->is_null()) {
    if (!index->is_number()) return std::nullopt;
    handOff.index = handOffIndex(index->get<double>());
  }
  const Json* photos = findMember(document, "photos");
  if (!photos || !photos->is_array()) return std::nullopt;
  for (const Json& entry : *photos) {
    if (!entry.is_object()) return std::nullopt;
    ViewerPhoto photo;
    if (!requiredText(entry, "id", photo.id) || !requiredText(entry, "name", photo.name)) return std::nullopt;
    if (!optionalText(entry, "preview", photo.preview) || !optionalText(entry, "thumb", photo.thumb) ||
        !optionalText(entry, "page", photo.page) || !optionalText(entry, "caption", photo.caption)) {
      return std::nullopt;
    }
    photo.highlight = literalTrue(entry, "highlight");
    photo.creation = literalTrue(entry, "creation");
    handOff.photos.push_back(std::move(photo));
  }
  return handOff;
}

std::string handOffDocument(const ViewerHandOff& handOff) {
  Json photos = Json::array();
  for (const ViewerPhoto& photo : handOff.photos) {
    Json entry = Json::object();
    entry["id"] = photo.id;
    entry["name"] = photo.name;
    entry["preview"] = optionalJson(photo.preview);
    entry["thumb"] = optionalJson(photo.thumb);
    entry["highlight"] = photo.highlight;
    entry["creation"] = photo.creation;
    entry["page"] = optionalJson(photo.page);
    entry["caption"] = optionalJson(photo.caption);
    photos.push_back(std::move(entry));
  }
  Json document = Json::object();
  document["index"] = handOff.index;
  document["photos"] = std::move(photos);
  return toCompactJson(document);
}

fs::path writeHandOff(const ViewerHandOff& handOff, const fs::path& folder) {
  const std::string bytes = handOffDocument(handOff);
  if (bytes.size() > kHandOffMaxBytes) throw std::length_error("too many photos for the photo viewer");
  createDirectories(folder);
  for (;;) {
    const fs::path file = folder / utf8ToPath(generatePrefixedId(kNamePrefix) + std::string(kNameSuffix));
    if (createFileOnce(file, bytes)) return file;
  }
}

ViewerHandOff loadHandOff(const std::vector<std::string>& arguments, const fs::path& folder) {
  const std::optional<std::string> path = handOffPath(arguments);
  if (!path) return {};
  fs::path file;
  std::optional<ViewerHandOff> handOff;
  try {
    file = utf8ToPath(*path);
    if (const auto bytes = readHandOffFile(file, folder)) handOff = parseHandOff(*bytes);
  } catch (const std::exception&) {
    return {};  // missing or unreadable: the window says there is nothing to show
  }
  if (!handOff || !localImages(*handOff)) return {};
  // Here and now, before anything shows: a file left behind would be shown by the next start.
  try {
    removeFile(file);
  } catch (const std::exception&) {
    // What could be read is shown all the same.
  }
  return std::move(*handOff);
}

}  // namespace sorvia::ui
