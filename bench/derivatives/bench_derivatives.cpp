// Derivative bench: Sorvia's previews and thumbnails against vipsthumbnail and djpeg on the same
// photos, in one run. Run by hand, never by CI:
//
//   bench/prepare-corpus.sh
//   cmake --preset release && cmake --build --preset release --target bench_derivatives
//   build/release/bench_derivatives bench/corpus/photos [--photos N] [--rounds R] [--workers W]
//
// Needs vipsthumbnail (libvips-tools) and djpeg (libjpeg-turbo-progs) on the PATH;
// scripts/install-deps.sh installs both. Defaults: every photo of the folder, 5 rounds, the
// processor's default worker count.
//
// Prints, each figure the median of the rounds, the contenders taking turns within a round so
// that the machine's other load falls on all of them alike (the load is printed before and after):
//   - the PSNR of the fitted images against an exact box average of the full-size decode;
//   - one photo as whole processes: a fresh Sorvia process making both sizes against
//     vipsthumbnail once per size (the 400 from the source or from the 1600, whichever is
//     faster) and djpeg decoding at half and at full scale, each with its start-up;
//   - one photo warm, in one process: Sorvia's library against vipsthumbnail's batch mode
//     (one process for all photos per size), the peers' nearest to an in-process figure;
//   - a whole project run in a fresh process with 1 and with W workers against a djpeg -scale
//     1/2 loop and vipsthumbnail batches over the same photos with as many workers, and the
//     run's peak memory.
// Wall time and CPU time (all threads and children), which the other load disturbs less.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/photos/derivatives.h"
#include "core/photos/image/image.h"
#include "core/photos/processor.h"
#include "core/photos/scanner.h"
#include "core/util/files.h"
#include "platform/platform.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace sorvia;
using Clock = std::chrono::steady_clock;
using Args = std::vector<std::string>;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// What one contender cost: wall time, CPU time of every thread and child, minor page faults,
// and for a Sorvia project run its peak resident memory.
struct Cost {
  double wallMs = 0;
  double cpuMs = 0;
  double faults = 0;
  double peakKb = 0;

  Cost& operator+=(const Cost& o) {
    wallMs += o.wallMs;
    cpuMs += o.cpuMs;
    faults += o.faults;
    peakKb = std::max(peakKb, o.peakKb);
    return *this;
  }
};

double cpuMs(const rusage& u) {
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// Runs a program without a shell and waits. A failure ends the bench: a figure of a contender
// that did not do its work means nothing.
Cost run(const Args& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(2);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(2);
  }
  return {msSince(start), cpuMs(usage), static_cast<double>(usage.ru_minflt), 0};
}

// Every worker runs its share of the command lists one after the other, as a loop would.
Cost runOnWorkers(const std::vector<std::vector<Args>>& shares) {
  std::vector<Cost> costs(shares.size());
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < shares.size(); ++w) {
    threads.emplace_back([&, w] {
      for (const auto& args : shares[w]) costs[w] += run(args);
    });
  }
  for (auto& t : threads) t.join();
  Cost total;
  for (const auto& c : costs) total += c;
  total.wallMs = msSince(start);
  return total;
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

const std::string kProjectId = "prj_00000000000000000000000000000001";

// The peak resident memory of this process since its start, in KiB. Not ru_maxrss: a child
// started by posix_spawn inherits there the peak of the bench that started it.
double ownPeakKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6);
  }
  return 0;
}

// Child: one whole preview run, as the workspace starts it; leaves its peak memory in peakFile.
int projectRun(const std::string& photos, const std::string& projectsRoot, int workers, const std::string& peakFile) {
  const auto scan = PhotoScanner().scan(photos);
  CancelToken token;
  const auto result = ProjectProcessor(projectsRoot, {}, workers).process(token, {}, scan.photos, kProjectId, photos);
  std::ofstream(peakFile) << ownPeakKb();
  return result.issues.empty() && result.photos.size() == scan.photos.size() ? 0 : 1;
}

double readPeakKb(const fs::path& file) {
  double kb = 0;
  std::ifstream(file) >> kb;
  return kb;
}

// The medians of a contender's rounds.
struct Series {
  std::vector<double> wall, cpu, faults, peak;
  void add(const Cost& c) {
    wall.push_back(c.wallMs);
    cpu.push_back(c.cpuMs);
    faults.push_back(c.faults);
    peak.push_back(c.peakKb);
  }
  Cost medians() const { return {median(wall), median(cpu), median(faults), median(peak)}; }
};

void printRow(const char* name, const Cost& c, double per = 1) {
  std::printf("  %-44s %8.1f ms %8.1f ms %9.0f\n", name, c.wallMs / per, c.cpuMs / per, c.faults / per);
}

void printRatio(const char* name, const Cost& ours, const Cost& theirs, const char* target) {
  std::printf("  %-44s %8.2f    %8.2f       %s\n", name, ours.wallMs / theirs.wallMs, ours.cpuMs / theirs.cpuMs,
              target);
}

int usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s <folder of .jpg photos> [--photos N] [--rounds R (at least 5)] [--workers W]\n"
               "Run by hand, not by CI. Needs vipsthumbnail (libvips-tools) and djpeg (libjpeg-turbo-progs)\n"
               "on the PATH; scripts/install-deps.sh installs both.\n",
               self);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's own start, for the runs that stand in for it.
  platform::retainFreedMemory();
  if (argc == 5 && std::string(argv[1]) == "--one") {
    generateDerivatives(kDerivativeConfig, argv[3], argv[2], argv[4]);
    return 0;
  }
  if (argc == 6 && std::string(argv[1]) == "--project") {
    return projectRun(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
  }
  if (argc < 2) return usage(argv[0]);

  const fs::path corpus = argv[1];
  std::size_t limit = std::numeric_limits<std::size_t>::max();
  int rounds = 5;
  int workers = ProjectProcessor::defaultConcurrency();
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (value < 1) return usage(argv[0]);
    if (flag == "--photos") {
      limit = static_cast<std::size_t>(value);
    } else if (flag == "--rounds") {
      if (value < 5) return usage(argv[0]);  // a median of fewer says little on a shared machine
      rounds = value;
    } else if (flag == "--workers") {
      workers = value;
    } else {
      return usage(argv[0]);
    }
  }
  if (argc % 2 != 0) return usage(argv[0]);

  std::vector<fs::path> all;
  for (const auto& e : fs::directory_iterator(corpus)) {
    if (e.is_regular_file() && e.path().extension() == ".jpg") all.push_back(e.path());
  }
  std::sort(all.begin(), all.end());
  if (all.size() > limit) all.resize(limit);
  if (all.empty()) {
    std::fprintf(stderr, "no .jpg files in %s\n", corpus.c_str());
    return 2;
  }
  const std::vector<fs::path>& photos = all;
  const double n = static_cast<double>(photos.size());
  const fs::path scratch = fs::temp_directory_path() / ("sorvia-bench-" + std::to_string(getpid()));
  // The folder the project runs scan: copies of the photos measured (the scanner passes links by).
  const fs::path source = scratch / "photos";
  fs::create_directories(source);
  for (const auto& p : photos) fs::copy_file(p, source / p.filename());
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::printf("%zu photos from %s, %d rounds, %d workers (default %d on %u logical processors)\n", photos.size(),
              corpus.c_str(), rounds, workers, ProjectProcessor::defaultConcurrency(),
              std::thread::hardware_concurrency());
  std::printf("load before: %s\n", loadAverage().c_str());

  // Warm the page cache so that every contender reads from memory.
  for (const auto& p : photos) readFileBytes(p);

  // Quality first: the pipeline's fitted images against the exact box average of the full image.
  double minPreview = 1e9, minThumb = 1e9, sumPreview = 0, sumThumb = 0;
  for (const auto& p : photos) {
    const std::string bytes = readFileBytes(p);
    const auto full = image::decodeImage(bytes, p.string(), 0);
    const auto fitted = image::decodeFitted(bytes, p.string(),
                                            {kDerivativeConfig.previewLongEdge, kDerivativeConfig.thumbnailLongEdge});
    const double dbPreview = psnr(fitted[0], image::fitUpright(full, kDerivativeConfig.previewLongEdge));
    const double dbThumb = psnr(fitted[1], image::fitUpright(full, kDerivativeConfig.thumbnailLongEdge));
    minPreview = std::min(minPreview, dbPreview);
    minThumb = std::min(minThumb, dbThumb);
    sumPreview += dbPreview;
    sumThumb += dbThumb;
  }
  std::printf("PSNR of the fitted images against an exact box average of the full upright image:\n");
  std::printf("  preview   min %.1f dB, mean %.1f dB (at least 45.8)\n", minPreview, sumPreview / n);
  std::printf("  thumbnail min %.1f dB, mean %.1f dB (at least 56.2)\n", minThumb, sumThumb / n);

  const std::string vp = (scratch / "vp.jpg").string(), vt = (scratch / "vt.jpg").string();
  const std::string q = "[Q=85,strip]";
  auto vips = [&](const std::string& in, int size, const std::string& out) {
    return Args{"vipsthumbnail", in, "--size", std::to_string(size), "-o", out + q};
  };

  // One photo as whole processes. Per photo the median of the rounds; then the median photo.
  std::vector<Series> sorviaOne(photos.size()), vips1600(photos.size()), vips400(photos.size()),
      vips400From1600(photos.size()), djpegHalf(photos.size()), djpegFull(photos.size());
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t i = 0; i < photos.size(); ++i) {
      const std::string p = photos[i].string();
      sorviaOne[i].add(run({self, "--one", p, (scratch / "p.jpg").string(), (scratch / "t.jpg").string()}));
      vips1600[i].add(run(vips(p, 1600, vp)));
      vips400[i].add(run(vips(p, 400, vt)));
      vips400From1600[i].add(run(vips(vp, 400, vt)));
      djpegHalf[i].add(run({"djpeg", "-scale", "1/2", "-outfile", "/dev/null", p}));
      djpegFull[i].add(run({"djpeg", "-outfile", "/dev/null", p}));
    }
  }
  auto medianPhoto = [&](const std::function<Cost(std::size_t)>& of) {
    Series s;
    for (std::size_t i = 0; i < photos.size(); ++i) s.add(of(i));
    return s.medians();
  };
  auto plus = [](Cost a, const Cost& b) { return a += b; };
  const Cost oursOne = medianPhoto([&](std::size_t i) { return sorviaOne[i].medians(); });
  bool chainFaster = false;
  {
    // The peer's better way, chosen on CPU time over all photos.
    double fromSource = 0, fromPreview = 0;
    for (std::size_t i = 0; i < photos.size(); ++i) {
      fromSource += vips400[i].medians().cpuMs;
      fromPreview += vips400From1600[i].medians().cpuMs;
    }
    chainFaster = fromPreview < fromSource;
  }
  const Cost vipsOne = medianPhoto([&](std::size_t i) {
    return plus(vips1600[i].medians(), (chainFaster ? vips400From1600[i] : vips400[i]).medians());
  });
  const Cost halfOne = medianPhoto([&](std::size_t i) { return djpegHalf[i].medians(); });
  const Cost fullOne = medianPhoto([&](std::size_t i) { return djpegFull[i].medians(); });
  std::printf("\none photo, whole processes (start-up included)          wall          cpu   faults\n");
  printRow("sorvia, preview 1600 + thumbnail 400", oursOne);
  printRow(chainFaster ? "vipsthumbnail 1600, then 400 from the 1600" : "vipsthumbnail 1600, then 400 from the source",
           vipsOne);
  printRow("djpeg -scale 1/2, decode only", halfOne);
  printRow("djpeg, full-size decode only", fullOne);
  printRatio("sorvia / vipsthumbnail", oursOne, vipsOne, "(at most 0.25)");
  printRatio("sorvia / djpeg -scale 1/2", oursOne, halfOne, "");
  printRatio("sorvia / djpeg full", oursOne, fullOne, "");

  // One photo warm, in this process, against vipsthumbnail's batches (start-up paid once per
  // batch and size).
  std::vector<Series> sorviaWarm(photos.size());
  Series vipsBatch;
  const fs::path batch = scratch / "batch";
  fs::create_directories(batch);
  for (const auto& p : photos) generateDerivatives(kDerivativeConfig, vp, p.string(), vt);  // warm up
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t i = 0; i < photos.size(); ++i) {
      rusage before{}, after{};
      getrusage(RUSAGE_SELF, &before);
      const auto start = Clock::now();
      generateDerivatives(kDerivativeConfig, vp, photos[i].string(), vt);
      const double wall = msSince(start);
      getrusage(RUSAGE_SELF, &after);
      sorviaWarm[i].add({wall, cpuMs(after) - cpuMs(before), static_cast<double>(after.ru_minflt - before.ru_minflt), 0});
    }
    Args big{"vipsthumbnail", "--size", "1600", "-o", (batch / "%s_p.jpg").string() + q};
    Args small{"vipsthumbnail", "--size", "400", "-o", (batch / "%s_t.jpg").string() + q};
    for (const auto& p : photos) {
      big.push_back(p.string());
      small.push_back(chainFaster ? (batch / (p.stem().string() + "_p.jpg")).string() : p.string());
    }
    Cost c = run(big);
    c += run(small);
    vipsBatch.add(c);
  }
  const Cost oursWarm = medianPhoto([&](std::size_t i) { return sorviaWarm[i].medians(); });
  Cost vipsWarm = vipsBatch.medians();
  vipsWarm.wallMs /= n;
  vipsWarm.cpuMs /= n;
  vipsWarm.faults /= n;
  std::printf("\none photo warm (start-up shared)                         wall          cpu   faults\n");
  printRow("sorvia, in process", oursWarm);
  printRow("vipsthumbnail batches, per photo", vipsWarm);
  printRatio("sorvia / vipsthumbnail", oursWarm, vipsWarm, "");

  // Whole project runs, each in a fresh process and a fresh project folder.
  std::vector<int> counts{1};
  if (workers != 1) counts.push_back(workers);
  for (int w : counts) {
    Series ours, half, vipsRun;
    for (int r = 0; r < rounds; ++r) {
      const fs::path root = scratch / ("projects-" + std::to_string(w) + "-" + std::to_string(r));
      const fs::path peak = scratch / "peak";
      Cost c = run({self, "--project", source.string(), root.string(), std::to_string(w), peak.string()});
      c.peakKb = readPeakKb(peak);
      ours.add(c);
      std::vector<std::vector<Args>> loops(static_cast<std::size_t>(w)), batches(static_cast<std::size_t>(w));
      for (std::size_t i = 0; i < photos.size(); ++i) {
        loops[i % w].push_back({"djpeg", "-scale", "1/2", "-outfile", "/dev/null", photos[i].string()});
      }
      half.add(runOnWorkers(loops));
      for (int k = 0; k < w; ++k) {
        Args big{"vipsthumbnail", "--size", "1600", "-o", (batch / "%s_p.jpg").string() + q};
        Args small{"vipsthumbnail", "--size", "400", "-o", (batch / "%s_t.jpg").string() + q};
        for (std::size_t i = static_cast<std::size_t>(k); i < photos.size(); i += static_cast<std::size_t>(w)) {
          big.push_back(photos[i].string());
          small.push_back(chainFaster ? (batch / (photos[i].stem().string() + "_p.jpg")).string()
                                      : photos[i].string());
        }
        if (big.size() > 5) batches[static_cast<std::size_t>(k)] = {big, small};
      }
      vipsRun.add(runOnWorkers(batches));
      removeTree(root);
    }
    const Cost o = ours.medians(), h = half.medians(), v = vipsRun.medians();
    std::printf("\nwhole project run, %d worker(s), %zu photos, per photo      wall          cpu   faults\n", w,
                photos.size());
    printRow("sorvia, one fresh process", o, n);
    printRow("djpeg -scale 1/2 loop", h, n);
    printRow("vipsthumbnail batches", v, n);
    printRatio("sorvia / djpeg -scale 1/2 loop", o, h, "(at most 1.0)");
    printRatio("sorvia / vipsthumbnail batches", o, v, "(at most 0.25)");
    std::printf("  peak memory of the run: %.1f MiB, %.1f MiB per worker (under 40)\n", o.peakKb / 1024,
                o.peakKb / 1024 / w);
  }
  std::printf("\nload after: %s\n", loadAverage().c_str());
  removeTree(scratch);
  return 0;
}
