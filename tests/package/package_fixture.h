#pragma once
// Small projects and package ZIPs for the package tests.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/package/package_zip.h"
#include "core/photos/photo_record.h"
#include "core/package/signing.h"
#include "core/util/json.h"
#include "tests/package/zip_forge.h"
#include "tests/support/temp_dir.h"
#include "tools/devserver/dev_signing_key.h"

namespace sorvia::test {

// A project folder under a projects root, with derivative files and a local manifest.
class ProjectFixture {
 public:
  ProjectFixture();

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path dir() const { return root_.path() / projectId; }

  // Adds a photo with small made-up derivatives; returns its entry.
  const ProcessedPhoto& addPhoto(const std::string& relativePath, std::int64_t size = 1000);
  // Writes manifest.json from the photos, in the order they were added.
  void writeInventory() const;

  std::string projectId;
  std::vector<ProcessedPhoto> photos;

 private:
  TempDir root_;
};

// Signs locally with a given Ed25519 seed (the development key by default), as the signing
// service would.
class LocalSigner : public ManifestSigner {
 public:
  explicit LocalSigner(devserver::Ed25519Seed seed = devserver::devSeed(), std::string keyId = devserver::devKeyId())
      : seed_(seed), keyId_(std::move(keyId)) {}
  ManifestSignature sign(std::string_view manifest, const std::string&, const std::string&) override {
    ++calls;
    return {keyId_, devserver::ed25519Sign(seed_, manifest)};
  }
  int calls = 0;

 private:
  devserver::Ed25519Seed seed_;
  std::string keyId_;
};

// The parts of a package ZIP, editable before they are written.
struct PackageParts {
  Json project;
  Json manifest;
  std::vector<std::pair<std::string, std::string>> media;  // name, bytes, in entry order
  std::vector<std::pair<std::string, std::string>> extra;  // written after the media
  bool withProjectJson = true;
  bool withSignature = true;
  std::optional<std::string> signatureOverride;  // manifest.sig bytes
  std::optional<std::string> manifestOverride;   // manifest.json bytes (signed as they are)
};

// A correct package of `photos` photos for the project id.
PackageParts samplePackage(const std::string& projectId, int photos);
// Writes the ZIP; manifest.json is signed by the development key unless overridden.
void writePackage(const std::filesystem::path& file, const PackageParts& parts);

// manifest.sig for the bytes, signed by the development key.
std::string devSignatureFile(std::string_view manifest);

// The entries of the package (project.json, manifest.json signed by the development key,
// manifest.sig, the media), for forgeZip to write with whatever each entry should declare.
std::vector<ForgedEntry> forgedEntries(const PackageParts& parts);
// The entry of that name.
ForgedEntry& entryNamed(std::vector<ForgedEntry>& entries, std::string_view name);

}  // namespace sorvia::test
