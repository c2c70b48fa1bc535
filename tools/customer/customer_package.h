#pragma once
// A package as the customer's application sees it: decrypted with the access code, its
// manifest signature checked against the trusted key, its photos listed.
//
// Bounds of the plain package, whatever it declares: at most 200,000 entries; manifest.sig
// (4 KiB) and manifest.json (64 MiB) are all that is read before the signature check; any
// other entry is read up to 256 MiB; JSON through the strict reader (no NUL, nesting within
// its limit, no repeated key).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;  // libzip's archive

namespace customer {

class PackageOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The decrypted package ZIP, opened once for every entry that is read.
class PackageArchive {
 public:
  // Throws PackageOpenError for a file that is no ZIP or has too many entries.
  explicit PackageArchive(const std::filesystem::path& plainZip);
  ~PackageArchive();
  PackageArchive(const PackageArchive&) = delete;
  PackageArchive& operator=(const PackageArchive&) = delete;

  // An entry's bytes, refused when its name could point outside the package, when it is
  // missing, larger than `limit` or not what the archive declares.
  std::string read(const std::string& name, std::uint64_t limit) const;

 private:
  zip* zip_ = nullptr;
};

struct CustomerPhoto {
  std::string photoId;
  std::string originalFilename;
  std::string previewPath;
  std::string thumbnailPath;
  std::string previewSha256;
  std::string thumbnailSha256;
};

struct CustomerPackage {
  std::string projectId;
  std::string packageId;
  std::int64_t revision = 0;
  std::optional<std::int64_t> sheetMin, sheetMax, highlightMax, creationMax;
  std::string keyId;
  std::vector<CustomerPhoto> photos;
  std::filesystem::path plainZip;  // the decrypted ZIP, inside the work folder
  std::shared_ptr<const PackageArchive> archive;

  // An entry's bytes; refuses names that could point outside the package.
  std::string readEntry(const std::string& name) const;
};

// Decrypts into workFolder/package.zip and checks it. Throws QvetError (wrong code, damaged
// container) or PackageOpenError.
CustomerPackage openCustomerPackage(const std::filesystem::path& qvet, std::string_view accessCode,
                                    const std::filesystem::path& workFolder);

// The checks after decryption: the signature of the manifest and its form, one entry per
// photo id. Throws PackageOpenError.
CustomerPackage openPlainPackage(const std::filesystem::path& plainZip);

// Writes each preview to folder/<photo id>.jpg after checking its digest; returns the files.
std::vector<std::filesystem::path> extractPreviews(const CustomerPackage& package, const std::filesystem::path& folder);

// The code as typed ("abcd-efgh-jklm") in the form the key is derived from.
std::string normalizeTypedCode(std::string_view typed);

// A fresh folder under the system's temporary folder, removed with its content on exit.
class WorkFolder {
 public:
  WorkFolder();
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace customer
