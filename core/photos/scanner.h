#pragma once
// Walks the photographer's photo folder and lists its JPEG, PNG and WebP files. Only folder
// listings and file sizes are read; nothing is opened or written.

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/photos/photo_record.h"

namespace sorvia {

struct ScanIssue {
  std::string path;     // the folder or file that could not be read
  std::string message;  // the file-system error's message
};

struct ScanResult {
  std::string sourceFolder;         // as given to scan
  std::vector<PhotoRecord> photos;  // by relative path in UTF-16 code-unit order
  int skipped = 0;                  // files that are not photos
  std::vector<ScanIssue> issues;
};

// The scan could not start; what() is the message.
class ScanException : public std::exception {
 public:
  explicit ScanException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

class ScanCancelledException : public std::exception {
 public:
  const char* what() const noexcept override { return "Scan cancelled"; }
};

struct ScanOptions {
  // Polled at the start of every folder and after every 200th file.
  std::function<bool()> isCancelled;
  // Files met so far: after every 200th file and once at the end. Called on the scanning
  // thread.
  std::function<void(int)> onProgress;
};

class PhotoScanner {
 public:
  // Synchronous; run it off the user-interface thread. Throws ScanException,
  // ScanCancelledException (no partial result), or other errors as they come.
  ScanResult scan(const std::string& sourceFolder, const ScanOptions& options = {}) const;

  // Every backslash becomes "/".
  static std::string normalizeRelativePath(std::string_view text);

  // True when the name's extension (from its last dot, a leading dot alone not counting) is
  // .jpg, .jpeg, .png or .webp in any letter case.
  static bool isPhotoFileName(std::string_view name);
};

}  // namespace sorvia
