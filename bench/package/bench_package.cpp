// Package build against the floor it is measured by: reading and SHA-256 hashing the same
// derivative files, in the same run, on a warm page cache.
//
//   bench_package [photos] [preview KiB] [thumbnail KiB]      (default 2000 250 25)
//
// Derivatives are random bytes: JPEG data is as incompressible, so Deflate sees the same work.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/photos/manifest.h"
#include "core/package/package.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/ids.h"
#include "tools/devserver/dev_signing_key.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class DevKeySigner : public sorvia::ManifestSigner {
 public:
  sorvia::ManifestSignature sign(std::string_view manifest, const std::string&, const std::string&) override {
    return {devserver::devKeyId(), devserver::ed25519Sign(devserver::devSeed(), manifest)};
  }
};

std::string randomBytes(std::mt19937_64& rng, std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const auto v = rng();
    std::memcpy(&s[i], &v, 8);
  }
  return s;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int photos = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::size_t previewBytes = (argc > 2 ? std::atoi(argv[2]) : 250) * 1024u;
  const std::size_t thumbBytes = (argc > 3 ? std::atoi(argv[3]) : 25) * 1024u;

  const fs::path root = fs::temp_directory_path() / ("sorvia-bench-" + sorvia::generatePrefixedId("b_"));
  const std::string projectId = sorvia::generatePrefixedId("prj_");
  const fs::path dir = root / projectId;
  std::mt19937_64 rng(42);
  std::vector<sorvia::ProcessedPhoto> entries;
  std::vector<fs::path> files;
  for (int i = 0; i < photos; ++i) {
    sorvia::ProcessedPhoto p;
    const std::string rel = "day" + std::to_string(i % 3) + "/IMG_" + std::to_string(10000 + i) + ".jpg";
    p.photo = {sorvia::photoIdForRelativePath(rel), "IMG_" + std::to_string(10000 + i) + ".jpg", rel, 8000000};
    p.previewPath = "previews/" + p.photo.photoId + ".jpg";
    p.thumbnailPath = "thumbnails/" + p.photo.photoId + ".jpg";
    const std::string preview = randomBytes(rng, previewBytes);
    const std::string thumb = randomBytes(rng, thumbBytes);
    fs::create_directories((dir / p.previewPath).parent_path());
    fs::create_directories((dir / p.thumbnailPath).parent_path());
    sorvia::writeFileDirect(dir / p.previewPath, preview);
    sorvia::writeFileDirect(dir / p.thumbnailPath, thumb);
    p.previewSha256 = sorvia::sha256Hex(preview);
    p.thumbnailSha256 = sorvia::sha256Hex(thumb);
    files.push_back(dir / p.previewPath);
    files.push_back(dir / p.thumbnailPath);
    entries.push_back(std::move(p));
  }
  sorvia::writeManifest(entries, dir);
  const double mib = static_cast<double>(photos) * static_cast<double>(previewBytes + thumbBytes) / (1024.0 * 1024.0);

  DevKeySigner signer;
  std::vector<double> floorTimes, buildTimes, writeTimes;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    std::size_t check = 0;
    for (const auto& f : files) check += sorvia::sha256OfFile(f).size();
    floorTimes.push_back(seconds(Clock::now() - t0));
    if (check == 0) return 1;

    // Context, not target: the build writes the ZIP and the container, twice these bytes, and
    // on some machines (virtual ones especially) new page-cache pages cost more than hashing.
    t0 = Clock::now();
    fs::create_directories(root / "copies");
    for (std::size_t k = 0; k < files.size(); ++k) {
      sorvia::writeFileDirect(root / "copies" / std::to_string(k), sorvia::readFileBytes(files[k]));
    }
    writeTimes.push_back(seconds(Clock::now() - t0));
    fs::remove_all(root / "copies");

    t0 = Clock::now();
    auto last = t0;
    const bool verbose = std::getenv("BENCH_STEPS") != nullptr;
    const auto result = sorvia::createPackage("ABCDEFGHJKLM", {1, 20, 2, 3}, projectId, root, signer,
                                              [&](const sorvia::PackageStep& s) {
                                                const auto now = Clock::now();
                                                if (verbose) std::printf("  before %-8s %.3f s\n", std::string(s.name).c_str(), seconds(now - last));
                                                last = now;
                                              });
    buildTimes.push_back(seconds(Clock::now() - t0));
    fs::remove(result.path);
    fs::remove_all(dir / "issued_packages");
  }
  std::sort(floorTimes.begin(), floorTimes.end());
  std::sort(buildTimes.begin(), buildTimes.end());
  std::sort(writeTimes.begin(), writeTimes.end());
  const double floorS = floorTimes[1], buildS = buildTimes[1];
  std::printf("photos %d, derivatives %.0f MiB\n", photos, mib);
  std::printf("read + SHA-256 of the derivatives: %.3f s (median of 3)\n", floorS);
  std::printf("package build (check, sign, ZIP, verify, encrypt, record): %.3f s (median of 3)\n", buildS);
  std::printf("ratio %.2f (target <= 2.00)\n", buildS / floorS);
  std::printf("for context: copying the derivatives once (read, write new files): %.3f s\n", writeTimes[1]);
  fs::remove_all(root);
  return 0;
}
