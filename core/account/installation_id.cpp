/*
 * Supplies the installation id from the data folder, or makes one when the stored text is missing,
 * unreadable or malformed. File failures stay inside, so the caller gets an id even when the
 * folder can't be written.
 */
#include "core/account/installation_id.h"

#include "core/util/files.h"
#include "core/util/ids.h"
#include "core/util/text.h"

namespace sorvia {

bool isValidInstallationId(std::string_view id) {
  if (id.size() < 16 || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string newInstallationId() {
  // Two digits per byte give 32 characters, so isValidInstallationId accepts the id when it is
  // read back.
  const auto bytes = secureRandomBytes(16);
  return toHexLower(bytes.data(), bytes.size());
}

std::string installationId(const std::filesystem::path& dataFolder) {
  const auto file = dataFolder / kInstallationIdFile;
  try {
    if (auto stored = readFileIfExists(file)) {
      // Trimmed before the check, which would refuse a trailing line break.
      std::string id = trimUnicode(*stored);
      if (isValidInstallationId(id)) return id;
    }
  } catch (...) {
    // Unreadable: replaced like a missing one.
  }
  std::string id = newInstallationId();
  try {
    createDirectories(dataFolder);
    writeFileDirect(file, id);
  } catch (...) {
    // The id is still used for this registration.
  }
  return id;
}

}  // namespace sorvia
