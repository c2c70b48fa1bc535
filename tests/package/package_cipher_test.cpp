// The .qvet container, checked against values computed independently from the layout and
// opened with the customer-side reader.

#include "core/package/crypto/package_cipher.h"

#include <atomic>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/ids.h"
#include "tests/support/forwarding_file_system.h"
#include "tests/support/temp_dir.h"
#include "tools/customer/qvet_reader.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

constexpr std::string_view kCode = "ABCDEFGHJKLM";
// The chunk size, 1048576 bytes; the sizes in KnownAnswers follow from it.
constexpr std::size_t C = kQvetChunkSize;

// Bytes 00 to 0f, easy to find again in the expected hex of KnownAnswers. Fixed values belong in
// comparisons like that one only: a repeated salt and nonce prefix under one code would repeat GCM
// nonces under one key.
QvetSalt fixedSalt() {
  QvetSalt s{};
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i);
  return s;
}

QvetNoncePrefix fixedPrefix() {
  QvetNoncePrefix p{};
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(0xa0 + i);
  return p;
}

// Repeats every 251 bytes, which does not divide the chunk size, so neighbouring chunks differ:
// the first starts with 3, the second with (1048576 * 7 + 3) % 251 = 42. Chunks that were swapped
// or repeated would therefore show in the plain text.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) % 251);
  return s;
}

std::string decrypt(std::string_view code, const fs::path& container, const fs::path& out) {
  customer::decryptQvetFile(code, container, out);
  return readFileBytes(out);
}

class PackageCipherTest : public ::testing::Test {
 protected:
  // Encrypts with a salt and nonces chosen by the cipher itself. A test that needs two containers
  // at once has to pass different names.
  fs::path encrypt(const std::string& plain, const std::string& name = "p.qvet") {
    const auto in = writeFile(dir_ / (name + ".zip"), plain);
    const auto out = dir_ / name;
    encryptPackageFile(kCode, in, out);
    return out;
  }
  TempDir dir_;
};

// Expected values computed with Python's cryptography package (Argon2id, AESGCM) from the
// layout alone.
TEST_F(PackageCipherTest, KnownAnswers) {
  struct Case {
    std::size_t size;
    std::size_t containerSize;
    std::string sha256;
  };
  // A container is a 43-byte header, the plain bytes and a 16-byte tag per chunk. C + 1 bytes need
  // two chunks: 43 + 1048577 + 32 = 1048652. Exactly C bytes need one, with no empty chunk after
  // it: 43 + 1048576 + 16 = 1048635.
  const Case cases[] = {
      {C + 1, 1048652, "e9c57f35ef9d3578774545995d35f99faad80a9320327bc1dd99cc0187046eda"},
      {C, 1048635, "414ab685861f3fa62d988558055709f42ab2bdaf9ee8e2a74634dd45f6e5c221"},
  };
  for (const Case& c : cases) {
    const auto in = writeFile(dir_ / "in.zip", pattern(c.size));
    const auto out = dir_ / "out.qvet";
    const QvetWritten written = encryptPackageFileWith(kCode, in, out, fixedSalt(), fixedPrefix());
    EXPECT_EQ(fs::file_size(out), c.containerSize);
    EXPECT_EQ(sha256OfFile(out), c.sha256) << c.size;
    // The digest taken on the way out is the file's.
    EXPECT_EQ(written.sha256, c.sha256);
    EXPECT_EQ(written.bytes, c.containerSize);
  }

  const auto in = writeFile(dir_ / "one.zip", "Q");
  const auto out = dir_ / "one.qvet";
  encryptPackageFileWith(kCode, in, out, fixedSalt(), fixedPrefix());
  // The whole container for one byte of input: 43 header bytes, ending in the chunk size 00100000
  // in big-endian form, then one encrypted byte and its 16-byte tag, 60 bytes in all.
  EXPECT_EQ(toHexLower(readFileBytes(out)),
            "51564554010100004c000000000201000102030405060708090a0b0c0d0e0fa0a1a2a3a4a5a6a700100000"
            "eb188db5102c695edc8c94ac0219f97966");
}

TEST_F(PackageCipherTest, RoundTripsThroughTheCustomerReader) {
  // Sizes on both sides of a chunk boundary, where an error in splitting or in marking the last
  // chunk would show.
  for (std::size_t size : {std::size_t{1}, C - 1, C, C + 1, 2 * C + 5}) {
    SCOPED_TRACE(size);
    const std::string plain = pattern(size);
    const auto container = encrypt(plain);
    // Rounds up: 2 * C + 5 bytes give 3 chunks, so the file has 43 + 2097157 + 48 = 2097248 bytes.
    const std::size_t chunks = (size + C - 1) / C;
    EXPECT_EQ(fs::file_size(container), 43 + size + 16 * chunks);
    EXPECT_EQ(decrypt(kCode, container, dir_ / "back.zip"), plain);
  }
}

TEST_F(PackageCipherTest, EveryContainerHasItsOwnSaltAndNonces) {
  const std::string plain = pattern(C + 10);
  const std::string a = readFileBytes(encrypt(plain, "a.qvet"));
  const std::string b = readFileBytes(encrypt(plain, "b.qvet"));
  ASSERT_EQ(a.size(), b.size());
  // Header offsets: 0 to 14 are fixed fields, 15 to 30 the salt, 31 to 38 the nonce prefix, 39 to
  // 42 the chunk size. The fixed parts must agree between the containers, while the salt, the
  // prefix and both sealed chunks must differ.
  EXPECT_EQ(a.substr(0, 15), b.substr(0, 15));
  EXPECT_EQ(a.substr(39, 4), b.substr(39, 4));
  EXPECT_NE(a.substr(15, 16), b.substr(15, 16));
  EXPECT_NE(a.substr(31, 8), b.substr(31, 8));
  EXPECT_NE(a.substr(43, C + 16), b.substr(43, C + 16));
  EXPECT_NE(a.substr(43 + C + 16), b.substr(43 + C + 16));
}

TEST_F(PackageCipherTest, EmptyInputLeavesNoContainer) {
  const auto in = writeFile(dir_ / "empty.zip", "");
  // The output path already holds a file. It has to be gone after the failure, or it could pass
  // for the new container.
  const auto out = writeFile(dir_ / "stale.qvet", "left from before");
  try {
    encryptPackageFile(kCode, in, out);
    FAIL() << "no failure";
  } catch (const PackageCipherException& e) {
    EXPECT_EQ(e.failure(), CipherFailure::damaged);
    EXPECT_EQ(e.message(), "nothing to encrypt");
    // what() adds the exception's type and failure kind, while message() is the bare text.
    EXPECT_STREQ(e.what(), "PackageCipherException(CipherFailure.damaged): nothing to encrypt");
  }
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(PackageCipherTest, MissingInputFailsWithoutCreatingTheOutput) {
  // A missing input is reported as a file system error, unlike an empty one, which is a cipher
  // failure.
  EXPECT_THROW(encryptPackageFile(kCode, dir_ / "absent.zip", dir_ / "out.qvet"), fs::filesystem_error);
  EXPECT_FALSE(fs::exists(dir_ / "out.qvet"));
}

// A file whose write-back failed once it held `failAfter` bytes: the system reports such a loss
// to the first flush that follows and to none after it.
class LosesOneWrite final : public test::ForwardingFile {
 public:
  LosesOneWrite(std::unique_ptr<platform::File> file, std::uint64_t failAfter)
      : ForwardingFile(std::move(file)), failAfter_(failAfter) {}
  void write(const void* data, std::size_t size) override {
    // Counts bytes after they were passed on, so a write that throws is not counted.
    ForwardingFile::write(data, size);
    written_ += size;
  }
  void sync() override {
    if (!reported_ && written_ >= failAfter_) {
      // Set before the throw, so later flushes go through and the loss is reported just once.
      reported_ = true;
      throw fs::filesystem_error("cannot flush file", std::make_error_code(std::errc::io_error));
    }
    ForwardingFile::sync();
  }

 private:
  const std::uint64_t failAfter_;
  std::atomic<std::uint64_t> written_{0};  // the writer counts, the flush reads
  std::atomic<bool> reported_{false};
};

// Hands out the losing file for the container being written and passes everything else to the
// native file system.
class LosesOneWriteFileSystem final : public test::ForwardingFileSystem {
 public:
  explicit LosesOneWriteFileSystem(std::uint64_t failAfter) : failAfter_(failAfter) {}
  std::unique_ptr<platform::File> open(const fs::path& path, platform::OpenMode mode, bool followLinks) override {
    auto file = native().open(path, mode, followLinks);
    // The input is opened in another mode and stays an ordinary file, so only the output can lose
    // a write.
    if (mode != platform::OpenMode::replace) return file;
    return std::make_unique<LosesOneWrite>(std::move(file), failAfter_);
  }

 private:
  const std::uint64_t failAfter_;
};

// A large container is flushed while it is still being written; a flush that reports a lost
// write fails it, even though the flush at the end, told nothing, would succeed.
TEST_F(PackageCipherTest, ALargeContainerIsWholeOnlyWhenEveryFlushSucceeded) {
  // 72 full chunks and 5 more bytes, large enough for flushes to happen during the writing.
  const std::string plain = pattern((72u << 20) + 5);
  const auto in = writeFile(dir_ / "large.zip", plain);
  struct Case {
    const char* name;
    std::uint64_t failAfter;  // bytes written before the loss; none when beyond the container
  };
  // The first limit, 2^40 bytes, lies far beyond the container, so no loss occurs. The others are
  // reached after 1 MiB and 40 MiB, well before the end.
  const Case cases[] = {
      {"every flush succeeds", std::uint64_t{1} << 40},
      {"a write lost early on", 1u << 20},
      {"a write lost on the way", 40u << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = dir_ / "large.qvet";
    bool failed = false;
    {
      LosesOneWriteFileSystem files(c.failAfter);
      // Declared after files, so it is destroyed first and does not outlive the object it refers
      // to. The block ends before the checks below.
      platform::ScopedFileSystem use(files);
      try {
        encryptPackageFile(kCode, in, out);
      } catch (const fs::filesystem_error& e) {
        failed = true;
        // The caller must see that the container failed, not just the bare flush error thrown
        // above.
        EXPECT_NE(std::string(e.what()).find("could not write the container"), std::string::npos) << e.what();
      }
    }
    const bool loses = c.failAfter < plain.size();
    EXPECT_EQ(failed, loses);
    EXPECT_EQ(fs::exists(out), !loses);
    if (!loses) {
      // Compares inside EXPECT_TRUE so that a mismatch does not print 72 MiB of text.
      EXPECT_TRUE(decrypt(kCode, out, dir_ / "large.out") == plain);
    }
    // Clears the path for the next round, so that whether the file exists says something about
    // that round alone.
    removeFile(out);
  }
}

// Seals one chunk with the real key but a chosen final flag, as an attacker cannot.
std::string sealChunk(const QvetKey& key, const std::string& header, std::uint32_t index, bool last,
                      const std::string& plain) {
  // The nonce is the 8-byte prefix from the header plus the chunk index as 4 big-endian bytes.
  // That makes 12 bytes, the default length for GCM in OpenSSL, so no length has to be set.
  std::string nonce = header.substr(31, 8);
  std::string idx = {static_cast<char>(index >> 24), static_cast<char>(index >> 16), static_cast<char>(index >> 8),
                     static_cast<char>(index)};
  nonce += idx;
  // 43 header bytes, 4 index bytes and the final flag are authenticated but not encrypted. This
  // ties each chunk to its container, its position and whether it is the last.
  const std::string aad = header + idx + std::string(1, last ? '\1' : '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(plain.size() + 16, '\0');
  int len = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), reinterpret_cast<const unsigned char*>(nonce.data()));
  // A null output buffer tells OpenSSL that these bytes are additional data; they have to go in
  // before the plain text.
  EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()), static_cast<int>(aad.size()));
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                    reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &len);
  // The tag is available only after the final call, and goes right behind the encrypted bytes.
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size());
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

TEST_F(PackageCipherTest, ReaderRefusesTamperedContainers) {
  const std::string plain = pattern(2 * C + 5);
  const std::string good = readFileBytes(encrypt(plain));
  const std::size_t sealed = C + 16;
  const std::string header = good.substr(0, 43);
  // The first two pieces are full sealed chunks; the last holds 5 encrypted bytes and a 16-byte
  // tag.
  const std::string c0 = good.substr(43, sealed), c1 = good.substr(43 + sealed, sealed), c2 = good.substr(43 + 2 * sealed);

  QvetSalt salt{};
  std::copy(header.begin() + 15, header.begin() + 31, salt.begin());
  // Derives the container's real key from the salt in its header, so the chunk resealed below is
  // authentic except for its final flag.
  const QvetKey key = deriveQvetKey(kCode, salt);

  struct Case {
    std::string name;
    std::string bytes;
  };
  // Each case breaks one rule of the layout. Exchanged chunks no longer match their index; with
  // the last one dropped, the stream ends on a chunk sealed as not final. The resealed chunk has a
  // valid tag for a cleared flag, so only the missing end of the stream gives it away.
  std::vector<Case> cases = {
      {"chunks exchanged", header + c1 + c0 + c2},
      {"last chunk dropped", header + c0 + c1},
      {"final flag cleared on the last chunk",
       header + c0 + c1 + sealChunk(key, header, 2, false, plain.substr(2 * C))},
      {"a ciphertext byte changed", header + c0 + c1.substr(0, 100) + char(c1[100] ^ 1) + c1.substr(101) + c2},
      {"a tag byte changed", header + c0 + c1 + c2.substr(0, c2.size() - 1) + char(c2.back() ^ 0x80)},
      {"bytes appended", good + "x"},
      {"cut inside a chunk", good.substr(0, good.size() - 3)},
  };
  // Each header byte in turn: the magic, version, parameters, salt, nonce and chunk size.
  for (std::size_t i = 0; i < 43; ++i) {
    std::string bytes = good;
    // Flips the lowest bit of one byte, giving 43 more cases on top of the seven above.
    bytes[i] = static_cast<char>(bytes[i] ^ 0x01);
    cases.push_back({"header byte " + std::to_string(i), bytes});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = writeFile(dir_ / "t.qvet", c.bytes);
    // Damaged header fields must also end in a QvetError rather than some other exception, and no
    // partly decrypted output may stay behind.
    EXPECT_THROW(customer::decryptQvetFile(kCode, file, dir_ / "t.zip"), customer::QvetError);
    EXPECT_FALSE(fs::exists(dir_ / "t.zip"));
  }
  // The untouched container still opens, so the refusals above are the tampering's doing.
  EXPECT_EQ(decrypt(kCode, writeFile(dir_ / "g.qvet", good), dir_ / "g.zip"), plain);
  // The code differs in its last letter alone, N for M, on the container that has just opened with
  // the right one.
  EXPECT_THROW(customer::decryptQvetFile("ABCDEFGHJKLN", dir_ / "g.qvet", dir_ / "w.zip"), customer::QvetError);
}

}  // namespace
}  // namespace sorvia
