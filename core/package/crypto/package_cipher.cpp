#include "core/package/crypto/package_cipher.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <thread>
#include <system_error>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sodium.h>

#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/mutex.h"
#include "core/util/parallel.h"
#include "platform/file_system.h"

namespace sorvia {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kAadSize = kQvetHeaderSize + 4 + 1;

void putU32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

std::array<std::uint8_t, kQvetHeaderSize> buildHeader(const QvetSalt& salt, const QvetNoncePrefix& prefix) {
  std::array<std::uint8_t, kQvetHeaderSize> h{};
  h[0] = 'Q';
  h[1] = 'V';
  h[2] = 'E';
  h[3] = 'T';
  h[4] = 1;  // format version
  h[5] = 1;  // key derivation: Argon2id
  putU32(&h[6], kQvetArgonMemoryKiB);
  putU32(&h[10], kQvetArgonPasses);
  h[14] = kQvetArgonLanes;
  std::copy(salt.begin(), salt.end(), h.begin() + 15);
  std::copy(prefix.begin(), prefix.end(), h.begin() + 31);
  putU32(&h[39], static_cast<std::uint32_t>(kQvetChunkSize));
  return h;
}

std::array<std::uint8_t, 12> chunkNonce(const QvetNoncePrefix& prefix, std::uint32_t index) {
  std::array<std::uint8_t, 12> nonce{};
  std::copy(prefix.begin(), prefix.end(), nonce.begin());
  putU32(&nonce[8], index);
  return nonce;
}

std::array<std::uint8_t, kAadSize> chunkAad(const std::array<std::uint8_t, kQvetHeaderSize>& header,
                                             std::uint32_t index, bool last) {
  std::array<std::uint8_t, kAadSize> aad{};
  std::copy(header.begin(), header.end(), aad.begin());
  putU32(&aad[kQvetHeaderSize], index);
  aad[kQvetHeaderSize + 4] = last ? 1 : 0;
  return aad;
}

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Runs a file operation, giving its failure the text of this step.
template <typename Operation>
auto fileStep(const char* what, const fs::path& file, Operation&& operation) {
  try {
    return operation();
  } catch (const fs::filesystem_error& e) {
    throw fs::filesystem_error(what, file, e.code());
  }
}

// Up to one chunk; fewer bytes only at the end of the file.
void readUpTo(platform::File& in, const fs::path& file, std::vector<std::uint8_t>& out) {
  out.resize(kQvetChunkSize);
  std::size_t got = 0;
  while (got < out.size()) {
    const std::size_t n =
        fileStep("could not read the package", file, [&] { return in.read(out.data() + got, out.size() - got); });
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
}

[[noreturn]] void throwCipher() { throw std::runtime_error("AES-256-GCM encryption failed"); }

void sealChunk(EVP_CIPHER_CTX* ctx, const std::vector<std::uint8_t>& plain, const std::array<std::uint8_t, 12>& nonce,
               const std::array<std::uint8_t, kAadSize>& aad, std::vector<std::uint8_t>& sealed) {
  sealed.resize(plain.size() + kQvetTagSize);
  int len = 0;
  if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce.data()) != 1) throwCipher();
  if (EVP_EncryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) throwCipher();
  if (EVP_EncryptUpdate(ctx, sealed.data(), &len, plain.data(), static_cast<int>(plain.size())) != 1) throwCipher();
  int tail = 0;
  if (EVP_EncryptFinal_ex(ctx, sealed.data() + len, &tail) != 1) throwCipher();
  if (static_cast<std::size_t>(len + tail) != plain.size()) throwCipher();
  if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kQvetTagSize), sealed.data() + plain.size()) !=
      1) {
    throwCipher();
  }
}

// Hashes and writes the sealed pieces, each on a thread of its own, while the next chunk is
// being read and sealed, and flushes what is written on a third; at most kInFlight pieces are
// in flight, enough that one thread woken late on a busy machine does not stall the others.
// Finished buffers come back for reuse: fresh megabyte buffers for every chunk cost more in
// page faults than the cipher.
class SealedWriter {
 public:
  SealedWriter(std::unique_ptr<platform::File>& out, const fs::path& file) : out_(out), file_(file) {}
  ~SealedWriter() { abandon(); }

  void start() {
    hasher_ = std::thread([this] { run(kHashing, [this](const std::vector<std::uint8_t>& b) { sha_.update(b.data(), b.size()); }); });
    writer_ = std::thread([this] {
      run(kWriting, [this](const std::vector<std::uint8_t>& b) {
        fileStep("could not write the container", file_, [&] {
          out_->write(b.data(), b.size());
          bytes_ += b.size();
          // Left to the end, flushing a whole package takes as long as sealing it.
          if (bytes_ - writtenBack_ >= kWriteBackBytes) {
            out_->startWriteBack();
            writtenBack_ = bytes_;
            {
              MutexLock lock(mutex_);
              ++writeBacks_;
            }
            flushWanted_.notifyOne();
          }
        });
      });
    });
    flusher_ = std::thread([this] { flushWhileWriting(); });
  }

  std::vector<std::uint8_t> take() {
    MutexLock lock(mutex_);
    if (free_.empty()) return {};
    std::vector<std::uint8_t> buffer = std::move(free_.back());
    free_.pop_back();
    return buffer;
  }

  void push(std::vector<std::uint8_t> piece) {
    MutexLock lock(mutex_);
    while (pushed_ - popped_ >= kInFlight && !failure_.failed()) changed_.wait(mutex_);
    failure_.rethrowIfFailed();
    queue_.push_back(std::move(piece));
    ++pushed_;
    changed_.notifyAll();
  }

  QvetWritten finish() {
    {
      MutexLock lock(mutex_);
      closed_ = true;
    }
    changed_.notifyAll();
    flushWanted_.notifyOne();
    join();
    {
      MutexLock lock(mutex_);
      failure_.rethrowIfFailed();
    }
    return {sha_.finishHex(), bytes_};
  }

  void abandon() noexcept {
    {
      MutexLock lock(mutex_);
      closed_ = true;
      failure_.record(std::make_exception_ptr(std::runtime_error("abandoned")));
    }
    changed_.notifyAll();
    flushWanted_.notifyOne();
    join();
  }

 private:
  void join() {
    if (hasher_.joinable()) hasher_.join();
    if (writer_.joinable()) writer_.join();
    if (flusher_.joinable()) flusher_.join();
  }

  // A write-back can stop in a cache below the file system (a virtual disk's host keeps it
  // until the guest flushes), so the final flush would still wait for the whole container.
  // Flushed here as it grows, the container reaches the disk beside the sealing. A failed
  // flush fails the container: the system may report a lost write to one flush only.
  void flushWhileWriting() {
    std::size_t flushed = 0;
    for (;;) {
      {
        MutexLock lock(mutex_);
        while (writeBacks_ == flushed && !closed_ && !failure_.failed()) flushWanted_.wait(mutex_);
        if (closed_ || failure_.failed()) return;
        flushed = writeBacks_;
      }
      try {
        fileStep("could not write the container", file_, [&] { out_->sync(); });
      } catch (...) {
        MutexLock lock(mutex_);
        failure_.record(std::current_exception());
        changed_.notifyAll();
        return;
      }
    }
  }

  // One stage: takes the pieces in order, counting them in done_[stage].
  template <typename Work>
  void run(std::size_t stage, Work work) {
    for (;;) {
      const std::vector<std::uint8_t>* piece;
      {
        MutexLock lock(mutex_);
        while (done_[stage] >= pushed_ && !closed_ && !failure_.failed()) changed_.wait(mutex_);
        if (failure_.failed() || done_[stage] == pushed_) return;
        piece = &queue_[done_[stage] - popped_];  // stays put: the deque only grows at the back meanwhile
      }
      try {
        work(*piece);
      } catch (...) {
        MutexLock lock(mutex_);
        failure_.record(std::current_exception());
        changed_.notifyAll();
        return;
      }
      {
        MutexLock lock(mutex_);
        ++done_[stage];
        while (popped_ < done_[kHashing] && popped_ < done_[kWriting]) {
          free_.push_back(std::move(queue_.front()));
          queue_.pop_front();
          ++popped_;
        }
      }
      changed_.notifyAll();
    }
  }

  static constexpr std::size_t kInFlight = 8;
  static constexpr std::size_t kHashing = 0;
  static constexpr std::size_t kWriting = 1;

  std::unique_ptr<platform::File>& out_;
  const fs::path& file_;
  // Not guarded: the hasher alone touches sha_, the writer alone bytes_ and out_'s writes (the
  // flusher only flushes out_ beside them), and finish reads them once all have been joined.
  Sha256 sha_;
  std::uint64_t bytes_ = 0;
  std::uint64_t writtenBack_ = 0;
  static constexpr std::uint64_t kWriteBackBytes = 32u << 20;
  std::thread hasher_;
  std::thread writer_;
  std::thread flusher_;
  Mutex mutex_;
  CondVar changed_;
  CondVar flushWanted_;
  std::size_t writeBacks_ GUARDED_BY(mutex_) = 0;  // started by the writer, each worth a flush
  std::deque<std::vector<std::uint8_t>> queue_ GUARDED_BY(mutex_);
  std::vector<std::vector<std::uint8_t>> free_ GUARDED_BY(mutex_);
  std::size_t pushed_ GUARDED_BY(mutex_) = 0;
  std::size_t popped_ GUARDED_BY(mutex_) = 0;
  std::size_t done_[2] GUARDED_BY(mutex_) = {0, 0};  // pieces each stage has finished
  bool closed_ GUARDED_BY(mutex_) = false;
  FirstFailure failure_ GUARDED_BY(mutex_);  // set under mutex_, so that a waiter sees it
};

}  // namespace

std::string_view cipherFailureName(CipherFailure failure) {
  switch (failure) {
    case CipherFailure::damaged: return "damaged";
  }
  return "unknown";
}

PackageCipherException::PackageCipherException(CipherFailure failure, std::string message)
    : std::runtime_error("PackageCipherException(CipherFailure." + std::string(cipherFailureName(failure)) +
                         "): " + message),
      failure_(failure),
      message_(std::move(message)) {}

QvetKey deriveQvetKey(std::string_view accessCode, const QvetSalt& salt) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  static_assert(kQvetSaltSize == crypto_pwhash_SALTBYTES);
  QvetKey key{};
  // libsodium's Argon2id always runs one lane, which is what the header declares.
  if (crypto_pwhash(key.data(), key.size(), accessCode.data(), accessCode.size(), salt.data(), kQvetArgonPasses,
                    static_cast<std::size_t>(kQvetArgonMemoryKiB) * 1024u, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("Argon2id key derivation failed");
  }
  return key;
}

QvetKeyGuard::QvetKeyGuard(QvetKey&& k) : key(k) { OPENSSL_cleanse(k.data(), k.size()); }

QvetKeyGuard::~QvetKeyGuard() { OPENSSL_cleanse(key.data(), key.size()); }

void drawQvetSaltAndPrefix(QvetSalt& salt, QvetNoncePrefix& noncePrefix) {
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1 ||
      RAND_bytes(noncePrefix.data(), static_cast<int>(noncePrefix.size())) != 1) {
    throw std::runtime_error("the secure random source failed");
  }
}

struct QvetStreamWriter::State {
  State(const QvetKey& k, const QvetSalt& salt, const QvetNoncePrefix& prefix, const fs::path& file)
      : guard(QvetKey(k)), header(buildHeader(salt, prefix)), noncePrefix(prefix), output(file), writer(out, output) {}

  ~State() {
    writer.abandon();
    out.reset();
    if (finished) return;
    // Only ever reached on the way out of a failure, which goes on as it is.
    try {
      removeFile(output);
    } catch (...) {
    }
  }

  void seal(bool last) {
    std::vector<std::uint8_t> sealed = writer.take();
    sealChunk(ctx.get(), current, chunkNonce(noncePrefix, index), chunkAad(header, index, last), sealed);
    writer.push(std::move(sealed));
    ++index;
    current.clear();
  }

  QvetKeyGuard guard;
  std::array<std::uint8_t, kQvetHeaderSize> header;
  QvetNoncePrefix noncePrefix;
  fs::path output;
  std::unique_ptr<platform::File> out;
  SealedWriter writer;
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx;
  std::vector<std::uint8_t> current;  // the plain chunk being filled
  std::uint32_t index = 0;
  bool finished = false;
};

QvetStreamWriter::QvetStreamWriter(const QvetKey& key, const QvetSalt& salt, const QvetNoncePrefix& noncePrefix,
                                   const fs::path& output)
    : state_(std::make_unique<State>(key, salt, noncePrefix, output)) {
  State& s = *state_;
  s.out = fileStep("could not create the container", output,
                   [&] { return platform::fileSystem().open(output, platform::OpenMode::replace, true); });
  s.ctx.reset(EVP_CIPHER_CTX_new());
  if (!s.ctx || EVP_EncryptInit_ex(s.ctx.get(), EVP_aes_256_gcm(), nullptr, s.guard.key.data(), nullptr) != 1) {
    throwCipher();
  }
  s.current.reserve(kQvetChunkSize);
  s.writer.start();
  s.writer.push(std::vector<std::uint8_t>(s.header.begin(), s.header.end()));
}

QvetStreamWriter::~QvetStreamWriter() = default;

void QvetStreamWriter::write(const void* data, std::size_t size) {
  State& s = *state_;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // A full chunk waits for the next byte: only that tells it is not the last.
    if (s.current.size() == kQvetChunkSize) s.seal(false);
    const std::size_t n = std::min(size, kQvetChunkSize - s.current.size());
    s.current.insert(s.current.end(), bytes, bytes + n);
    bytes += n;
    size -= n;
  }
}

QvetWritten QvetStreamWriter::finish() {
  State& s = *state_;
  if (s.index == 0 && s.current.empty()) throw PackageCipherException(CipherFailure::damaged, "nothing to encrypt");
  s.seal(true);
  QvetWritten written = s.writer.finish();
  fileStep("could not write the container", s.output, [&] {
    s.out->sync();
    s.out->close();
  });
  s.finished = true;
  return written;
}

QvetWritten encryptPackageFile(std::string_view accessCode, const fs::path& input, const fs::path& output) {
  QvetSalt salt{};
  QvetNoncePrefix prefix{};
  drawQvetSaltAndPrefix(salt, prefix);
  return encryptPackageFileWith(accessCode, input, output, salt, prefix);
}

QvetWritten encryptPackageFileWith(std::string_view accessCode, const fs::path& input, const fs::path& output,
                                   const QvetSalt& salt, const QvetNoncePrefix& noncePrefix) {
  const QvetKeyGuard guard(deriveQvetKey(accessCode, salt));
  std::unique_ptr<platform::File> in = fileStep(
      "could not open the package", input, [&] { return platform::fileSystem().open(input, platform::OpenMode::read, true); });
  QvetStreamWriter writer(guard.key, salt, noncePrefix, output);
  std::vector<std::uint8_t> chunk;
  do {
    readUpTo(*in, input, chunk);
    writer.write(chunk.data(), chunk.size());
  } while (chunk.size() == kQvetChunkSize);
  in.reset();
  return writer.finish();
}

}  // namespace sorvia
