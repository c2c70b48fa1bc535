#pragma once
// Reading the mount table of Linux (/proc/self/mountinfo), apart from the file so that tests
// can hand it their own lines.

#include <filesystem>
#include <string_view>

namespace sorvia::platform {

// Whether the deepest mount holding the path (the last one of equal depth, which lies on top)
// is of a network file system. The path is taken as written, its links not followed.
bool onNetworkMount(std::string_view mountTable, const std::filesystem::path& path);

}  // namespace sorvia::platform
