// Arrangement copy bench: generates a photo folder of large originals, then copies it with
// `cp -r` and through the executor in the same run and prints the times and their ratio.
//
//   bench_arrange [data folder] [photos] [megabytes per photo]
//
// The data folder (default: ./bench-arrange, keep it in the git-ignored build folder) must
// have room for the originals and one copy; everything is removed at the end.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
  const int photos = argc > 2 ? std::atoi(argv[2]) : 2000;
  const std::int64_t megabytes = argc > 3 ? std::atoll(argv[3]) : 10;
  const std::int64_t total = static_cast<std::int64_t>(photos) * megabytes * 1024 * 1024;

  fs::create_directories(data);
  const auto free = platform::freeSpaceBytes(data);
  if (!free || static_cast<std::int64_t>(*free) < total * 2 + (std::int64_t{4} << 30)) {
    std::fprintf(stderr, "not enough room in %s for %lld MB twice\n", data.c_str(),
                 static_cast<long long>(total >> 20));
    return 1;
  }
  ::setenv("TMPDIR", data.c_str(), 1);

  double cpSeconds = 0;
  double cpSyncSeconds = 0;
  double executorSeconds = 0;
  {
    auto start = std::chrono::steady_clock::now();
    test::WorldOptions options;
    options.selectedCount = photos;
    options.rejectedCount = 0;
    options.sheetMin = 1;
    options.sheetMax = 100;
    // Sizes vary a little around the target, as real photographs do.
    test::World world(options, [&](const fs::path& file, int index) {
      return writeOriginal(file, index, megabytes * 1024 * 1024 + (index % 97) * 1024 - 48 * 1024);
    });
    run({"/bin/sync"});
    std::printf("generated %d originals, %lld MB, in %.1f s\n", photos, static_cast<long long>(total >> 20),
                secondsSince(start));

    const fs::path cpTarget = world.root() / "cp-copy";
    start = std::chrono::steady_clock::now();
    if (run({"/bin/cp", "-r", world.photoFolder().string(), cpTarget.string()}) != 0) return 1;
    cpSeconds = secondsSince(start);
    run({"/bin/sync"});
    cpSyncSeconds = secondsSince(start);
    removeTree(cpTarget);
    run({"/bin/sync"});

    ArrangeRequest request{world.selection, world.record, pathToUtf8(world.outputFolder()), world.pagesOf(100), {}};
    const ArrangePlan plan = world.preflight().build(request);
    if (!plan.canExecute()) {
      std::fprintf(stderr, "the bench plan cannot be executed\n");
      return 1;
    }
    ArrangeExecutor executor(world.projectDirectory(), world.project.projectName, world.project.sourceFolder,
                             world.environment, realArrangeFileOpsFactory(), generateArrangementId, systemNow);
    // Where the run's time goes: before the first copy, the copies, the checks and the
    // flush, the commit and its record.
    std::vector<std::pair<ArrangeStep, double>> phases;
    executor.setStepHook([&](ArrangeStep step, std::int64_t copied) {
      if (step == ArrangeStep::sheetFoldersJournaled || step == ArrangeStep::sheetIndexWritten ||
          step == ArrangeStep::stagingChecked || step == ArrangeStep::commitRecorded ||
          (step == ArrangeStep::photoCopied && copied == photos)) {
        phases.emplace_back(step, secondsSince(start));
      }
    });
    start = std::chrono::steady_clock::now();
    const double cpuBefore = cpuSeconds();
    const ArrangeResult result = executor.execute(plan, request);
    executorSeconds = secondsSince(start);
    std::printf("executor cpu %.2f s\n", cpuSeconds() - cpuBefore);
    if (!result.committed()) {
      std::fprintf(stderr, "the run failed: %s\n", result.detail.value_or("").c_str());
      return 1;
    }
    removeTree(utf8ToPath(*result.finalPath));
    for (const auto& [step, at] : phases) std::printf("  after %-22s  %7.2f s\n", arrangeStepName(step), at);
  }
  removeTree(data);

  const double mb = static_cast<double>(total) / (1024.0 * 1024.0);
  std::printf("cp -r            %7.2f s  %7.0f MB/s\n", cpSeconds, mb / cpSeconds);
  std::printf("cp -r + sync     %7.2f s  %7.0f MB/s\n", cpSyncSeconds, mb / cpSyncSeconds);
  std::printf("executor         %7.2f s  %7.0f MB/s  (hashes every byte, flushed to disk)\n", executorSeconds,
              mb / executorSeconds);
  std::printf("ratio executor / cp -r         %.2f\n", executorSeconds / cpSeconds);
  std::printf("ratio executor / cp -r + sync  %.2f\n", executorSeconds / cpSyncSeconds);
  return 0;
}
