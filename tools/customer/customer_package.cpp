#include "tools/customer/customer_package.h"

#include <array>
#include <fstream>
#include <memory>
#include <random>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sodium.h>
#include <zip.h>

#include "config/trusted_keys.h"
#include "tools/customer/qvet_reader.h"

namespace customer {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Keeps the customer's reader from writing or reading outside the package.
bool safeName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find_first_of("\\:") != std::string::npos) return false;
  std::size_t start = 0;
  for (;;) {
    const auto slash = name.find('/', start);
    const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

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
  for (unsigned char b : digest) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

void checkSignature(const std::string& manifest, const std::string& sigFile, std::string& keyId) {
  const json sig = json::parse(sigFile, nullptr, false);
  if (!sig.is_object() || sig.value("alg", "") != "ed25519" || !sig.contains("key_id") || !sig["key_id"].is_string() ||
      !sig.contains("signature") || !sig["signature"].is_string()) {
    throw PackageOpenError("manifest.sig is malformed");
  }
  keyId = sig["key_id"].get<std::string>();
  if (keyId != SORVIA_TRUSTED_KEY_ID) throw PackageOpenError("the package is signed by an unknown key: " + keyId);
  const std::string key = base64Decode(SORVIA_TRUSTED_KEY_BASE64);
  const std::string signature = base64Decode(sig["signature"].get<std::string>());
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(key.data()), key.size());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = pkey != nullptr && ctx != nullptr && signature.size() == 64 &&
                  EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
                  EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                   reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  if (!ok) throw PackageOpenError("the manifest signature does not verify");
}

std::optional<std::int64_t> limit(const json& m, const char* key) {
  if (m.contains(key) && m[key].is_number_integer()) return m[key].get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

std::string normalizeTypedCode(std::string_view typed) {
  std::string out;
  for (char c : typed) {
    if (c == '-' || c == '_' || c == '.' || c == ' ' || c == '\t') continue;
    out.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

std::string CustomerPackage::readEntry(const std::string& name) const {
  if (!safeName(name)) throw PackageOpenError("unsafe entry name: " + name);
  int err = 0;
  zip_t* z = zip_open(plainZip.string().c_str(), ZIP_RDONLY, &err);
  if (z == nullptr) throw PackageOpenError("the package is not a ZIP archive");
  std::unique_ptr<zip_t, void (*)(zip_t*)> guard(z, &zip_discard);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(z, name.c_str(), 0, &st) != 0) throw PackageOpenError("missing entry: " + name);
  // Previews are small; anything near this is not a package of ours.
  constexpr zip_uint64_t kMaxEntry = 256u << 20;
  if (!(st.valid & ZIP_STAT_SIZE) || st.size > kMaxEntry) throw PackageOpenError("entry too large: " + name);
  zip_file_t* f = zip_fopen_index(z, st.index, 0);
  if (f == nullptr) throw PackageOpenError("cannot read entry: " + name);
  std::string out(static_cast<std::size_t>(st.size), '\0');
  const zip_int64_t n = zip_fread(f, out.data(), out.size());
  zip_fclose(f);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) throw PackageOpenError("damaged entry: " + name);
  return out;
}

CustomerPackage openCustomerPackage(const fs::path& qvet, std::string_view accessCode, const fs::path& workFolder) {
  CustomerPackage p;
  p.plainZip = workFolder / "package.zip";
  decryptQvetFile(normalizeTypedCode(accessCode), qvet, p.plainZip);

  const std::string manifestBytes = p.readEntry("manifest.json");
  checkSignature(manifestBytes, p.readEntry("manifest.sig"), p.keyId);
  const json m = json::parse(manifestBytes, nullptr, false);
  if (!m.is_object() || m.value("schema_version", 0) != 2 || !m.contains("photos") || !m["photos"].is_array()) {
    throw PackageOpenError("unsupported manifest");
  }
  p.projectId = m.value("project_id", "");
  p.packageId = m.value("package_id", "");
  p.revision = m.value("revision", 0);
  p.sheetMin = limit(m, "sheet_min");
  p.sheetMax = limit(m, "sheet_max");
  p.highlightMax = limit(m, "highlight_max");
  p.creationMax = limit(m, "creation_max");
  for (const json& e : m["photos"]) {
    if (!e.is_object()) throw PackageOpenError("malformed photo entry");
    CustomerPhoto photo{e.value("photo_id", ""),       e.value("original_filename", ""), e.value("preview_path", ""),
                        e.value("thumbnail_path", ""), e.value("preview_sha256", ""),    e.value("thumbnail_sha256", "")};
    p.photos.push_back(std::move(photo));
  }
  return p;
}

std::vector<fs::path> extractPreviews(const CustomerPackage& package, const fs::path& folder) {
  fs::create_directories(folder);
  std::vector<fs::path> written;
  for (const CustomerPhoto& photo : package.photos) {
    const std::string bytes = package.readEntry(photo.previewPath);
    if (sha256Hex(bytes) != photo.previewSha256) throw PackageOpenError("preview does not match the manifest: " + photo.photoId);
    // Named by photo id, never by a name taken from the archive.
    if (photo.photoId.find_first_of("/\\:.") != std::string::npos || photo.photoId.empty()) {
      throw PackageOpenError("unusable photo id: " + photo.photoId);
    }
    const fs::path out = folder / (photo.photoId + ".jpg");
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) throw PackageOpenError("cannot write " + out.string());
    written.push_back(out);
  }
  return written;
}

WorkFolder::WorkFolder() {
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
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace customer
