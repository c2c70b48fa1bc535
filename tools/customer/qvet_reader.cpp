/*
 * Decrypts a container as a stream: the fixed header is checked field by field, the key is derived
 * from its salt and the access code, and each AES-256-GCM chunk is authenticated before its plain
 * bytes are written. Header, chunk number and a last-chunk flag are bound into each chunk, which
 * ties the chunks to their order and to the end of the file. The file function wraps the stream
 * function and removes its output when that throws, since earlier chunks may already be on disk by
 * then.
 */
#include "tools/customer/qvet_reader.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sodium.h>

namespace customer {

namespace fs = std::filesystem;

namespace {

// Layout by offset: magic 0, version 4, derivation 5, memory 6, passes 10, lanes 14, salt 15 to
// 30, nonce prefix 31 to 38, chunk size 39 to 42.
constexpr std::size_t kHeader = 43;
constexpr std::size_t kTag = 16;
// The contract's parameters, the only ones accepted: a header asking for more would make a
// container cost what its sender chooses.
constexpr std::uint32_t kMemoryKiB = 19456;
constexpr std::uint32_t kPasses = 2;
constexpr std::uint32_t kLanes = 1;
constexpr std::uint32_t kChunkSize = 1024 * 1024;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void putBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Reads up to n bytes; fewer only at the end of the file.
std::size_t readSome(std::istream& in, std::uint8_t* out, std::size_t n) {
  // A short read sets eofbit and failbit, not badbit, so the end of the file is told by gcount and
  // only a real I/O error throws.
  in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
  if (in.bad()) throw QvetError("the container could not be read");
  return static_cast<std::size_t>(in.gcount());
}

}  // namespace

QvetKey deriveContractKey(std::string_view accessCode, const QvetSalt& salt) {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) throw QvetError("libsodium could not be initialised");
  QvetKey key{};
  // The memory limit is in bytes: 19,456 * 1024 = 19,922,944. Lanes are not passed, as libsodium's
  // Argon2id always runs with one.
  if (crypto_pwhash(key.data(), key.size(), accessCode.data(), accessCode.size(), salt.data(), kPasses,
                    std::size_t{kMemoryKiB} * 1024u, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw QvetError("the key could not be derived");
  }
  return key;
}

void decryptQvet(std::istream& in, std::ostream& out, std::string_view accessCode, const QvetKeyDerivation& derive) {
  std::array<std::uint8_t, kHeader> header{};
  if (readSome(in, header.data(), kHeader) != kHeader) throw QvetError("not a QVET container");
  if (header[0] != 'Q' || header[1] != 'V' || header[2] != 'E' || header[3] != 'T') {
    throw QvetError("not a QVET container");
  }
  if (header[4] != 1) throw QvetError("unsupported container version");
  if (header[5] != 1) throw QvetError("unsupported key derivation");
  if (be32(&header[6]) != kMemoryKiB || be32(&header[10]) != kPasses || header[14] != kLanes) {
    throw QvetError("unsupported key derivation parameters");
  }
  if (be32(&header[39]) != kChunkSize) throw QvetError("unsupported chunk size");
  const std::uint32_t chunkSize = kChunkSize;

  QvetSalt salt{};
  std::copy(&header[15], &header[31], salt.begin());
  QvetKey key = derive(accessCode, salt);
  std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
  const bool ready = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nullptr) == 1;
  // The context has its own key schedule by now, so the key is wiped before any chunk is read and
  // before the failure check can throw.
  OPENSSL_cleanse(key.data(), key.size());
  if (!ready) throw QvetError("AES-256-GCM is not available");

  // A sealed chunk is last exactly when nothing follows it; so read one ahead.
  const std::size_t sealedSize = std::size_t{chunkSize} + kTag;
  std::vector<std::uint8_t> current(sealedSize), next(sealedSize), plain(chunkSize);
  std::size_t currentLen = readSome(in, current.data(), sealedSize);
  if (currentLen == 0) throw QvetError("the container holds no data");
  for (std::uint32_t index = 0;; ++index) {
    // A short chunk already means the end of the file. A package of exactly 1 MiB fills one sealed
    // chunk of 1,048,592 bytes; the read ahead then returns 0 and marks it as last.
    std::size_t nextLen = currentLen == sealedSize ? readSome(in, next.data(), sealedSize) : 0;
    const bool last = nextLen == 0;
    // A chunk needs at least one cipher byte before its tag, so an empty last chunk is refused.
    // This also keeps the subtraction below from wrapping.
    if (currentLen <= kTag) throw QvetError("the container is damaged or the access code is wrong");

    std::array<std::uint8_t, 12> nonce{};
    // The 12-byte nonce is the header's 8-byte prefix and the chunk number, so it differs for each
    // chunk under the same key.
    std::copy(&header[31], &header[39], nonce.begin());
    putBe32(&nonce[8], index);
    std::array<std::uint8_t, kHeader + 5> aad{};
    std::copy(header.begin(), header.end(), aad.begin());
    putBe32(&aad[kHeader], index);
    aad[kHeader + 4] = last ? 1 : 0;

    const std::size_t cipherLen = currentLen - kTag;
    int len = 0;
    int tail = 0;
    // The order matters: the null cipher and key keep those set earlier, the null output feeds the
    // additional data, and the tag must be set before the final call compares it.
    const bool opened =
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, nonce.data()) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1 &&
        EVP_DecryptUpdate(ctx.get(), plain.data(), &len, current.data(), static_cast<int>(cipherLen)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTag), current.data() + cipherLen) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &tail) == 1;
    if (!opened) throw QvetError("the container is damaged or the access code is wrong");
    out.write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(cipherLen));
    if (!out) throw QvetError("the package could not be written");
    if (last) return;
    current.swap(next);
    currentLen = nextLen;
  }
}

void decryptQvetFile(std::string_view accessCode, const fs::path& container, const fs::path& plainOutput) {
  // Opened outside the try block, so a file that could not be opened for writing is not removed.
  std::ofstream out(plainOutput, std::ios::binary | std::ios::trunc);
  if (!out) throw QvetError("the package could not be written");
  try {
    std::ifstream in(container, std::ios::binary);
    if (!in) throw QvetError("the container could not be opened");
    decryptQvet(in, out, accessCode);
    // Closing flushes the buffer, so a full disk may show only here; hence the second check.
    out.close();
    if (!out) throw QvetError("the package could not be written");
  } catch (...) {
    // Windows does not delete an open file, so close comes first. The error_code overload keeps a
    // failed removal from replacing the exception that is rethrown.
    out.close();
    std::error_code ignored;
    fs::remove(plainOutput, ignored);
    throw;
  }
}

}  // namespace customer
