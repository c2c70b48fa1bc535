#pragma once
// SHA-256 helpers; every digest is written as 64 lowercase hex digits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace sorvia {

using Sha256Digest = std::array<std::uint8_t, 32>;

std::string sha256Hex(std::string_view bytes);
Sha256Digest sha256(std::string_view bytes);

// Streams the whole file; throws std::filesystem::filesystem_error when it cannot be read.
std::string sha256OfFile(const std::filesystem::path& file);

// Incremental hashing for data that passes through in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, std::size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  Sha256Digest finish();
  std::string finishHex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sorvia
