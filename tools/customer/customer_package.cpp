/*
 * Turns an encrypted package and a typed access code into a checked list of photos whose entries
 * can be read. Control runs from decryption into the work folder, through opening the ZIP, to
 * verifying the signature over the raw manifest bytes; only then is the manifest parsed. The
 * resulting package shares one open archive among its copies, and each entry read passes the same
 * name and size checks. Preview digests are compared when previews are extracted, not when the
 * package is opened.
 */
#include "tools/customer/customer_package.h"

#include <array>
#include <fstream>
#include <memory>
#include <random>
#include <set>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sodium.h>
#include <zip.h>

#include "config/trusted_keys.h"
#include "core/util/zip_archive_file.h"
#include "tools/customer/qvet_reader.h"
#include "tools/customer/received_json.h"

namespace customer {

namespace fs = std::filesystem;

namespace {

constexpr zip_int64_t kMaxEntries = 200000;
constexpr std::uint64_t kMaxSignatureBytes = 4096;        // the builder writes about 150
constexpr std::uint64_t kMaxManifestBytes = 64u << 20;    // 100,000 photos fit
constexpr std::uint64_t kMaxEntryBytes = 256u << 20;      // previews are small; this is no package of ours

// Keeps the customer's reader from writing or reading outside the package.
bool safeName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find_first_of("\\:") != std::string::npos) return false;
  // Each part between slashes is checked by itself, so "a/../b" is refused for its dots, and
  // "a//b" and "a/" for an empty part, while "a/b.jpg" passes.
  std::size_t start = 0;
  for (;;) {
    const auto slash = name.find('/', start);
    const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// Decoded bytes never outnumber the base64 characters, so a buffer of the text's size is enough
// and is cut to the real length afterwards. sodium_init returns 1 when the library is already set
// up, so only a negative result is a failure. With no end pointer given, libsodium also rejects
// text left over after the base64.
std::string base64Decode(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t len = 0;
  if (sodium_init() < 0 ||
      sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw PackageOpenError("manifest.sig is not valid base64");
  }
  out.resize(len);
  return out;
}

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static const char* hex = "0123456789abcdef";
  std::string out;
  // The high four bits come first, so the byte 0xA7 becomes "a7". The digits are lowercase, and
  // the digest in the manifest must be too, since the two are compared as plain text.
  for (unsigned char b : digest) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

std::string requiredText(const Json& object, std::string_view key, const std::string& refusal) {
  const std::string* text = textMember(object, key);
  if (text == nullptr) throw PackageOpenError(refusal);
  return *text;
}

void checkSignature(const std::string& manifest, const std::string& sigFile, std::string& keyId) {
  const Json sig = parseReceived(sigFile);
  const std::string* alg = textMember(sig, "alg");
  const std::string* id = textMember(sig, "key_id");
  const std::string* encoded = textMember(sig, "signature");
  if (alg == nullptr || *alg != "ed25519" || id == nullptr || encoded == nullptr) {
    throw PackageOpenError("manifest.sig is malformed");
  }
  keyId = *id;
  // The key id in manifest.sig only has to match the built-in one; the key bytes come from the
  // build's configuration, never from the package.
  if (keyId != SORVIA_TRUSTED_KEY_ID) throw PackageOpenError("the package is signed by an unknown key: " + keyId);
  const std::string key = base64Decode(SORVIA_TRUSTED_KEY_BASE64);
  const std::string signature = base64Decode(*encoded);
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(key.data()), key.size());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // The checks stop at the first failure, so OpenSSL is not called with a null key or context, nor
  // with a signature that is not the 64 bytes Ed25519 uses. No digest is named because Ed25519
  // does its own hashing. The result is kept in a variable so that both objects are freed before a
  // refusal is thrown.
  const bool ok = pkey != nullptr && ctx != nullptr && signature.size() == 64 &&
                  EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
                  EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                   reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  if (!ok) throw PackageOpenError("the manifest signature does not verify");
}

}  // namespace

// "abcd-efgh-jklm" becomes "ABCDEFGHJKLM". Only ASCII letters are raised, whatever the locale, and
// characters other than the listed separators are kept, so a wrong character still makes a
// different code.
std::string normalizeTypedCode(std::string_view typed) {
  std::string out;
  for (char c : typed) {
    if (c == '-' || c == '_' || c == '.' || c == ' ' || c == '\t') continue;
    out.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

PackageArchive::PackageArchive(const fs::path& plainZip) {
  // Through the file seam rather than libzip's own file layer: the file is opened once and may
  // be renamed or removed while it is open, on Windows too.
  zip_error_t error;
  zip_error_init(&error);
  try {
    // The ZipArchiveFile is a temporary that ends with this statement; the handle keeps the file
    // open on its own.
    zip_ = sorvia::ZipArchiveFile(plainZip).open(ZIP_RDONLY, &error);
  } catch (const fs::filesystem_error&) {
    // A file that cannot be opened is refused as one that is no archive.
  }
  zip_error_fini(&error);
  if (zip_ == nullptr) throw PackageOpenError("the package is not a ZIP archive");
  if (zip_get_num_entries(zip_, 0) > kMaxEntries) {
    // The destructor does not run for an object whose constructor throws, so the handle has to be
    // released here.
    zip_discard(zip_);
    throw PackageOpenError("the package has too many entries");
  }
}

PackageArchive::~PackageArchive() { zip_discard(zip_); }

std::string PackageArchive::read(const std::string& name, std::uint64_t limit) const {
  if (!safeName(name)) throw PackageOpenError("unsafe entry name: " + name);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(zip_, name.c_str(), 0, &st) != 0) throw PackageOpenError("missing entry: " + name);
  // The declared size is checked before anything is unpacked. As the loop below never goes past
  // that size, the result stays within limit too.
  if (!(st.valid & ZIP_STAT_SIZE) || st.size > limit) throw PackageOpenError("entry too large: " + name);
  zip_file_t* f = zip_fopen_index(zip_, st.index, 0);
  if (f == nullptr) throw PackageOpenError("cannot read entry: " + name);
  // Closes the entry on each way out, including the throws in the loop.
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(f, &zip_fclose);
  // In pieces, so that memory follows the content rather than the size declared for it, and
  // until the end, so that content beyond that size shows.
  std::string out;
  char piece[64 * 1024];
  // An entry declared as 100,000 bytes can arrive as 65,536 and 34,464, followed by the 0 that
  // ends the loop. A negative count is a read error.
  for (zip_int64_t n; (n = zip_fread(f, piece, sizeof piece)) != 0;) {
    if (n < 0 || out.size() + static_cast<std::size_t>(n) > st.size) throw PackageOpenError("damaged entry: " + name);
    out.append(piece, static_cast<std::size_t>(n));
  }
  // Content that ends before the declared size gets past the loop and is caught here.
  if (out.size() != st.size) throw PackageOpenError("damaged entry: " + name);
  return out;
}

std::string CustomerPackage::readEntry(const std::string& name) const { return archive->read(name, kMaxEntryBytes); }

CustomerPackage openCustomerPackage(const fs::path& qvet, std::string_view accessCode, const fs::path& workFolder) {
  // The decrypted ZIP stays in the caller's folder, so removing it is the caller's task.
  const fs::path plainZip = workFolder / "package.zip";
  decryptQvetFile(normalizeTypedCode(accessCode), qvet, plainZip);
  return openPlainPackage(plainZip);
}

CustomerPackage openPlainPackage(const fs::path& plainZip) {
  CustomerPackage p;
  p.plainZip = plainZip;
  p.archive = std::make_shared<const PackageArchive>(plainZip);

  const std::string manifestBytes = p.archive->read("manifest.json", kMaxManifestBytes);
  // The signature covers the exact bytes of manifest.json, so it is checked on the text as read,
  // before parsing, and the same bytes are parsed afterwards.
  checkSignature(manifestBytes, p.archive->read("manifest.sig", kMaxSignatureBytes), p.keyId);
  const Json m = parseReceived(manifestBytes);
  const Json* photos = sorvia::findMember(m, "photos");
  // A missing version is an empty optional, which differs from 2 and is therefore refused as well.
  if (integerMember(m, "schema_version") != 2 || photos == nullptr || !photos->is_array()) {
    throw PackageOpenError("unsupported manifest");
  }
  p.projectId = requiredText(m, "project_id", "unsupported manifest");
  p.packageId = requiredText(m, "package_id", "unsupported manifest");
  // A missing revision counts as 0, while the four limits below stay empty, so callers can tell an
  // absent limit from a limit of zero.
  p.revision = integerMember(m, "revision").value_or(0);
  p.sheetMin = integerMember(m, "sheet_min");
  p.sheetMax = integerMember(m, "sheet_max");
  p.highlightMax = integerMember(m, "highlight_max");
  p.creationMax = integerMember(m, "creation_max");
  std::set<std::string> ids;
  for (const Json& e : *photos) {
    const std::string malformed = "malformed photo entry";
    CustomerPhoto photo{requiredText(e, "photo_id", malformed),       requiredText(e, "original_filename", malformed),
                        requiredText(e, "preview_path", malformed),   requiredText(e, "thumbnail_path", malformed),
                        requiredText(e, "preview_sha256", malformed), requiredText(e, "thumbnail_sha256", malformed)};
    // Each photo's files are named by its id on the customer's side.
    if (!ids.insert(photo.photoId).second) throw PackageOpenError("the manifest lists a photo twice: " + photo.photoId);
    // Photos keep the manifest's order; the set of ids serves only to find repeats.
    p.photos.push_back(std::move(photo));
  }
  return p;
}

std::vector<fs::path> extractPreviews(const CustomerPackage& package, const fs::path& folder) {
  fs::create_directories(folder);
  std::vector<fs::path> written;
  for (const CustomerPhoto& photo : package.photos) {
    const std::string bytes = package.readEntry(photo.previewPath);
    // The digest is compared before the output file is opened, so a mismatch writes nothing for
    // that photo. Previews written earlier in the loop remain in the folder.
    if (sha256Hex(bytes) != photo.previewSha256) throw PackageOpenError("preview does not match the manifest: " + photo.photoId);
    // Named by photo id, never by a name taken from the archive.
    if (photo.photoId.find_first_of("/\\:.") != std::string::npos || photo.photoId.empty()) {
      throw PackageOpenError("unusable photo id: " + photo.photoId);
    }
    const fs::path out = folder / (photo.photoId + ".jpg");
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first brings out errors from the final flush, so the check covers the whole write.
    file.close();
    if (!file) throw PackageOpenError("cannot write " + out.string());
    written.push_back(out);
  }
  return written;
}

WorkFolder::WorkFolder() {
  // Eight random bytes give sixteen hex digits, which keeps the folders of separate runs apart.
  std::array<unsigned char, 8> random{};
  RAND_bytes(random.data(), static_cast<int>(random.size()));
  std::string name = "sorvia-customer-";
  static const char* hex = "0123456789abcdef";
  for (unsigned char b : random) {
    name.push_back(hex[b >> 4]);
    name.push_back(hex[b & 15]);
  }
  path_ = fs::temp_directory_path() / name;
  fs::create_directory(path_);
}

WorkFolder::~WorkFolder() {
  // Taking an error code keeps a failed removal from throwing out of the destructor, which would
  // end the program. A folder that cannot be removed is left behind silently.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace customer
