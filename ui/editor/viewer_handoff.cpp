/*
 * Turns the program's arguments into the photos a viewer window shows. The path is taken from the
 * arguments, its file read and parsed strictly, and only a document that parsed whole leads to the
 * file's removal. Each fault on the way ends in an empty hand-off rather than an error for the
 * caller.
 */
#include "ui/editor/viewer_handoff.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "core/util/files.h"
#include "core/util/json.h"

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

// Unlike optionalText, a missing key or a null fails here. An empty string still passes, since
// only the type is checked.
bool requiredText(const Json& object, std::string_view key, std::string& out) {
  const Json* value = findMember(object, key);
  if (!value || !value->is_string()) return false;
  out = value->get<std::string>();
  return true;
}

// Never fails the document: a missing key, 1 or "true" simply counts as false.
bool literalTrue(const Json& object, std::string_view key) {
  const Json* value = findMember(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

// The integer part toward zero, held to int; the viewer clamps it into the list anyway.
int startIndex(const Json& value) {
  constexpr double low = std::numeric_limits<int>::min();
  constexpr double high = std::numeric_limits<int>::max();
  const double whole = std::trunc(value.get<double>());
  // Integers are clamped as 64-bit values before narrowing, and fractions as doubles. So 2.9 gives
  // 2, -0.5 gives 0, and 1e12 gives 2147483647.
  if (value.is_number_integer()) {
    return static_cast<int>(std::clamp<std::int64_t>(value.get<std::int64_t>(), std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
  }
  return static_cast<int>(std::clamp(whole, low, high));
}

}  // namespace

std::optional<std::string> handOffPath(const std::vector<std::string>& arguments) {
  auto option = std::find(arguments.begin(), arguments.end(), kPhotoViewerOption);
  // An option in last place has no value after it, so this test must come before the next element
  // is read.
  if (option == arguments.end() || option + 1 == arguments.end()) return std::nullopt;
  return *(option + 1);
}

// One wrong entry discards the whole list: if the second photo lacks a name, the first is not
// returned either. An empty photos array is well formed and gives a hand-off without photos, which
// is not the same as none.
std::optional<ViewerHandOff> parseHandOff(std::string_view bytes) {
  Json document;
  try {
    document = parseJsonStrict(bytes);
  } catch (const JsonParseError&) {
    return std::nullopt;
  }
  if (!document.is_object()) return std::nullopt;
  ViewerHandOff handOff;
  // An absent or null index leaves the default 0, while one of another type, such as "2" in
  // quotes, rejects the document.
  if (const Json* index = findMember(document, "index"); index && !index->is_null()) {
    if (!index->is_number()) return std::nullopt;
    handOff.index = startIndex(*index);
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

ViewerHandOff loadHandOff(const std::vector<std::string>& arguments,
                          const std::function<void(const std::string& path)>& removeFile) {
  const std::optional<std::string> path = handOffPath(arguments);
  if (!path) return {};
  std::optional<ViewerHandOff> handOff;
  try {
    handOff = parseHandOff(readFileBytes(utf8ToPath(*path)));
  } catch (const std::exception&) {
    // Missing or unreadable: the window says there is nothing to show.
    return {};
  }
  if (!handOff) return {};
  // Reached also for a well-formed document with no photos, so that file is removed too. An empty
  // function means the file is left in place.
  if (removeFile) removeFile(*path);
  return std::move(*handOff);
}

}  // namespace sorvia::ui
