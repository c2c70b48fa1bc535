// Renders the pages the gates show in place of the application, for a person to look at:
//
//   render_gate_screens <output folder>
//
// The sign-in page at each step with an error, and the update-required page; 1280 x 720 and
// 900 x 700, light and dark. Run offscreen in UTC (scripts/screenshots.sh); the server is
// scripted, nothing reaches a network.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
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
#include "tests/ui/app/root_fixture.h"
#include "ui/kit/animation.h"
#include "ui/theme/app_font.h"

namespace {

namespace fs = std::filesystem;
using namespace sorvia;

void type(QWidget& root, const char* key, const QString& text) {
  auto* edit = root.findChild<QLineEdit*>(key);
  edit->setFocus();
  QTest::keyClicks(edit, text);
}

void click(QWidget& root, const char* key) {
  root.findChild<QPushButton*>(key)->click();
  kit::settleEvents();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_gate_screens <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  kit::setAnimationScale(0);
  ui::installApplicationFont();

  bool ok = true;
  test::TempDir signedOut;
  test::SignInAccount scripted(signedOut.path());
  scripted.account->restore();
  const auto policy = std::make_shared<UpdatePolicy>(scripted.api, signedOut.path(), scripted.scheduler);

  test::TempDir blocked;
  Json cached = Json::object();
  cached["latest"] = "1.1.0";
  cached["minimum"] = "1.1.0";
  cached["download_url"] = "https://downloads.example/sorvia-1.1.0.exe";
  cached["notes"] = "Packages open faster on phones, and a fix for photos with long names.";
  writeFileDirect(blocked.path() / kUpdatePolicyFile, toCompactJson(cached));
  const auto blockingPolicy = std::make_shared<UpdatePolicy>(scripted.api, blocked.path(), scripted.scheduler);
  blockingPolicy->load();

  kit::FakeClock clock;
  kit::JobRegistry jobs;

  // Each picture from a fresh window: the step and its error as a user reaches them.
  using Reach = std::function<void(QWidget&)>;
  const std::vector<std::pair<const char*, Reach>> signInStates = {
      {"auth-sign-in-error",
       [&](QWidget& root) {
         type(root, "auth-login", "ada@example.com");
         type(root, "auth-password", "not my password");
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
         click(root, "auth-submit");
         type(root, "auth-code", "12a4");
         click(root, "auth-submit");
       }},
  };

  const std::vector<QSize> sizes = {{1280, 720}, {900, 700}};
  for (const auto& [mode, brightness] : {std::pair{ThemeMode::light, "light"}, std::pair{ThemeMode::dark, "dark"}}) {
    for (const QSize& size : sizes) {
      const auto save = [&](QWidget& root, const char* what) {
        const QString file = QString("%1/%2-%3x%4-%5.png").arg(folder, what).arg(size.width()).arg(size.height()).arg(brightness);
        if (!root.grab().save(file)) {
          std::fprintf(stderr, "render_gate_screens: cannot write %s\n", qPrintable(file));
          ok = false;
          return;
        }
        std::printf("%s\n", qPrintable(file));
      };
      const auto window = [&](const test::TempDir& data, std::shared_ptr<UpdatePolicy> shownPolicy) {
        auto view = std::make_unique<app::test::RootView>(data.path(), scripted.account, std::move(shownPolicy), clock, jobs);
        view->preferences->setThemeMode(mode);
        view->root->resize(size);
        kit::settleEvents();
        return view;
      };
      for (const auto& [name, reach] : signInStates) {
        const auto view = window(signedOut, policy);
        reach(*view->root);
        save(*view->root, name);
      }
      const auto view = window(blocked, blockingPolicy);
      save(*view->root, "update-required");
    }
  }
  return ok ? 0 : 1;
}
