#pragma once
// The project's access code: 12 symbols of a 32-symbol alphabet without 0, 1, I and O. The
// package key and the relay secret are derived from it; the screens show it in groups of four.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvia {

inline constexpr std::string_view kAccessCodeAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
inline constexpr std::size_t kAccessCodeLength = 12;
inline constexpr std::string_view kAccessCodeFileName = "access_code.json";

// A new code in normal form (12 symbols, no separators), from the secure random source.
std::string generateAccessCode();

// Drops white space, "-", "_" and "." and upper-cases the rest; nothing unless that leaves
// exactly 12 symbols of the alphabet.
std::optional<std::string> normalizeAccessCode(std::string_view text);

// Letters and digits only, upper-cased, in groups of four joined by "-". No validation.
std::string formatAccessCode(std::string_view text);

// access_code.json of one project: {"schema_version":1,"code":"<normal form>"}.
class AccessCodeStore {
 public:
  explicit AccessCodeStore(std::filesystem::path file) : file_(std::move(file)) {}
  static AccessCodeStore forProjectDirectory(const std::filesystem::path& projectDir) {
    return AccessCodeStore(projectDir / kAccessCodeFileName);
  }

  const std::filesystem::path& file() const { return file_; }

  // The stored code in normal form; nothing for a missing, unreadable or unusable file.
  // Never throws.
  std::optional<std::string> read() const;

  // The stored code, or a new one written now (folder created when missing, the file
  // replaced through access_code.json.tmp). Throws the file system's error.
  std::string loadOrCreate() const;

 private:
  std::filesystem::path file_;
};

}  // namespace sorvia
