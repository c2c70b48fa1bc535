// Renders the pages the gates show in the program's window in place of the application: the
// sign-in page at each step with an error, and the update-required page; at both window sizes,
// light and dark (scripts/screenshots.sh). The server is scripted, nothing reaches a network.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/util/files.h"
#include "core/util/json.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/account/auth_test_support.h"
#include "tests/ui/render_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace sorvia;

// Types key by key into the field, as a user would. The keys add to what the field already holds,
// so typing twice into one field joins the texts. The key must name a field of the step now shown.
void type(QWidget& root, const char* key, const QString& text) {
  auto* edit = root.findChild<QLineEdit*>(key);
  edit->setFocus();
  QTest::keyClicks(edit, text);
}

// Settling the events lets the page move on to its next step or show its error before the caller
// looks for fields there.
void click(QWidget& root, const char* key) {
  root.findChild<QPushButton*>(key)->click();
  kit::settleEvents();
}

}  // namespace

// Draws four pictures for each look: three sign-in states under a policy that does not block, and
// one under a policy that does. Both policies use the same scripted api and scheduler and differ
// in their data folder.
int main(int argc, char** argv) {
  test::RenderHarness harness(argc, argv);
  if (!harness.started()) return harness.exitCode();

  test::TempDir signedOut;
  test::SignInAccount scripted(signedOut.path());
  scripted.account->restore();
  const auto policy = std::make_shared<UpdatePolicy>(scripted.api, signedOut.path(), scripted.scheduler);

  test::TempDir blocked;
  Json cached = Json::object();
  cached["latest"] = "1.1.0";
  // The picture needs a minimum above the version this program runs as. Should that version reach
  // 1.1.0, this value has to rise with it.
  cached["minimum"] = "1.1.0";
  cached["download_url"] = "https://downloads.example/sorvia-1.1.0.exe";
  cached["notes"] = "Packages open faster on phones, and a fix for photos with long names.";
  writeFileDirect(blocked.path() / kUpdatePolicyFile, toCompactJson(cached));
  const auto blockingPolicy = std::make_shared<UpdatePolicy>(scripted.api, blocked.path(), scripted.scheduler);
  // Takes the block from the file written above, so the file has to be in place first.
  blockingPolicy->load();

  // Each picture from a fresh window: the step and its error as a user reaches them.
  using Reach = std::function<void(QWidget&)>;
  const std::vector<std::pair<const char*, Reach>> signInStates = {
      {"auth-sign-in-error",
       [&](QWidget& root) {
         type(root, "auth-login", "ada@example.com");
         type(root, "auth-password", "not my password");
         // Queued before the click, because the click is what sends the login that is to fail.
         scripted.api->failNext("login", SorviaException(SorviaFailureKind::invalid,
                                                            "These details don't match an account.",
                                                            {{"login", "These details don't match an account."}}));
         click(root, "auth-submit");
       }},
      {"auth-create-error",
       [&](QWidget& root) {
         click(root, "auth-to-create");
         type(root, "auth-name", "Ada Tester");
         type(root, "auth-username", "ada");
         type(root, "auth-email", "ada@example.com");
         type(root, "auth-password", "short");
         scripted.api->failNext(
             "register",
             SorviaException(SorviaFailureKind::invalid, "That username is taken.",
                             {{"username", "That username is taken."}, {"email", "That email is already in use."}}));
         // The short password fails its check first; once longer, the server answers.
         click(root, "auth-submit");
         // Added to the text already there: "short" becomes "short and longer", 16 characters. The
         // failure queued for "register" is still waiting, as the first submit never reached the
         // server.
         type(root, "auth-password", " and longer");
         click(root, "auth-submit");
       }},
      {"auth-code-error",
       [&](QWidget& root) {
         click(root, "auth-to-create");
         type(root, "auth-name", "Ada Tester");
         type(root, "auth-username", "ada_tester");
         type(root, "auth-email", "ada@example.com");
         type(root, "auth-password", "correct horse");
         // No failure is queued this time, so registering succeeds and the page goes on to the
         // code step.
         click(root, "auth-submit");
         // The code itself brings the error here, with a letter among its digits.
         type(root, "auth-code", "12a4");
         click(root, "auth-submit");
       }},
  };

  harness.everyLook(test::kWindowSizes, [&](const test::Look&) {
    // The first option, the project repository, stays null: neither gate lets the project list
    // show.
    const auto window = [&](std::shared_ptr<UpdatePolicy> shownPolicy) {
      return std::make_unique<test::ShellWindow>(harness,
                                                 test::ShellWindow::Options{nullptr, scripted.account, std::move(shownPolicy)});
    };
    for (const auto& [name, reach] : signInStates) {
      const auto shown = window(policy);
      reach(shown->window());
      shown->shoot(name);
    }
    // The temporary window lives until the end of this statement, so it is still open while its
    // picture is taken.
    window(blockingPolicy)->shoot("update-required");
  });
  return harness.exitCode();
}
