// The update policy against the development server, with its version hook and forced
// replies; the manual scheduler stands in for the six-hourly timer.

#include <gtest/gtest.h>

#include <thread>

#include "core/account/update_policy.h"
#include "core/util/files.h"
#include "tests/account/account_test_support.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

using std::chrono::hours;
using test::devServer;

// Each test gets its own folder, client, scheduler and policy, but the server is held by reference
// and outlives the fixture. Its version policy is therefore set before and put back after each
// test.
class UpdatePolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.reset();
    setServerPolicy({{"latest", "1.0.8+9"}});
  }
  void TearDown() override { setServerPolicy({{"latest", "1.0.8+9"}}); }

  // Takes the members by value because it adds the platform, which has to match the
  // platform=windows that a check sends in its query. Each call replaces the server's whole
  // policy: a member left out is null in the next reply.
  static void setServerPolicy(Json members) {
    members["platform"] = "windows";
    test::serverHook("POST", "/__test/account/app-version", members);
  }

  std::shared_ptr<UpdatePolicy> makePolicy(std::shared_ptr<SorviaApi> client) {
    return std::make_shared<UpdatePolicy>(std::move(client), dir / "data", scheduler);
  }

  std::string cacheText() { return readFileIfExists(dir / "data" / kUpdatePolicyFile).value_or("<none>"); }
  std::size_t checksSent() { return server.requestsTo("/api/v1/app-version").size(); }

  test::DevServerProcess& server = devServer();
  test::TempDir dir;
  std::shared_ptr<HttpSorviaApi> http = std::make_shared<HttpSorviaApi>(server.apiBaseUrl());
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  // Declared last because makePolicy uses dir and scheduler, and http is its argument; all three
  // must already be built.
  std::shared_ptr<UpdatePolicy> policy = makePolicy(http);
};

TEST_F(UpdatePolicyTest, LoadReadsTheCache) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    bool cached;
    bool blocked;
  };
  // The minimum blocks only when it is a version above the installed one: 1.0.9 and 2.0 block,
  // while 1.0.8+9, and 1.0.8 without a build number, do not. Text such as "soon" is cached but
  // can't block. Only a missing or unparsable file leaves nothing cached.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, false, false},
      {"minimum above", R"({"latest":"1.0.9","minimum":"1.0.9","download_url":null,"notes":null})", true, true},
      {"minimum equal", R"({"minimum":"1.0.8+9"})", true, false},
      {"minimum without build", R"({"minimum":"1.0.8"})", true, false},
      {"minimum not a version", R"({"minimum":"soon"})", true, false},
      {"blank members", R"({"latest":" ","minimum":"  ","download_url":"","notes":"\t"})", true, false},
      {"minimum trimmed", R"({"minimum":"  2.0  "})", true, true},
      {"not JSON", "{\"minimum\":", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir folder;
    if (c.file) test::writeFile(folder / kUpdatePolicyFile, *c.file);
    UpdatePolicy loaded(http, folder.path(), scheduler);
    int notified = 0;
    loaded.addListener([&] { ++notified; });
    loaded.load();
    EXPECT_EQ(loaded.cachedPolicy().has_value(), c.cached);
    EXPECT_EQ(loaded.blocked(), c.blocked);
    EXPECT_EQ(notified, 0);
    // The name is a char pointer; making one side a std::string compares the characters, not the
    // addresses.
    if (c.name == std::string("blank members")) {
      EXPECT_EQ(*loaded.cachedPolicy(), SorviaAppVersion{});
    }
  }
  EXPECT_EQ(checksSent(), 0u) << "loading never goes to the network";
}

TEST_F(UpdatePolicyTest, AJsonValueThatIsNotAnObjectKeepsWhatWasCached) {
  test::writeFile(dir / "data" / kUpdatePolicyFile, R"({"minimum":"9.0"})");
  policy->load();
  ASSERT_TRUE(policy->blocked());
  // Valid JSON of the wrong shape leaves the loaded policy, and so the block, in place. The
  // unparsable text further down clears it instead.
  test::writeFile(dir / "data" / kUpdatePolicyFile, "[1,2]");
  policy->load();
  EXPECT_TRUE(policy->blocked());
  test::writeFile(dir / "data" / kUpdatePolicyFile, "garbage");
  policy->load();
  EXPECT_FALSE(policy->cachedPolicy());

  // Nested past every reader's depth: unreadable like garbage, not a crash at start-up.
  test::writeFile(dir / "data" / kUpdatePolicyFile, R"({"minimum":"9.0","x":)" + std::string(200000, '[') +
                                                        std::string(200000, ']') + "}");
  policy->load();
  EXPECT_FALSE(policy->cachedPolicy());
}

TEST_F(UpdatePolicyTest, ACheckCachesTheServersPolicy) {
  setServerPolicy({{"latest", " 1.1.0 "}, {"minimum", "1.0.9"}, {"download_url", "https://example.com/get"}, {"notes", "Faster."}});
  policy->check();
  EXPECT_TRUE(policy->blocked());
  EXPECT_EQ(cacheText(), R"({"latest":"1.1.0","minimum":"1.0.9","download_url":"https://example.com/get","notes":"Faster."})");
  EXPECT_EQ(server.requestsTo("/api/v1/app-version").at(0).query, "platform=windows");

  // A later policy the installed version meets lifts the block, also for the next start.
  setServerPolicy({{"latest", "1.1.0"}, {"minimum", "1.0.8"}});
  policy->check();
  EXPECT_FALSE(policy->blocked());
  // A second object over the same folder knows only what the file says, so this shows that the
  // lifted block was written and not just held in memory.
  UpdatePolicy nextStart(http, dir / "data", scheduler);
  nextStart.load();
  EXPECT_FALSE(nextStart.blocked());
  EXPECT_EQ(nextStart.cachedPolicy()->latest, "1.1.0");
}

TEST_F(UpdatePolicyTest, MissingOrNonVersionMinimumNeverBlocks) {
  setServerPolicy({{"latest", "2.0.0"}});
  policy->check();
  EXPECT_FALSE(policy->blocked());
  EXPECT_EQ(cacheText(), R"({"latest":"2.0.0","minimum":null,"download_url":null,"notes":null})");

  // The text is cached, trimmed, even though it is no version and can't block.
  setServerPolicy({{"minimum", " next release "}});
  policy->check();
  EXPECT_FALSE(policy->blocked());
  EXPECT_EQ(cacheText(), R"({"latest":null,"minimum":"next release","download_url":null,"notes":null})");
}

TEST_F(UpdatePolicyTest, OfflineTheCacheDecides) {
  // Nothing is expected to listen on port 1 of the loopback address, so the request fails without
  // leaving the machine.
  auto offline = makePolicy(std::make_shared<HttpSorviaApi>("http://127.0.0.1:1/api/v1"));
  offline->load();
  offline->check();
  EXPECT_FALSE(offline->blocked());
  EXPECT_EQ(cacheText(), "<none>") << "a failed check writes nothing";

  test::writeFile(dir / "data" / kUpdatePolicyFile, R"({"minimum":"1.0.9"})");
  offline->load();
  offline->check();
  EXPECT_TRUE(offline->blocked());
  // The text is as the test wrote it. A rewritten cache would also carry the other three members
  // as null.
  EXPECT_EQ(cacheText(), R"({"minimum":"1.0.9"})");
}

TEST_F(UpdatePolicyTest, AFailedWriteKeepsTheNewPolicyInMemory) {
  // With a regular file in the folder's place the cache can't be written, yet the fetched minimum
  // must still block and the check must still end.
  test::writeFile(dir / "data", "a file where the folder should be");
  setServerPolicy({{"minimum", "1.0.9"}});
  policy->check();
  EXPECT_TRUE(policy->blocked());
  EXPECT_FALSE(policy->checking());
}

TEST_F(UpdatePolicyTest, ListenersSeeEveryCheckStartAndEnd) {
  std::vector<bool> seen;
  policy->addListener([&] { seen.push_back(policy->checking()); });
  policy->check();
  // The second check gets an error reply. It must still announce its end, or a listener would go
  // on showing a check in progress.
  server.forceReply("GET", "/api/v1/app-version", {{"status", 500}});
  policy->check();
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
}

TEST_F(UpdatePolicyTest, ACheckWhileOneRunsReturnsAtOnce) {
  auto holding = std::make_shared<test::HoldingApi>(http);
  auto held = makePolicy(holding);
  // Set before the thread starts, so its request can't slip through. waitUntilHeld then makes sure
  // the first check is inside its request when the second one is tried.
  holding->holdNext("appVersion");
  std::thread first([&] { held->check(); });
  holding->waitUntilHeld();
  EXPECT_TRUE(held->checking());
  held->check();  // returns at once: this thread would hang otherwise
  EXPECT_EQ(holding->calls("appVersion"), 1);
  // Must come before the join, since the first check can't finish while its request is held.
  holding->release();
  first.join();
  EXPECT_FALSE(held->checking());
  EXPECT_EQ(checksSent(), 1u);
}

TEST_F(UpdatePolicyTest, StartChecksAtOnceThenEverySixHours) {
  policy->start();
  EXPECT_EQ(checksSent(), 0u) << "start does not wait for its check";
  scheduler->runPending();
  EXPECT_EQ(checksSent(), 1u);
  // Stops one millisecond short of the interval, so the next step proves that the check falls due
  // at exactly six hours.
  scheduler->advance(hours(6) - std::chrono::milliseconds(1));
  EXPECT_EQ(checksSent(), 1u);
  scheduler->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(checksSent(), 2u);

  policy->start();  // a second start replaces the timer rather than adding one
  scheduler->runPending();
  scheduler->advance(hours(6));
  // Two checks from the first start, one from the second start and one six hours later make 4. Had
  // the old timer stayed, it would have fired as well and made 5.
  EXPECT_EQ(checksSent(), 4u);
}

}  // namespace
}  // namespace sorvia
