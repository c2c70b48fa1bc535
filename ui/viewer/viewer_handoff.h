#pragma once
// The hand-off file of the stand-alone photo viewer: UTF-8 JSON naming the photos to show and
// the one to start on. It reaches the viewer from another process through the command line,
// so the viewer takes only what writeHandOff makes: a plain file of at most 1 MiB, named as
// writeHandOff names them, in the hand-off folder, whose images are local files. It is read
// once before the window shows and deleted as soon as it was read whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/viewer/viewer_state.h"

namespace sorvia::ui {

inline constexpr std::string_view kPhotoViewerOption = "--photo-viewer";
inline constexpr std::uint64_t kHandOffMaxBytes = 1024 * 1024;

struct ViewerHandOff {
  std::vector<ViewerPhoto> photos;
  int index = 0;
};

// The one folder hand-off files are written to and read from: "sorvia-viewer" in the
// system's temporary folder.
std::filesystem::path handOffFolder();

// "hand-off-", 32 lowercase hex digits and ".json": the names writeHandOff gives.
bool isHandOffName(std::string_view name);

// The start index a document's number gives: its integer part toward zero, held to the range
// of int (NaN gives 0); the viewer clamps it into the list.
int handOffIndex(double value);

enum class PathStyle { posix, windows };

// Whether the text is an absolute path of this machine by its form alone. POSIX: "/..." but
// not "//...". Windows: "C:\..." or "\\?\C:\..." (either slash); never a UNC or device path,
// nor one relative to a drive's current folder.
bool isLocalPathForm(std::string_view path, PathStyle style);

// The form check of this system's style, and the path is not on a network volume.
bool isLocalImagePath(std::string_view path);

// The argument after the first "--photo-viewer"; none when the option is last or absent.
std::optional<std::string> handOffPath(const std::vector<std::string>& arguments);

// The document's photos and start index; none when any part of it has the wrong form.
// Keys it does not know are ignored at both levels.
std::optional<ViewerHandOff> parseHandOff(std::string_view bytes);

// The document parseHandOff reads back as the same photos and index.
std::string handOffDocument(const ViewerHandOff& handOff);

// Writes the document into a new file of the folder (made when missing) and returns its path,
// the argument to pass after "--photo-viewer". Throws std::length_error when the document
// exceeds kHandOffMaxBytes, std::filesystem::filesystem_error when it cannot be written.
std::filesystem::path writeHandOff(const ViewerHandOff& handOff,
                                   const std::filesystem::path& folder = handOffFolder());

// Reads the file the arguments name, on the calling thread, and deletes it right after a read
// without fault. Every refusal is silent and leaves the file where it is, with no photos: a
// path outside the folder or of another name, a link, anything but a plain file, more than
// kHandOffMaxBytes, a document of the wrong form, an image path that is not a local file.
ViewerHandOff loadHandOff(const std::vector<std::string>& arguments,
                          const std::filesystem::path& folder = handOffFolder());

}  // namespace sorvia::ui
