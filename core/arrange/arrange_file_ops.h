#pragma once
// The only operations through which an arrangement changes the output folder. Each one
// refuses, before touching the disk, any path outside this run's staging folder or inside
// the photographer's photo folder; the photo folder itself is only ever opened for reading.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/cancel_token.h"
#include "core/util/time.h"

namespace sorvia {

enum class ArrangeExceptionKind { cancelled, sourceChanged, verification, destinationExists, storage, safety };

// "cancelled", "sourceChanged", ...
const char* arrangeExceptionKindName(ArrangeExceptionKind kind);

// The recoverable failure of every arrangement file operation. what() is the text form
// "ArrangeException(<kind>: <message>)".
class ArrangeException : public std::exception {
 public:
  ArrangeException(ArrangeExceptionKind kind, std::string message);

  ArrangeExceptionKind kind() const noexcept { return kind_; }
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  ArrangeExceptionKind kind_;
  std::string message_;
  std::string text_;
};

// Set by the screen's cancel button, polled by the run between photos and between chunks.
using ArrangeCancelToken = CancelToken;

// What a write or copy produced, as the file system reports it afterwards.
struct CopiedFile {
  std::int64_t size = 0;
  std::string sha256;  // of the very bytes written
  Timestamp modified{};

  bool operator==(const CopiedFile&) const = default;
};

struct CopyRequest {
  const ArrangeCancelToken* cancel = nullptr;
  std::filesystem::path destination;
  std::optional<Timestamp> expectedModified;
  std::int64_t expectedSize = 0;
  std::filesystem::path source;
  // The original to be copied after this one, if any: asked of the disk while this one is
  // copied, so that its reading does not wait for its turn.
  std::filesystem::path nextSource;
  // Work to overlap with the copy, such as flushing the journal line of the copy before: it
  // runs on a second thread while the original is copied to a part file beside the
  // destination, and goes on unchanged when it throws (the part file then goes). An
  // implementation may leave both to its caller.
  std::function<void()> alongside;
  // Called on the calling thread after `alongside` has returned, before the copy takes the
  // destination's name, even when the copy failed meanwhile.
  std::function<void()> beforeWriting;
};

// The guarded operations. Implementations are used by one run at a time.
class ArrangeFileOps {
 public:
  virtual ~ArrangeFileOps() = default;

  virtual void createDirectory(const std::filesystem::path& path) = 0;
  virtual CopiedFile writeNewFile(const std::filesystem::path& path, std::string_view bytes) = 0;
  virtual CopiedFile copyFile(const CopyRequest& request) = 0;
  // Plain files below the root, relative, "/"-joined, in code-unit order; a missing root
  // gives nothing.
  virtual std::vector<std::string> listFiles(const std::filesystem::path& root) = 0;
  virtual void renameDirectory(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual void deleteStagingTree(const std::filesystem::path& path) = 0;
  // Flushes every file and folder of the staging folder, and the folder holding it, to disk.
  // Copies and writes leave their data to the system's write-back until this is called, so a
  // run of many photos pays for one flush rather than one per file.
  virtual void flushStaging() = 0;
};

inline constexpr const char* kStagingPrefix = ".tervane_staging_";

class CopyPipeline;

class RealArrangeFileOps final : public ArrangeFileOps {
 public:
  RealArrangeFileOps(std::optional<std::string> sourceRoot, std::string stagingPath);
  ~RealArrangeFileOps() override;
  RealArrangeFileOps(RealArrangeFileOps&&) noexcept;

  void createDirectory(const std::filesystem::path& path) override;
  CopiedFile writeNewFile(const std::filesystem::path& path, std::string_view bytes) override;
  CopiedFile copyFile(const CopyRequest& request) override;
  std::vector<std::string> listFiles(const std::filesystem::path& root) override;
  void renameDirectory(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void deleteStagingTree(const std::filesystem::path& path) override;
  void flushStaging() override;

  const std::optional<std::string>& sourceRoot() const { return sourceRoot_; }
  const std::string& stagingPath() const { return stagingPath_; }

 private:
  void writeGuard(const std::filesystem::path& path) const;
  void photoFolderGuard(const std::filesystem::path& path) const;
  struct OpenedOriginal;
  void openOriginal(const CopyRequest& request, OpenedOriginal& original) const;
  // Copies the original to its part file; partCreated says whether a part file is now ours.
  void writePart(const CopyRequest& request, const std::filesystem::path& part, bool& partCreated,
                 std::string& sha256);
  void startWriteBackOfLastCopy();

  std::optional<std::string> sourceRoot_;
  std::string stagingPath_;
  std::unique_ptr<CopyPipeline> pipeline_;  // made by the first copy, kept for the next ones
  std::optional<std::filesystem::path> lastCopy_;  // written, its write-back not yet started
};

// (source root or none, staging path) -> the file operations of one run.
using ArrangeFileOpsFactory =
    std::function<std::shared_ptr<ArrangeFileOps>(const std::optional<std::string>&, const std::string&)>;

ArrangeFileOpsFactory realArrangeFileOpsFactory();

// Sets the read-only attribute; any failure leaves the file writable and is not reported.
void markFileReadOnly(const std::filesystem::path& file) noexcept;

using ArrangeIdGenerator = std::function<std::string()>;

// "arr_" and 32 lower-case hex digits of 16 secure random bytes.
std::string generateArrangementId();

// Host path rules on lexically normalised paths; a path is never inside itself.
bool hostPathEquals(const std::filesystem::path& a, const std::filesystem::path& b);
bool hostPathIsInside(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace sorvia
