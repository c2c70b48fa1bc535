/*
 * Passes file system calls through to the native file system, so that a test double only has to
 * write out the operations it changes. ForwardingFile holds one open file and hands its calls on
 * to it, while ForwardingFileSystem does the same for operations on paths. The two are not linked
 * by themselves: open returns the native file bare, so a double that alters reads or writes
 * overrides open and wraps the result in its own ForwardingFile. FullDiskUnder does just that,
 * with path and mode deciding which files are wrapped.
 */
#pragma once
// Bases for doubles of the file system seam that change only a few operations: every call
// goes on to the wrapped file, or to the native file system, unless a subclass overrides it.

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "platform/file_system.h"

namespace sorvia::test {

class ForwardingFile : public platform::File {
 public:
  // Takes over the file, which must not be null: the calls below use it without a check.
  explicit ForwardingFile(std::unique_ptr<platform::File> file) : file_(std::move(file)) {}

  std::size_t read(void* buffer, std::size_t size) override { return file_->read(buffer, size); }
  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    return file_->readAt(offset, buffer, size);
  }
  void write(const void* data, std::size_t size) override { file_->write(data, size); }
  void writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
    file_->writeAt(offset, data, size);
  }
  void truncate(std::uint64_t size) override { file_->truncate(size); }
  void sync() override { file_->sync(); }
  void startWriteBack() override { file_->startWriteBack(); }
  void preallocate(std::uint64_t size) override { file_->preallocate(size); }
  void adviseSequential() override { file_->adviseSequential(); }
  platform::FileStatus status() override { return file_->status(); }
  void close() override { file_->close(); }

 private:
  std::unique_ptr<platform::File> file_;
};

class ForwardingFileSystem : public platform::FileSystem {
 public:
  std::unique_ptr<platform::File> open(const std::filesystem::path& path, platform::OpenMode mode,
                                       bool followLinks = false) override {
    return native().open(path, mode, followLinks);
  }
  std::optional<platform::FileStatus> status(const std::filesystem::path& path, bool followLinks = false) override {
    return native().status(path, followLinks);
  }
  std::vector<platform::DirEntry> list(const std::filesystem::path& folder) override { return native().list(folder); }
  void createDirectory(const std::filesystem::path& path) override { native().createDirectory(path); }
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    native().rename(from, to);
  }
  void renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override {
    native().renameNoReplace(from, to);
  }
  void removeFile(const std::filesystem::path& path) override { native().removeFile(path); }
  void removeDirectory(const std::filesystem::path& path) override { native().removeDirectory(path); }
  void syncDirectory(const std::filesystem::path& folder) override { native().syncDirectory(folder); }
  void setReadOnly(const std::filesystem::path& path, bool readOnly) override {
    native().setReadOnly(path, readOnly);
  }
  void setHidden(const std::filesystem::path& path, bool hidden) override { native().setHidden(path, hidden); }
  std::optional<std::uint64_t> freeSpace(const std::filesystem::path& path) override {
    return native().freeSpace(path);
  }
  std::filesystem::path canonical(const std::filesystem::path& path) override { return native().canonical(path); }

 protected:
  // Subclasses can use this too, which keeps their own work from passing through the overridden
  // operations again.
  static platform::FileSystem& native() { return platform::nativeFileSystem(); }
};

// The disk is full under one folder: files opened there for writing take no byte
// (errc::no_space_on_device); reading, listing, renaming and removing work as ever.
class FullDiskUnder : public ForwardingFileSystem {
 public:
  explicit FullDiskUnder(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::unique_ptr<platform::File> open(const std::filesystem::path& path, platform::OpenMode mode,
                                       bool followLinks = false) override {
    // The file is opened first, so native errors come as usual and a mode that creates or empties
    // still does so; only the bytes are refused.
    auto file = ForwardingFileSystem::open(path, mode, followLinks);
    const std::string inside = path.lexically_normal().generic_string();
    // The added slash keeps siblings out: for /a/b the prefix is /a/b/, which /a/b/c has and /a/bc
    // has not. Only text is compared, so the folder must come without a trailing slash and in the
    // same form, absolute or relative, as the paths opened.
    const std::string folder = folder_.lexically_normal().generic_string() + "/";
    if (mode == platform::OpenMode::read || inside.rfind(folder, 0) != 0) return file;
    return std::make_unique<Full>(std::move(file));
  }

 private:
  // What is not overridden still reaches the real file, truncate, sync and close included. The
  // failing calls throw before they touch it, even for a size of zero.
  struct Full : ForwardingFile {
    using ForwardingFile::ForwardingFile;
    void write(const void*, std::size_t) override { fail(); }
    void writeAt(std::uint64_t, const void*, std::size_t) override { fail(); }
    void preallocate(std::uint64_t) override { fail(); }
    [[noreturn]] static void fail() {
      throw std::filesystem::filesystem_error("write", std::make_error_code(std::errc::no_space_on_device));
    }
  };
  std::filesystem::path folder_;
};

}  // namespace sorvia::test
