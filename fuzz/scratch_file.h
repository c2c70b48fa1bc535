#pragma once
// One file of the fuzzing process for readers that take a path: each input replaces its
// content. Removed when the process ends.

#include <filesystem>
#include <string_view>

namespace sorvia::fuzz {

// The scratch file named `name`, holding exactly the bytes.
const std::filesystem::path& scratchFileWith(std::string_view name, std::string_view bytes);

}  // namespace sorvia::fuzz
