#pragma once
// The .qvet container: a 43-byte header, then the package in 1 MiB chunks, each sealed with
// AES-256-GCM under a key that Argon2id derives from the access code. The customer's
// application reads exactly this layout:
//
//   0  "QVET"           4  version 1        5  key derivation 1 (Argon2id)
//   6  memory KiB (BE32) 19456              10 passes (BE32) 2       14 lanes 1
//   15 salt, 16 random bytes                31 nonce prefix, 8 random bytes
//   39 chunk size (BE32) 1048576            43 chunks: ciphertext, then its 16-byte tag
//
// Chunk i: nonce = prefix + BE32(i); additional data = the 43 header bytes + BE32(i) + one
// byte that is 1 for the last chunk and 0 otherwise. No empty chunk is ever written.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sorvia {

inline constexpr std::size_t kQvetHeaderSize = 43;
inline constexpr std::size_t kQvetChunkSize = 1024 * 1024;
inline constexpr std::size_t kQvetTagSize = 16;
inline constexpr std::size_t kQvetSaltSize = 16;
inline constexpr std::size_t kQvetNoncePrefixSize = 8;
inline constexpr std::uint32_t kQvetArgonMemoryKiB = 19456;
inline constexpr std::uint32_t kQvetArgonPasses = 2;
inline constexpr std::uint8_t kQvetArgonLanes = 1;

enum class CipherFailure { damaged };

std::string_view cipherFailureName(CipherFailure failure);

class PackageCipherException : public std::runtime_error {
 public:
  PackageCipherException(CipherFailure failure, std::string message);
  CipherFailure failure() const noexcept { return failure_; }
  const std::string& message() const noexcept { return message_; }

 private:
  CipherFailure failure_;
  std::string message_;
};

using QvetSalt = std::array<std::uint8_t, kQvetSaltSize>;
using QvetNoncePrefix = std::array<std::uint8_t, kQvetNoncePrefixSize>;
using QvetKey = std::array<std::uint8_t, 32>;

// What was written: the SHA-256 (lowercase hex) and size of the container, taken from the
// bytes as they went to the file, so nobody has to read it back to hash it.
struct QvetWritten {
  std::string sha256;
  std::uint64_t bytes = 0;
};

// Encrypts input into output with a fresh salt and nonce prefix. On any failure after the
// files were opened the output is deleted, so no partial container is left behind.
QvetWritten encryptPackageFile(std::string_view accessCode, const std::filesystem::path& input,
                               const std::filesystem::path& output);

// The same with a given salt and nonce prefix, for known-answer tests. Never reuse them.
QvetWritten encryptPackageFileWith(std::string_view accessCode, const std::filesystem::path& input,
                                   const std::filesystem::path& output, const QvetSalt& salt,
                                   const QvetNoncePrefix& noncePrefix);

// Seals a package that arrives in pieces, in order, into a container at `output`: the header
// at once, each chunk as soon as a byte after it shows that it is not the last, the last one in
// finish(). The container is hashed and written by threads of its own beside the caller, and
// written back to the disk as it grows, so the final flush has little left to do. Unless
// finish() returns, the output is deleted: a failed or abandoned build leaves no partial
// container. The key is wiped with the object. One thread writes at a time.
class QvetStreamWriter {
 public:
  // Creates (or empties) the output and writes its header; a salt and nonce prefix are never
  // used twice.
  QvetStreamWriter(const QvetKey& key, const QvetSalt& salt, const QvetNoncePrefix& noncePrefix,
                   const std::filesystem::path& output);
  ~QvetStreamWriter();
  QvetStreamWriter(const QvetStreamWriter&) = delete;
  QvetStreamWriter& operator=(const QvetStreamWriter&) = delete;

  void write(const void* data, std::size_t size);
  // Seals the last chunk, flushes and closes the file: PackageCipherException (damaged,
  // "nothing to encrypt") when nothing was written.
  QvetWritten finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A derived key, wiped when it goes; the key it takes is wiped at once.
struct QvetKeyGuard {
  QvetKey key{};
  QvetKeyGuard() = default;
  explicit QvetKeyGuard(QvetKey&& k);
  ~QvetKeyGuard();
  QvetKeyGuard(const QvetKeyGuard&) = delete;
  QvetKeyGuard& operator=(const QvetKeyGuard&) = delete;
};

// A fresh salt and nonce prefix from the secure random source.
void drawQvetSaltAndPrefix(QvetSalt& salt, QvetNoncePrefix& noncePrefix);

// Argon2id (version 0x13) over the 12 ASCII bytes of the code: 19456 KiB, 2 passes, 1 lane.
// Throws std::runtime_error when the derivation fails (out of memory).
QvetKey deriveQvetKey(std::string_view accessCode, const QvetSalt& salt);

}  // namespace sorvia
