/*
 * Computes SHA-256 digests with OpenSSL, in one call for bytes in memory or piece by piece through
 * an object that owns a digest context. Files are streamed through such an object and closed by
 * their handle.
 */
#include "core/util/hash.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

#include "core/util/ids.h"
#include "platform/file_system.h"

namespace sorvia {

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->ctx); }

void Sha256::update(const void* data, std::size_t size) {
  // Empty input is skipped, so a null pointer with size 0 never reaches OpenSSL.
  if (size > 0) EVP_DigestUpdate(state_->ctx, data, size);
}

Sha256Digest Sha256::finish() {
  Sha256Digest out{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(state_->ctx, out.data(), &len);
  // A finished context takes no more data; starting it again lets the same object hash a new
  // message.
  EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr);
  return out;
}

std::string Sha256::finishHex() {
  auto d = finish();
  return toHexLower(d.data(), d.size());
}

Sha256Digest sha256(std::string_view bytes) {
  Sha256Digest out{};
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_sha256(), nullptr);
  return out;
}

std::string sha256Hex(std::string_view bytes) {
  auto d = sha256(bytes);
  return toHexLower(d.data(), d.size());
}

std::string sha256OfFile(const std::filesystem::path& file) {
  const auto handle = platform::fileSystem().open(file, platform::OpenMode::read, /*followLinks=*/true);
  Sha256 hash;
  // One buffer of 1 MiB is reused, so memory use does not grow with the file.
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const std::size_t n = handle->read(buffer.data(), buffer.size());
    if (n == 0) break;
    hash.update(buffer.data(), n);
  }
  return hash.finishHex();
}

}  // namespace sorvia
