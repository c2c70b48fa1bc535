#pragma once
// The hand-off file of the stand-alone photo viewer: UTF-8 JSON naming the photos to show and
// the one to start on. The file is read once at start and deleted once it was read whole.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/editor/viewer_state.h"

namespace sorvia::ui {

inline constexpr std::string_view kPhotoViewerOption = "--photo-viewer";

struct ViewerHandOff {
  std::vector<ViewerPhoto> photos;
  int index = 0;
};

// The argument after the first "--photo-viewer"; none when the option is last or absent.
std::optional<std::string> handOffPath(const std::vector<std::string>& arguments);

// The document's photos and start index; none when any part of it has the wrong form.
// Keys it does not know are ignored at both levels.
std::optional<ViewerHandOff> parseHandOff(std::string_view bytes);

// Reads the file the arguments name. After a read without fault, removeFile is handed the
// path (it runs in the background and nobody waits); after any fault the file stays and the
// hand-off holds no photos.
ViewerHandOff loadHandOff(const std::vector<std::string>& arguments,
                          const std::function<void(const std::string& path)>& removeFile);

}  // namespace sorvia::ui
