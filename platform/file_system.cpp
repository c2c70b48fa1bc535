// The process's current file system; the same on every platform.

#include "platform/file_system.h"

#include "platform/platform.h"

#include <atomic>

namespace sorvia::platform {
namespace {

// Null stands for the native file system. The pointer does not own what it points to.
std::atomic<FileSystem*> current{nullptr};

}  // namespace

FileSystem& fileSystem() {
  FileSystem* fs = current.load(std::memory_order_acquire);
  return fs != nullptr ? *fs : nativeFileSystem();
}

// Scopes nest and must end in reverse order: with A and then B in place, ending B restores A, and
// ending A restores null, thus the native one.
ScopedFileSystem::ScopedFileSystem(FileSystem& replacement)
    : previous_(current.exchange(&replacement, std::memory_order_acq_rel)) {}

ScopedFileSystem::~ScopedFileSystem() { current.store(previous_, std::memory_order_release); }

void setReadOnly(const fs::path& path, bool readOnly) { fileSystem().setReadOnly(path, readOnly); }

// A missing entry arrives as an empty status and has to be turned into an error here.
bool isReadOnly(const fs::path& path) {
  const auto status = fileSystem().status(path);
  if (!status) throw fs::filesystem_error("cannot read attributes", path, std::make_error_code(std::errc::no_such_file_or_directory));
  return status->readOnly;
}

std::optional<std::uint64_t> freeSpaceBytes(const fs::path& path) { return fileSystem().freeSpace(path); }

}  // namespace sorvia::platform
