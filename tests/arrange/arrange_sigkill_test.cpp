// Kills a real arranging-and-undoing process at random moments (SIGKILL, or TerminateProcess
// on Windows), then runs the start-up recovery in a fresh process and checks the invariants
// after every kill.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "core/arrange/arrange_records.h"
#include "core/util/files.h"
#include "platform/child_process.h"
#include "tests/arrange/arrange_recovery_support.h"
#include "tests/support/test_shard.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;

using Child = std::unique_ptr<platform::ChildProcess>;

Child spawn(const std::vector<std::string>& args) {
  return platform::ChildProcess::start(fs::absolute(utf8ToPath(SORVIA_ARRANGE_CRASH_CHILD)), args);
}

// Waits for the child; its exit code, or kKilled when it was killed.
int finish(const Child& child, std::string* output = nullptr) {
  std::string text;
  char buf[4096];
  while (const std::size_t n = child->readOutput(buf, sizeof buf)) text.append(buf, n);
  if (output) *output = std::move(text);
  return child->wait();
}

// Reads the child's output up to and including its first line.
std::string readLine(const Child& child) {
  std::string line;
  char c;
  while (child->readOutput(&c, 1) == 1) {
    if (c == '\r') continue;  // Windows ends its lines with CR LF
    line += c;
    if (c == '\n') break;
  }
  return line;
}

std::vector<std::string> texts(const Json& list) {
  std::vector<std::string> out;
  for (const auto& v : list) out.push_back(v.get<std::string>());
  return out;
}

ArrangeStartupReport recoverInFreshProcess(const fs::path& projectsRoot) {
  std::string output;
  const int code = finish(spawn({"recover", pathToUtf8(projectsRoot)}), &output);
  if (code != 0) throw std::runtime_error("the recovery process ended with " + std::to_string(code));
  const Json j = parseJsonStrict(output.substr(0, output.find('\n')));
  ArrangeStartupReport report;
  report.rolledBack = texts(j["rolledBack"]);
  report.resumed = texts(j["resumed"]);
  report.completedRecord = texts(j["completedRecord"]);
  report.undoCompleted = texts(j["undoCompleted"]);
  report.undoAbandoned = texts(j["undoAbandoned"]);
  for (const auto& a : j["attention"]) report.attention.push_back({a["project"], a["arrangement"], a["detail"]});
  return report;
}

// Originals large enough that a run lasts long enough to be hit in all its phases.
test::WorldOptions killOptions() {
  test::WorldOptions options;
  options.selectedCount = 24;
  options.rejectedCount = 2;
  return options;
}

std::int64_t writeLargeOriginal(const fs::path& file, int index) {
  std::string bytes(static_cast<std::size_t>(256 * 1024 + 4099 * index), '\0');
  std::mt19937 random(static_cast<unsigned>(index));
  for (auto& c : bytes) c = static_cast<char>(random());
  test::writeFile(file, bytes);
  return static_cast<std::int64_t>(bytes.size());
}

std::vector<std::string> arrangeArgs(const test::RecoveryWorld& w) {
  return {"arrange", pathToUtf8(w.world.projectsRoot()), w.world.project.projectId, pathToUtf8(w.world.outputFolder())};
}

std::vector<std::string> undoArgs(const test::RecoveryWorld& w) {
  return {"undo", pathToUtf8(w.world.projectsRoot()), w.world.project.projectId};
}

void reset(test::RecoveryWorld& w) {
  removeTree(w.world.outputFolder());
  fs::create_directories(w.world.outputFolder());
  removeTree(w.world.projectDirectory() / "arrangements");
}

TEST(ArrangeSigkill, RecoveryNeverRunsWhileAnotherProcessHoldsTheDataFolder) {
  test::RecoveryWorld w;
  const Child holder = spawn({"hold", pathToUtf8(w.dataFolder)});
  EXPECT_EQ(readLine(holder), "locked\n");
  // A run that is going on looks just like an interrupted one.
  try {
    w.arrange([](ArrangeStep step, std::int64_t copied) {
      if (step == ArrangeStep::photoCopied && copied == 2) throw test::Crash{};
    });
  } catch (const test::Crash&) {
  }
  const auto before = test::treeDigest(w.world.root());
  EXPECT_EQ(finish(spawn({"recover", pathToUtf8(w.world.projectsRoot())})), 3);
  EXPECT_FALSE(platform::InstanceLock::tryAcquire(w.dataFolder));
  EXPECT_EQ(test::treeDigest(w.world.root()), before);
  holder->kill();
  EXPECT_EQ(finish(holder), platform::ChildProcess::kKilled);
  EXPECT_EQ(w.recover().rolledBack.size(), 1u);
}

TEST(ArrangeSigkill, KilledAtRandomMomentsAndRecoveredInAFreshProcess) {
  test::RecoveryWorld w(killOptions(), writeLargeOriginal);
  w.recoverer = [&] { return recoverInFreshProcess(w.world.projectsRoot()); };
  const auto photos = test::treeDigest(w.world.photoFolder());

  // How long an uninterrupted run (with its undo) and an undo alone take here, once the child
  // is ready, to spread the kills over all of each.
  const auto timed = [&](const std::vector<std::string>& args) {
    const Child child = spawn(args);
    EXPECT_EQ(readLine(child), "ready\n");
    const auto start = std::chrono::steady_clock::now();
    std::string output;
    EXPECT_EQ(finish(child, &output), 0) << output;
    EXPECT_NE(output.find("undo undone"), std::string::npos) << output;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  };
  auto arrangeSpan = timed(arrangeArgs(w));
  reset(w);
  ASSERT_TRUE(w.arrange().committed());
  auto undoSpan = timed(undoArgs(w));
  reset(w);

  // Each seed is one kill; a part of the sweep takes its own seeds.
  const int seeds = 80;
  const test::TestShard shard = test::TestShard::fromEnvironment();
  int kills = 0;
  int landed = 0;
  int violations = 0;
  std::map<std::string, int> outcomes;   // catalog state after recovery
  std::map<std::string, int> recovered;  // what the recovery reported doing
  for (int seed = 1; seed <= seeds; ++seed) {
    if (!shard.takes(static_cast<std::uint64_t>(seed - 1))) continue;
    ++kills;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(static_cast<unsigned>(seed));
    // Every third kill aims at an undo of an arrangement made before.
    const bool undoOnly = seed % 3 == 0;
    if (undoOnly) {
      ASSERT_TRUE(w.arrange().committed());
    }
    auto& span = undoOnly ? undoSpan : arrangeSpan;
    const auto delay = std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(0, span.count() + span.count() / 10)(random));
    const Child child = spawn(undoOnly ? undoArgs(w) : arrangeArgs(w));
    const std::string ready = readLine(child);
    std::this_thread::sleep_for(delay);
    child->kill();
    std::string output;
    const int code = finish(child, &output);
    output = ready + output;
    if (code == platform::ChildProcess::kKilled) {
      ++landed;
    } else if (code == 0) {
      // The run ended before its kill came, so within the delay: the one timed first was slower,
      // and the later kills spread over the time a run takes now.
      span = std::min(span, delay);
    }
    // A run that reported "Nothing was changed." must have left nothing committed.
    const bool saidNothingChanged = output.find("Nothing was changed.") != std::string::npos;

    const ArrangeStartupReport report = w.recover();
    const auto infos = w.catalog();
    std::string state = infos.empty() ? "none" : arrangementStateName(infos[0].state);
    ++outcomes[state];
    for (const auto& [name, list] : {std::pair{"rolledBack", &report.rolledBack}, std::pair{"resumed", &report.resumed},
                                     std::pair{"completedRecord", &report.completedRecord},
                                     std::pair{"undoCompleted", &report.undoCompleted},
                                     std::pair{"undoAbandoned", &report.undoAbandoned}}) {
      if (!list->empty()) ++recovered[name];
    }
    auto found = test::checkAfterRecovery(w, photos, report).violations;
    if (saidNothingChanged && !infos.empty() && infos[0].state != ArrangementState::rolledBack) {
      found.push_back("reported \"Nothing was changed.\" but the run is " + state);
    }
    for (const auto& v : found) ADD_FAILURE() << v;
    violations += static_cast<int>(found.size());
    reset(w);
  }
  std::printf("SIGKILL crash test%s: %d kills tried, %d landed while the child ran, %d violations;",
              shard.whole() ? "" : (", " + shard.describe()).c_str(), kills, landed, violations);
  std::printf(" states after recovery:");
  for (const auto& [state, count] : outcomes) std::printf(" %s %d", state.c_str(), count);
  std::printf("; recovery actions:");
  for (const auto& [action, count] : recovered) std::printf(" %s %d", action.c_str(), count);
  std::printf("\n");
  EXPECT_EQ(violations, 0);
  // Kills that all come after the run has ended would try nothing of the recovery.
  EXPECT_GE(2 * landed, kills) << landed << " of " << kills << " kills landed while the child ran";
}

}  // namespace
}  // namespace sorvia
