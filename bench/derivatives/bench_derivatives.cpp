// Derivative bench: on the same photos, in one run, prints
//   - Sorvia's median time per photo for the preview and the thumbnail (one decode),
//   - vipsthumbnail making the same two sizes at quality 85,
//   - djpeg decoding the source only,
//   - the PSNR of Sorvia's fitted images against an exact box average of the full-size decode,
//   - the peak memory of one whole ProjectProcessor run with 4 workers (in a child process).
//
//   bench/prepare-corpus.sh
//   cmake --build <release build> --target bench_derivatives
//   <release build>/bench_derivatives bench/corpus/photos
//
// Needs vipsthumbnail (libvips-tools) and djpeg (libjpeg-turbo-progs) on the PATH.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/photos/derivatives.h"
#include "core/photos/image/image.h"
#include "core/photos/processor.h"
#include "core/photos/scanner.h"
#include "core/util/files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace sorvia;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double cpuMs(const rusage& u) {
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs a program without a shell and waits; returns its exit status and resource use.
int run(const std::vector<std::string>& args, rusage* usage = nullptr) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  rusage local{};
  wait4(pid, &status, 0, usage ? usage : &local);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double psnr(const image::Image& a, const image::Image& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const double d = static_cast<double>(a.pixels[i]) - b.pixels[i];
    sum += d * d;
  }
  if (sum == 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.pixels.size()) / sum);
}

// The child side of the memory measurement: one whole preview run, as the workspace starts it.
int processRun(const std::string& photos, const std::string& projectsRoot) {
  const auto scan = PhotoScanner().scan(photos);
  CancelToken token;
  const auto start = Clock::now();
  const auto result = ProjectProcessor(projectsRoot, {}, 4).process(
      token, {}, scan.photos, "prj_00000000000000000000000000000001", photos);
  std::printf("  process: %zu photos, %zu issues, %.0f ms wall\n", result.photos.size(), result.issues.size(),
              msSince(start));
  return result.issues.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--process-run") return processRun(argv[2], argv[3]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder of JPEG photos>\n", argv[0]);
    return 2;
  }
  const fs::path corpus = argv[1];
  std::vector<fs::path> photos;
  for (const auto& e : fs::directory_iterator(corpus)) {
    if (e.is_regular_file() && e.path().extension() == ".jpg") photos.push_back(e.path());
  }
  std::sort(photos.begin(), photos.end());
  if (photos.empty()) {
    std::fprintf(stderr, "no .jpg files in %s\n", corpus.c_str());
    return 2;
  }
  const fs::path scratch = fs::temp_directory_path() / ("sorvia-bench-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  std::printf("%zu photos from %s\n", photos.size(), corpus.c_str());

  // Peak memory first, in a fresh process, so nothing of this one counts.
  {
    rusage usage{};
    const auto self = fs::read_symlink("/proc/self/exe").string();
    const int rc = run({self, "--process-run", corpus.string(), (scratch / "projects").string()}, &usage);
    std::printf("peak RSS of a whole process run with 4 workers: %.1f MB (exit %d)\n", usage.ru_maxrss / 1024.0, rc);
  }

  // Warm the page cache so that every contender reads from memory.
  for (const auto& p : photos) readFileBytes(p);

  // Each contender goes through the whole corpus on its own, as a real run would, so that
  // none inherits another's heap and cache state. Wall time, and CPU time (all threads of a
  // child; the whole process for Sorvia, whose caller only waits), which the other work on a
  // shared machine disturbs less.
  std::vector<double> sorviaMs, vipsMs, djpegMs, sorviaCpu, vipsCpu, djpegCpu;
  for (const auto& p : photos) {
    const auto start = Clock::now();
    const double cpuStart = processCpuMs();
    generateDerivativesInIsolate(p.string(), (scratch / "p.jpg").string(), (scratch / "t.jpg").string());
    sorviaCpu.push_back(processCpuMs() - cpuStart);
    sorviaMs.push_back(msSince(start));
  }
  for (const auto& p : photos) {
    rusage preview{}, thumbnail{};
    const auto start = Clock::now();
    run({"vipsthumbnail", p.string(), "--size", "1600", "-o", (scratch / "vp.jpg").string() + "[Q=85,strip]"}, &preview);
    run({"vipsthumbnail", p.string(), "--size", "400", "-o", (scratch / "vt.jpg").string() + "[Q=85,strip]"}, &thumbnail);
    vipsMs.push_back(msSince(start));
    vipsCpu.push_back(cpuMs(preview) + cpuMs(thumbnail));
  }
  for (const auto& p : photos) {
    rusage decode{};
    const auto start = Clock::now();
    run({"djpeg", "-outfile", "/dev/null", p.string()}, &decode);
    djpegMs.push_back(msSince(start));
    djpegCpu.push_back(cpuMs(decode));
  }

  double minPreviewDb = 1e9, minThumbDb = 1e9, sumPreviewDb = 0, sumThumbDb = 0;
  double minEncodedDb = 1e9;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const auto& p = photos[i];
    const std::string src = p.string();
    // Quality: the reduced-scale pipeline against the exact box average of the full image.
    const std::string bytes = readFileBytes(p);
    const auto full = image::decodeImage(bytes, src, 0);
    const auto reduced = image::decodeImage(bytes, src, kDerivativeConfig.previewLongEdge);
    const auto previewRef = image::fitUpright(full, kDerivativeConfig.previewLongEdge);
    const auto thumbRef = image::fitUpright(full, kDerivativeConfig.thumbnailLongEdge);
    const double dbPreview = psnr(image::fitUpright(reduced, kDerivativeConfig.previewLongEdge), previewRef);
    const double dbThumb = psnr(image::fitUpright(reduced, kDerivativeConfig.thumbnailLongEdge), thumbRef);
    minPreviewDb = std::min(minPreviewDb, dbPreview);
    minThumbDb = std::min(minThumbDb, dbThumb);
    sumPreviewDb += dbPreview;
    sumThumbDb += dbThumb;

    // For information: the written preview (after JPEG q85) against the same reference.
    generateDerivatives(kDerivativeConfig, (scratch / "p.jpg").string(), src, (scratch / "t.jpg").string());
    const auto written = image::decodeImage(readFileBytes(scratch / "p.jpg"), "p.jpg", 0);
    minEncodedDb = std::min(minEncodedDb, psnr(written.image, previewRef));
    std::printf("  %s: sorvia %.0f ms (cpu %.0f), vips %.0f ms (cpu %.0f), djpeg %.0f ms (cpu %.0f), PSNR %.1f / %.1f dB\n",
                p.filename().c_str(), sorviaMs[i], sorviaCpu[i], vipsMs[i], vipsCpu[i], djpegMs[i], djpegCpu[i],
                dbPreview, dbThumb);
  }

  const double n = static_cast<double>(photos.size());
  const double s = median(sorviaMs), v = median(vipsMs), d = median(djpegMs);
  const double sc = median(sorviaCpu), vc = median(vipsCpu), dc = median(djpegCpu);
  std::printf("\nmedian per photo (preview 1600 + thumbnail 400)      wall          cpu\n");
  std::printf("  sorvia                                        %7.1f ms   %7.1f ms\n", s, sc);
  std::printf("  vipsthumbnail, both sizes                     %7.1f ms   %7.1f ms\n", v, vc);
  std::printf("  djpeg, decode only                            %7.1f ms   %7.1f ms\n", d, dc);
  std::printf("  sorvia / vips  (target <= 0.5)                %7.2f      %7.2f\n", s / v, sc / vc);
  std::printf("  sorvia / djpeg (target <= 1.5)                %7.2f      %7.2f\n", s / d, sc / dc);
  std::printf("PSNR of the fitted images against an exact box average of the full upright image:\n");
  std::printf("  preview   min %.1f dB, mean %.1f dB (target >= 40)\n", minPreviewDb, sumPreviewDb / n);
  std::printf("  thumbnail min %.1f dB, mean %.1f dB (target >= 40)\n", minThumbDb, sumThumbDb / n);
  std::printf("  written preview after JPEG q85: min %.1f dB (information only)\n", minEncodedDb);
  removeTree(scratch);
  return 0;
}
