#pragma once
// What the editor's benches share: wall time in milliseconds, medians, and the memory the
// kernel counts for this process.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace sorvia::bench {

using Steady = std::chrono::steady_clock;

inline double msSince(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline double maximum(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// One line: the median and the slowest of the runs.
inline void printTimes(const char* what, const std::vector<double>& ms) {
  std::printf("%-46s %9.3f ms (max %.3f, %zu runs)\n", what, median(ms), maximum(ms), ms.size());
}

// One 60 Hz frame: what a step must fit in for the photographer to see no stall.
constexpr double kFrameMs = 1000.0 / 60.0;

// One figure against its peer measured in the same run: the time, its share of a frame, the
// ratio and the target it is held to (none: 0).
inline void printRatio(const char* what, double ms, const char* peer, double peerMs, double target) {
  const double ratio = peerMs > 0 ? ms / peerMs : 0;
  std::printf("%-46s %9.3f ms = %5.2f frames  %6.2fx %s", what, ms, ms / kFrameMs, ratio, peer);
  if (target > 0) std::printf("  (target <= %.2fx: %s)", target, ratio <= target ? "met" : "MISSED");
  std::printf("\n");
}

// A line of the kernel's status file in KiB ("VmRSS:" resident now, "VmHWM:" its peak); 0
// where there is none.
inline long statusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

inline long residentKiB() { return statusKiB("VmRSS:"); }
inline long peakResidentKiB() { return statusKiB("VmHWM:"); }

// The arguments of the benches over a filled draft: [photos] [per page] [rounds], by default
// 5,000 photos at 15 a page; none (after a usage line) when they make no sense.
struct DraftArgs {
  int photos = 5000;
  int perPage = 15;
  int rounds = 1;
};
inline std::optional<DraftArgs> draftArgs(int argc, char** argv, const char* program, int rounds) {
  DraftArgs args;
  args.photos = argc > 1 ? std::atoi(argv[1]) : args.photos;
  args.perPage = argc > 2 ? std::atoi(argv[2]) : args.perPage;
  args.rounds = argc > 3 ? std::atoi(argv[3]) : rounds;
  if (args.perPage < 1 || args.photos < 2 * args.perPage || args.rounds < 1) {
    std::fprintf(stderr, "usage: %s [photos >= 2 x per page] [per page] [rounds]\n", program);
    return std::nullopt;
  }
  return args;
}

}  // namespace sorvia::bench
