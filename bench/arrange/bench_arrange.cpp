// Arrangement copy bench: generates a photo folder of large originals, then copies it with
// `cp -r` followed by `sync`, and through the executor (whose copies are on disk when it
// returns), round after round and taking turns, and prints the medians and their ratios:
// once with the originals in the page cache (warm) and once with them evicted first (cold,
// `dd iflag=nocache`, which drops each original's cached pages through posix_fadvise
// DONTNEED; the rest of the machine's cache is left alone), and once with them just written
// (rewritten before each copy and not yet flushed, as right after copying them from a card).
// The load is printed before and after.
//
//   bench_arrange [data folder] [photos] [megabytes per photo] [rounds]   (default 300 10 5)
//
// The data folder (default: ./bench-arrange, keep it in the git-ignored build folder) must
// have room for the originals and one copy; everything is removed at the end.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/package/bench_figures.h"
#include "core/arrange/arrange_executor.h"
#include "core/util/files.h"
#include "platform/platform.h"
#include "tests/arrange/world.h"

namespace {

namespace fs = std::filesystem;
using namespace sorvia;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double cpuSeconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Incompressible bytes, fast enough that generating is not the bench.
std::int64_t writeOriginal(const fs::path& file, int index, std::int64_t bytes) {
  std::vector<std::uint64_t> block(1 << 17);
  std::uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(index + 1);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::int64_t left = bytes;
  while (left > 0) {
    for (auto& w : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    const auto n = std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size() * sizeof(std::uint64_t)));
    out.write(reinterpret_cast<const char*>(block.data()), n);
    left -= n;
  }
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return bytes;
}

int run(const std::vector<std::string>& argv) {
  if (argv.empty()) return 2;
  const fs::path program = fs::absolute(argv[0]);
  int status = 0;
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(program.c_str(), args.data());
    ::_exit(127);
  }
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path data = fs::absolute(argc > 1 ? argv[1] : "bench-arrange");
  const int photos = argc > 2 ? std::atoi(argv[2]) : 300;
  const std::int64_t megabytes = argc > 3 ? std::atoll(argv[3]) : 10;
  const int rounds = std::max(5, argc > 4 ? std::atoi(argv[4]) : 5);
  const std::int64_t total = static_cast<std::int64_t>(photos) * megabytes * 1024 * 1024;

  fs::create_directories(data);
  const auto free = platform::freeSpaceBytes(data);
  if (!free || static_cast<std::int64_t>(*free) < total * 2 + (std::int64_t{4} << 30)) {
    std::fprintf(stderr, "not enough room in %s for %lld MB twice\n", data.c_str(),
                 static_cast<long long>(total >> 20));
    return 1;
  }
  ::setenv("TMPDIR", data.c_str(), 1);

  std::vector<double> cpWarm, cpCold, cpWritten, executorWarm, executorCold, executorWritten, executorCpu;
  std::string loadBefore, loadAfter;
  {
    auto start = std::chrono::steady_clock::now();
    test::WorldOptions options;
    options.selectedCount = photos;
    options.rejectedCount = 0;
    options.sheetMin = 1;
    options.sheetMax = 100;
    std::vector<fs::path> originals;
    std::vector<int> indices;
    // Sizes vary a little around the target, as real photographs do.
    auto sizeOf = [&](int index) { return megabytes * 1024 * 1024 + (index % 97) * 1024 - 48 * 1024; };
    test::World world(options, [&](const fs::path& file, int index) {
      originals.push_back(file);
      indices.push_back(index);
      return writeOriginal(file, index, sizeOf(index));
    });
    run({"/bin/sync"});
    std::printf("generated %d originals, %lld MB, in %.1f s\n", photos, static_cast<long long>(total >> 20),
                secondsSince(start));

    // The same bytes again, left dirty in the page cache for the copy to meet.
    auto rewrite = [&] {
      for (std::size_t i = 0; i < originals.size(); ++i) {
        writeOriginal(originals[i], indices[i], sizeOf(indices[i]));
      }
    };
    auto evict = [&] {
      for (const auto& file : originals) {
        run({"/bin/dd", "if=" + file.string(), "iflag=nocache", "count=0", "status=none"});
      }
    };
    const fs::path cpTarget = world.root() / "cp-copy";
    auto copyWithCp = [&] {
      const auto t0 = std::chrono::steady_clock::now();
      if (run({"/bin/cp", "-r", world.photoFolder().string(), cpTarget.string()}) != 0) std::exit(1);
      run({"/bin/sync"});
      const double seconds = secondsSince(t0);
      removeTree(cpTarget);
      run({"/bin/sync"});
      return seconds;
    };
    ArrangeRequest request{world.selection, world.record, pathToUtf8(world.outputFolder()), world.pagesOf(100), {}};
    const bool phases = std::getenv("BENCH_STEPS") != nullptr;
    auto copyWithExecutor = [&] {
      const ArrangePlan plan = world.preflight().build(request);
      if (!plan.canExecute()) {
        std::fprintf(stderr, "the bench plan cannot be executed\n");
        std::exit(1);
      }
      ArrangeExecutor executor(world.projectDirectory(), world.project.projectName, world.project.sourceFolder,
                               world.environment, realArrangeFileOpsFactory(), generateArrangementId, systemNow);
      // BENCH_STEPS=1: where the run's time goes: before the first copy, the copies, the
      // checks and the flush, the commit and its record.
      const auto t0 = std::chrono::steady_clock::now();
      executor.setStepHook([&](ArrangeStep step, std::int64_t copied) {
        if (phases && (step == ArrangeStep::sheetFoldersJournaled || step == ArrangeStep::sheetIndexWritten ||
                       step == ArrangeStep::stagingChecked || step == ArrangeStep::commitRecorded ||
                       (step == ArrangeStep::photoCopied && copied == photos))) {
          std::printf("  after %-22s  %7.2f s\n", arrangeStepName(step), secondsSince(t0));
        }
      });
      const double cpuBefore = cpuSeconds();
      const ArrangeResult result = executor.execute(plan, request);
      const double seconds = secondsSince(t0);
      executorCpu.push_back(cpuSeconds() - cpuBefore);
      if (!result.committed()) {
        std::fprintf(stderr, "the run failed: %s\n", result.detail.value_or("").c_str());
        std::exit(1);
      }
      removeTree(utf8ToPath(*result.finalPath));
      run({"/bin/sync"});
      return seconds;
    };

    loadBefore = bench::loadAverage();
    for (int round = 0; round < rounds; ++round) {
      cpWarm.push_back(copyWithCp());
      executorWarm.push_back(copyWithExecutor());
      evict();
      cpCold.push_back(copyWithCp());
      evict();
      executorCold.push_back(copyWithExecutor());
      rewrite();
      cpWritten.push_back(copyWithCp());
      rewrite();
      executorWritten.push_back(copyWithExecutor());
    }
    loadAfter = bench::loadAverage();
  }
  removeTree(data);

  const double mb = static_cast<double>(total) / (1024.0 * 1024.0);
  std::printf("%d photos, %.0f MB, %d rounds interleaved; load before: %s, after: %s\n", photos, mb, rounds,
              loadBefore.c_str(), loadAfter.c_str());
  auto line = [&](const char* what, const std::vector<double>& cp, const std::vector<double>& executor) {
    const double c = bench::median(cp), e = bench::median(executor);
    std::printf("%-13s cp -r + sync %6.2f s (%4.0f MB/s), executor %6.2f s (%4.0f MB/s): ratio %.2f\n", what, c, mb / c,
                e, mb / e, e / c);
  };
  line("warm cache:", cpWarm, executorWarm);
  line("cold cache:", cpCold, executorCold);
  line("just written:", cpWritten, executorWritten);
  std::printf("executor CPU time (median) %.2f s\n", bench::median(executorCpu));
  return 0;
}
