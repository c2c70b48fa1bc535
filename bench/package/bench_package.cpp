// Package build against the floor it is measured by: reading and SHA-256 hashing the same
// derivative files, on a warm page cache, compared two ways in each run:
//   - whole process against whole process: this program building one package in a child
//     process, against one `openssl dgst -sha256` process over the same files;
//   - in process: the build called here, against the best of the openssl runs and against a
//     loop here that reads and hashes the files with one reused buffer.
// The four runs take turns, round after round, so the machine's load falls on all of them
// alike; medians are printed, with the load before and after.
//
//   bench_package [photos] [preview KiB] [thumbnail KiB] [rounds]      (default 2000 250 25 7)
//
// BENCH_KEEP=1 keeps the derivatives and prints the command that builds one package from them,
// for profiling a single build (perf record, perf stat). BENCH_STEPS=1 prints, for every
// build, how long it spent before each of its steps. Run under eatmydata, the figures leave out
// what waiting for the disk's flushes costs, which the floor never pays.
//
// Derivatives are random bytes: JPEG data is as incompressible, so Deflate sees the same work.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/package/bench_figures.h"
#include "core/photos/manifest.h"
#include "core/package/package.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/ids.h"
#include "platform/file_system.h"
#include "tools/devserver/dev_signing_key.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kAccessCode = "ABCDEFGHJKLM";
const sorvia::PackageLimits kLimits{1, 20, 2, 3};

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

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Wall time; the process's CPU time (all its threads) goes to *cpu when asked for.
template <typename Fn>
double timed(Fn&& fn, double* cpu = nullptr) {
  const auto t0 = Clock::now();
  const std::clock_t c0 = std::clock();
  fn();
  if (cpu != nullptr) *cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
  return seconds(Clock::now() - t0);
}

void runOrDie(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// What `openssl dgst` does over the files, in this process: one thread, one buffer.
std::size_t readAndHash(const std::vector<fs::path>& files) {
  std::vector<char> buffer(1 << 20);
  std::size_t check = 0;
  for (const auto& f : files) {
    const auto in = sorvia::platform::fileSystem().open(f, sorvia::platform::OpenMode::read, true);
    sorvia::Sha256 hash;
    for (;;) {
      const std::size_t n = in->read(buffer.data(), buffer.size());
      if (n == 0) break;
      hash.update(buffer.data(), n);
    }
    check += hash.finishHex().size();
  }
  return check;
}

// The hook that BENCH_STEPS=1 asks for, in this process and in the child.
sorvia::PackageStepHook stepPrinter() {
  if (std::getenv("BENCH_STEPS") == nullptr) return {};
  return [last = Clock::now()](const sorvia::PackageStep& s) mutable {
    const auto now = Clock::now();
    std::printf("  before %-8s %.3f s\n", std::string(s.name).c_str(), seconds(now - last));
    last = now;
  };
}

// Leaves the project as it was before a build: no package, no record.
void removeBuilt(const fs::path& dir) {
  fs::remove_all(dir / "packages");
  fs::remove_all(dir / "issued_packages");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--build") == 0) {
    DevKeySigner signer;
    sorvia::createPackage(kAccessCode, kLimits, argv[3], argv[2], signer, stepPrinter());
    return 0;
  }
  const int photos = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::size_t previewBytes = (argc > 2 ? std::atoi(argv[2]) : 250) * 1024u;
  const std::size_t thumbBytes = (argc > 3 ? std::atoi(argv[3]) : 25) * 1024u;
  const int rounds = std::max(5, argc > 4 ? std::atoi(argv[4]) : 7);

  const fs::path root = fs::temp_directory_path() / ("sorvia-bench-" + sorvia::generatePrefixedId("b_"));
  const std::string projectId = sorvia::generatePrefixedId("prj_");
  const fs::path dir = root / projectId;
  std::mt19937_64 rng(42);
  std::vector<sorvia::ProcessedPhoto> entries;
  std::vector<fs::path> files;
  std::string list;  // the files' paths inside the project folder, one a line, for xargs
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
    list += p.previewPath + "\n" + p.thumbnailPath + "\n";
    entries.push_back(std::move(p));
  }
  sorvia::writeManifest(entries, dir);
  sorvia::writeFileDirect(root / "files.txt", list);
  const double mib = static_cast<double>(photos) * static_cast<double>(previewBytes + thumbBytes) / (1024.0 * 1024.0);

  // One openssl process over every file (xargs is told to fit them all on one command line).
  const std::string peer = "cd " + quoted(dir) + " && xargs -s 1000000 -a " + quoted(root / "files.txt") +
                           " openssl dgst -sha256 > /dev/null";
  const std::string ours = quoted(fs::read_symlink("/proc/self/exe")) + " --build " + quoted(root) + " " + projectId;

  DevKeySigner signer;
  std::vector<double> peerTimes, oursTimes, floorTimes, buildTimes, floorCpu, buildCpu;
  const std::string loadBefore = bench::loadAverage();
  readAndHash(files);  // warms the cache for the first round
  for (int round = 0; round < rounds; ++round) {
    peerTimes.push_back(timed([&] { runOrDie(peer); }));
    oursTimes.push_back(timed([&] { runOrDie(ours); }));
    removeBuilt(dir);
    double cpu = 0;
    floorTimes.push_back(timed([&] {
      if (readAndHash(files) == 0) std::exit(1);
    }, &cpu));
    floorCpu.push_back(cpu);
    buildTimes.push_back(
        timed([&] { sorvia::createPackage(kAccessCode, kLimits, projectId, root, signer, stepPrinter()); }, &cpu));
    buildCpu.push_back(cpu);
    removeBuilt(dir);
  }
  const std::string loadAfter = bench::loadAverage();

  const double peerS = bench::median(peerTimes), oursS = bench::median(oursTimes), floorS = bench::median(floorTimes),
               buildS = bench::median(buildTimes), peerBest = *std::min_element(peerTimes.begin(), peerTimes.end());
  std::printf("photos %d, derivatives %.0f MiB, %d rounds interleaved, warm page cache\n", photos, mib, rounds);
  std::printf("load before: %s, after: %s\n", loadBefore.c_str(), loadAfter.c_str());
  std::printf("whole process: openssl dgst -sha256 over the files %.3f s, package build %.3f s: ratio %.2f\n", peerS,
              oursS, oursS / peerS);
  std::printf("in process: package build %.3f s; against openssl's best %.3f s: ratio %.2f\n", buildS, peerBest,
              buildS / peerBest);
  std::printf("            against reading and hashing here, one thread (%.3f s): ratio %.2f\n", floorS,
              buildS / floorS);
  // On a machine whose cores are all taken, the build's threads share one process's part of
  // them, and its time follows the CPU time it needs more than its longest path.
  std::printf("CPU time (all threads): package build %.3f s, reading and hashing here %.3f s: ratio %.2f\n",
              bench::median(buildCpu), bench::median(floorCpu), bench::median(buildCpu) / bench::median(floorCpu));
  if (std::getenv("BENCH_KEEP") != nullptr) {
    std::printf("kept: %s\n", ours.c_str());
  } else {
    fs::remove_all(root);
  }
  return 0;
}
