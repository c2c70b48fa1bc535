#pragma once
// The id that tells the server which installation a device registration comes from, kept in
// "sorvia_installation_id" in the data folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace sorvia {

inline constexpr const char* kInstallationIdFile = "sorvia_installation_id";

// 16 to 64 characters of A-Z, a-z, 0-9, "_" and "-".
bool isValidInstallationId(std::string_view id);

// 32 lowercase hex digits of 16 secure random bytes.
std::string newInstallationId();

// The stored id (trimmed) when it is valid; otherwise a new one, written to the folder. A
// failed write is ignored, so the next call makes yet another id.
std::string installationId(const std::filesystem::path& dataFolder);

}  // namespace sorvia
