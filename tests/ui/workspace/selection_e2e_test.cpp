// A customer's selection from package to sheet folders and back, through the real screens
// over the real peers: the workspace page makes the package, the customer's program posts its
// answer to the development server's relay, the project list's "Check for selections"
// receives it, the received-selections panel arranges it into the sheet folders and the
// arrangements list undoes that again.

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <set>

#include "assets/assets.h"
#include "core/account/account_service.h"
#include "core/project/project_repository.h"
#include "core/util/hash.h"
#include "tests/support/devserver_process.h"
#include "tests/ui/customer_program.h"
#include "tests/ui/projects/project_fixtures.h"
#include "tests/ui/workspace/page_steps.h"
#include "tests/ui/workspace/signed_in_account.h"
#include "ui/kit/animation.h"
#include "ui/kit/busy_circle.h"
#include "ui/kit/folder_picker.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/testing.h"
#include "ui/projects/project_list_controller.h"
#include "ui/projects/project_list_page.h"
#include "ui/shell/shell_controller.h"
#include "ui/shell/shell_scope.h"
#include "ui/workspace/ready_card.h"
#include "ui/workspace/selection_check.h"
#include "ui/workspace/workspace_page.h"

using namespace sorvia;
using namespace sorvia::ui;
namespace fs = std::filesystem;
using testing::press;
using testing::settleUntilIdle;

namespace {

constexpr int kWait = 120'000;  // ms: a bound for a slow shared machine, not a time limit

// Answers the folder dialogs as the photographer would: the photo folder, then where the sheets
// go.
class AnsweringPicker : public kit::FolderPicker {
 public:
  AnsweringPicker(fs::path photos, fs::path output) : photos_(std::move(photos)), output_(std::move(output)) {}
  QCoro::Task<std::optional<QString>> pickFolder(QWidget*, QString title, QString) override {
    titles.push_back(title);
    const fs::path& chosen = title.contains(QStringLiteral("arranged")) ? output_ : photos_;
    co_return QString::fromStdString(chosen.string());
  }
  QStringList titles;

 private:
  fs::path photos_;
  fs::path output_;
};

// Every photo file under folder, by its path relative to folder, with its hash; hidden folders
// (the undo's keeping place among them) are left out.
std::map<std::string, std::string> photosUnder(const fs::path& folder) {
  std::map<std::string, std::string> found;
  if (!fs::exists(folder)) return found;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename().string().front() == '.') {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && it->path().extension() == ".jpg") {
      found[fs::relative(it->path(), folder).generic_string()] = sha256OfFile(it->path());
    }
  }
  return found;
}

template <class T = QWidget>
T* keyed(const QWidget& window, const QString& key) {
  return window.findChild<T*>(key);
}

void click(const QWidget& window, const QString& key) {
  auto* button = keyed<QAbstractButton>(window, key);
  QVERIFY2(button, qPrintable(key));
  QVERIFY2(button->isEnabled(), qPrintable(key));
  QTest::mouseClick(button, Qt::LeftButton);
}

// Whether the arrange and undo message box shows text.
bool noticeSays(const QWidget& window, const QString& text) {
  const QWidget* notice = keyed(window, "arrange-success");
  if (!notice) return false;
  for (const QLabel* label : notice->findChildren<QLabel*>()) {
    if (label->text() == text) return true;
  }
  return false;
}

}  // namespace

class SelectionEndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    kit::setAnimationScale(0);
    assets::initAssets();
  }
  void postedSelectionIsArrangedAndUndoneThroughTheScreens();
};

void SelectionEndToEndTest::postedSelectionIsArrangedAndUndoneThroughTheScreens() {
  test::DevServerProcess& server = test::devServer();
  server.reset();
  QTemporaryDir data;
  const fs::path base = fs::path(data.path().toStdString());
  const fs::path root = base / "projects";
  const fs::path photos = base / "Photos" / "Wedding";
  const fs::path albums = base / "Albums";
  fs::create_directories(albums);
  test::writePhotos(photos, 6, QSize(640, 480));
  const std::map<std::string, std::string> originals = photosUnder(photos);
  QCOMPARE(originals.size(), 6u);
  ProjectRepository repository(root, systemNow);
  // Three photos a sheet at most: the customer's six fill two sheets.
  const Project project = repository.create({"Wedding Anna", "Anna K", "Wedding", 2, 3, 2, 2});
  const QString id = QString::fromStdString(project.projectId);

  // Signed in to the development server, as the shell's account is.
  testing::SignedInAccount signedIn(server);
  const std::shared_ptr<AccountService> account = signedIn.service;

  // The program's pages, but signed by this test's server and with the dialogs answered.
  auto picker = std::make_shared<AnsweringPicker>(photos, albums);
  kit::FakeClock clock;
  const SigningAddresses signing{server.signingUrl(), server.apiBaseUrl()};
  WorkspacePageFactory workspacePages = [&repository, &clock, account, picker, signing](const Project& shown) -> QWidget* {
    auto holder = std::make_shared<QPointer<QWidget>>();
    WorkspacePageServices services =
        realWorkspacePageServices(repository, [holder] { return *holder ? ShellScope::scopeOf(*holder) : nullptr; });
    services.workspace = WorkspaceServices::real(
        repository, [account] { return account->token(); }, kit::JobRegistry::instance(), picker,
        dialogFileQuestion(), signing);
    auto* page = new ProjectWorkspacePage(shown, std::move(services), clock);
    *holder = page;
    return page;
  };

  QWidget window;
  window.resize(1280, 720);
  kit::MessageBar bar(&window, clock);
  auto* stack = new kit::ScreenStack(&window);
  stack->resize(window.size());
  ShellController shell;
  new ShellScope(&window, &shell, account, nullptr, stack);
  QWidget* list = makeProjectListPage(repository, {}, std::nullopt, account, clock, workspacePages,
                                      selectionCheckerFactory(repository));
  stack->pushScreen(list);
  window.show();
  QTRY_VERIFY_WITH_TIMEOUT(keyed(window, "open-project-" + id), kWait);

  // The workspace makes the package and opens the project's mailbox.
  click(window, "open-project-" + id);
  QTRY_VERIFY_WITH_TIMEOUT(keyed<ProjectWorkspacePage>(window, "workspace-page"), kWait);
  auto* page = keyed<ProjectWorkspacePage>(window, "workspace-page");
  settleUntilIdle(page->controller());
  press(window, "Choose photo folder");
  settleUntilIdle(page->controller());
  press(window, "Create previews");
  settleUntilIdle(page->controller());
  press(window, "Create project package");
  settleUntilIdle(page->controller());
  QCOMPARE(page->controller()->stage(), WorkspaceStage::packageReady);
  const QString package = QString::fromStdString(page->controller()->state().package()->path);
  auto* ready = keyed<ReadyToSendCard>(window, "ready-card");
  QVERIFY(ready);
  QTRY_VERIFY_WITH_TIMEOUT(ready->shownCode().has_value(), kWait);
  const QString code = *ready->shownCode();
  const auto mailboxOpened = [&server, &project] {
    for (const test::DevServerRequest& request : server.requests()) {
      if (request.method == "PUT" && request.path.find("/mailboxes/") != std::string::npos &&
          request.path.find(project.projectId) != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  QTRY_VERIFY_WITH_TIMEOUT(mailboxOpened(), kWait);
  click(window, "workspace-back");
  QTRY_VERIFY_WITH_TIMEOUT(!keyed(window, "workspace-page"), kWait);

  // The customer answers with their own pages, through the relay alone.
  const QString answer = data.filePath("answer.json");
  const QString chosen = test::runCustomer({"select", package, code, "all", "complete_it_myself", answer});
  const QRegularExpressionMatch submission = QRegularExpression("submission (\\S+)").match(chosen);
  QVERIFY2(submission.hasMatch(), qPrintable(chosen));
  QVERIFY2(chosen.contains("pages 2"), qPrintable(chosen));
  const QString submissionId = submission.captured(1);
  QVERIFY(!test::runCustomer({"relay-post", QString::fromStdString(server.apiBaseUrl()), package, code, answer}).isEmpty());

  // The list's check receives it, turning its circle meanwhile.
  auto* listPage = static_cast<ProjectListPage*>(list);
  QTRY_VERIFY_WITH_TIMEOUT(readySummary(listPage->controller()->state().summaryOf(project.projectId)) &&
                               readySummary(listPage->controller()->state().summaryOf(project.projectId))->packagePath,
                           kWait);
  auto* check = keyed<QPushButton>(window, "check-all-selections");
  QVERIFY(check);
  QVERIFY(check->isVisible());
  QTest::mouseClick(check, Qt::LeftButton);
  QVERIFY(!check->isEnabled());
  QVERIFY(kit::busyIconOf(check) && kit::busyIconOf(check)->isVisible());
  QTRY_COMPARE_WITH_TIMEOUT(bar.text(), QStringLiteral("Received 1 customer selection."), kWait);
  QVERIFY(check->isEnabled());
  QVERIFY(!kit::busyIconOf(check));

  // The panel shows it with its arrange action.
  QTRY_VERIFY_WITH_TIMEOUT(keyed(window, "open-project-" + id), kWait);
  click(window, "open-project-" + id);
  QTRY_VERIFY_WITH_TIMEOUT(keyed<ProjectWorkspacePage>(window, "workspace-page"), kWait);
  page = keyed<ProjectWorkspacePage>(window, "workspace-page");
  settleUntilIdle(page->controller());
  QTRY_VERIFY_WITH_TIMEOUT(keyed(window, "all-selections"), kWait);
  click(window, "all-selections");
  QTRY_VERIFY_WITH_TIMEOUT(keyed(window, "selections-dialog"), kWait);
  QWidget* dialog = keyed(window, "selections-dialog");
  QVERIFY(dialog->findChild<QWidget*>("received-selections"));
  auto* heading = dialog->findChild<QLabel*>("received-heading");
  QVERIFY(heading);
  QCOMPARE(heading->text(), QStringLiteral("Received selection"));
  const QString arrangeKey = "arrange-pages-" + submissionId;
  QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QPushButton*>(arrangeKey), kWait);
  QCOMPARE(dialog->findChild<QPushButton*>(arrangeKey)->text(), QStringLiteral("Arrange Photos"));

  // Arranging: the output folder asked for once, the confirmation answered, the copies made.
  click(window, arrangeKey);
  QTRY_VERIFY_WITH_TIMEOUT(keyed(window, "arrange-confirm"), kWait);
  QCOMPARE(picker->titles.size(), 2);  // the photo folder, then the output folder
  click(window, "arrange-go");
  QTRY_VERIFY_WITH_TIMEOUT(keyed(window, "arrange-success"), kWait);
  QVERIFY(!keyed(window, "arrange-progress"));
  QVERIFY(noticeSays(window, "Done. 6 photos were copied into 2 sheet folders."));

  // Every copy is byte for byte one of the originals, each original copied once, in two sheets.
  const std::map<std::string, std::string> arranged = photosUnder(albums);
  QCOMPARE(arranged.size(), originals.size());
  std::multiset<std::string> copiedHashes;
  std::set<fs::path> sheets;
  for (const auto& [path, hash] : arranged) {
    copiedHashes.insert(hash);
    sheets.insert(fs::path(path).parent_path());
  }
  std::multiset<std::string> originalHashes;
  for (const auto& entry : originals) originalHashes.insert(entry.second);
  QVERIFY(copiedHashes == originalHashes);
  QCOMPARE(sheets.size(), 2u);
  QVERIFY(photosUnder(photos) == originals);

  // The arrangements list shows the run; its undo takes the sheets back.
  dialog = keyed(window, "selections-dialog");
  QVERIFY(dialog);
  QList<QWidget*> runs;
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        runs.clear();
        for (QWidget* w : dialog->findChildren<QWidget*>(QRegularExpression("^arrangement-arr_"))) runs << w;
        return runs.size() == 1;
      }(),
      kWait);
  const QString arrangementId = runs.front()->objectName().mid(QStringLiteral("arrangement-").size());
  QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QPushButton*>("undo-" + arrangementId) &&
                               dialog->findChild<QPushButton*>("undo-" + arrangementId)->isEnabled(),
                           kWait);
  click(window, "undo-" + arrangementId);
  QTRY_VERIFY_WITH_TIMEOUT(keyed(window, "undo-confirm"), kWait);
  click(window, "undo-go");
  QTRY_VERIFY_WITH_TIMEOUT(
      noticeSays(window, "Undone. The arranged folder was moved aside and is kept for 7 days."), kWait);
  QVERIFY(photosUnder(albums).empty());
  for (const fs::directory_entry& left : fs::directory_iterator(albums)) {
    QVERIFY2(left.path().filename().string().front() == '.', left.path().c_str());  // only the kept-aside copy
  }
  QVERIFY(photosUnder(photos) == originals);

  click(window, "selections-close");
  QTRY_VERIFY_WITH_TIMEOUT(!keyed(window, "selections-dialog"), kWait);
  click(window, "workspace-back");
  QTRY_VERIFY_WITH_TIMEOUT(!keyed(window, "workspace-page"), kWait);
  kit::settleEvents();
}

QTEST_MAIN(SelectionEndToEndTest)
#include "selection_e2e_test.moc"
