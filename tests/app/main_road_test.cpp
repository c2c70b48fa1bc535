// The assembled program as the photographer meets it: the root window built as main() builds it,
// over a data folder of its own and the development server on a free port, with the folder and
// file dialogs answered by stand-ins. Every step goes through the window's input alone and checks
// what the window shows and what is on disk. The steps share the one window and run in order.

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "core/account/http_sorvia_api.h"
#include "core/arrange/finish_draft_store.h"
#include "core/package/package.h"
#include "core/project/project_repository.h"
#include "core/selection/import_store.h"
#include "core/util/hash.h"
#include "tests/account/account_test_support.h"
#include "tests/ui/accessibility_walk.h"
#include "tests/ui/customer_program.h"
#include "tests/ui/projects/project_fixtures.h"
#include "ui/app/app_main.h"
#include "ui/app/core_startup.h"
#include "ui/gallery/editor_drag.h"
#include "ui/gallery/gallery_widget.h"
#include "ui/gallery/pages_panel.h"
#include "ui/kit/animation.h"
#include "ui/kit/folder_picker.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/testing.h"
#include "ui/workspace/ready_card.h"
#include "ui/workspace/workspace_page.h"

using namespace sorvia;
namespace fs = std::filesystem;

namespace {

constexpr int kWait = 60'000;  // ms: a bound for a slow shared machine, not a time limit

// What customers write: emoji, Chinese, Hebrew (right to left) and combining marks (e with a
// tilde above, a with an acute above and a dot below), none of which the program's font has.
const QString kCustomerName = QStringLiteral("Anna K \U0001F389 東京 שלום e\u0303 a\u0301\u0323");

// Answers the folder dialogs: the photo folder, or the output folder when the question is about
// where arranged photos go.
class AnsweringPicker : public kit::FolderPicker {
 public:
  QCoro::Task<std::optional<QString>> pickFolder(QWidget*, QString title, QString) override {
    titles.push_back(title);
    const fs::path& chosen = title.contains(QStringLiteral("arranged")) ? output : photos;
    co_return QString::fromStdString(chosen.string());
  }
  fs::path photos;
  fs::path output;
  QStringList titles;
};

// Every photo under folder by its relative path, with its hash; hidden folders left out.
std::map<std::string, std::string> photosUnder(const fs::path& folder) {
  std::map<std::string, std::string> found;
  if (!fs::exists(folder)) return found;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory() && it->path().filename().string().front() == '.') {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) found[fs::relative(it->path(), folder).generic_string()] = sha256OfFile(it->path());
  }
  return found;
}

// Every message the window's bottom bar showed since this was made, however short its stay: a
// message lasts a few seconds of real time, which a loaded machine may spend before the step
// gets to look.
class BarMessages : public QObject {
 public:
  explicit BarMessages(const QWidget& window) : bar_(kit::MessageBar::of(&window)) {
    if (bar_) bar_->installEventFilter(this);
  }

  bool saw(const QString& text) const { return seen_.contains(text); }
  QByteArray said() const { return bar_ ? ("the bottom bar said: " + seen_.join(" / ")).toUtf8() : "no bottom bar"; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Each message shows the bar anew, with its text set first.
    if (watched == bar_ && event->type() == QEvent::Show) {
      if (const auto* text = bar_->findChild<QLabel*>("message-bar-text")) seen_ << text->text();
    }
    return false;
  }

 private:
  QPointer<kit::MessageBar> bar_;
  QStringList seen_;
};

std::multiset<std::string> hashesOf(const std::map<std::string, std::string>& files) {
  std::multiset<std::string> hashes;
  for (const auto& entry : files) hashes.insert(entry.second);
  return hashes;
}

}  // namespace

class MainRoadTest : public QObject {
  Q_OBJECT

  test::DevServerProcess* server_ = nullptr;
  QTemporaryDir data_;
  fs::path base_;
  fs::path photos_;
  fs::path albums_;
  std::map<std::string, std::string> originals_;
  std::shared_ptr<AnsweringPicker> picker_ = std::make_shared<AnsweringPicker>();
  QString askedFile_;
  std::unique_ptr<QWidget> window_;
  std::string email_;
  QString projectId_;
  QString package_;
  QString code_;
  // What a screen reader could not name, by the screen it was met on.
  QStringList unnamed_;

  fs::path projectsRoot() const { return base_ / "TervaneDovrique" / "projects"; }

  app::StartupView::Start start() const {
    return [root = projectsRoot(), api = server_->apiBaseUrl()] { return app::startCoreServicesOver(root, api); };
  }

  // As runner/main.cpp does it, with this test's start.
  std::unique_ptr<QWidget> openWindow() {
    auto window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    app::main({}, *window, start());
    window->show();
    window->activateWindow();
    return window;
  }

  QWidget& window() { return *window_; }

  template <class T = QWidget>
  T* keyed(const QString& key) const {
    for (T* found : window_->findChildren<T*>(key)) {
      if (found->isVisible()) return found;
    }
    return nullptr;
  }

  // The keys of the visible controls, for the message of a failed wait.
  QByteArray shown() const {
    QStringList keys;
    for (const QWidget* widget : window_->findChildren<QWidget*>()) {
      if (widget->isVisible() && !widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_")) {
        keys << widget->objectName();
      }
    }
    keys.removeDuplicates();
    return keys.join(' ').toUtf8();
  }

  // The first visible control whose key matches.
  QWidget* matching(const QRegularExpression& key) const {
    for (QWidget* found : window_->findChildren<QWidget*>(key)) {
      if (found->isVisible()) return found;
    }
    return nullptr;
  }

  // What holds the control and cuts its middle off, or none: a control cut off is shown but out
  // of reach, and a click would land on whatever lies there instead.
  const QWidget* cutOffBy(const QWidget* target) const {
    for (const QWidget* inside = target; inside != window_.get(); inside = inside->parentWidget()) {
      const QWidget* holder = inside->parentWidget();
      if (!holder->rect().contains(inside->mapTo(holder, inside->rect().center()))) return holder;
    }
    return nullptr;
  }

  // Clicks the middle of the visible control with that key, through the window, once it is
  // enabled and in reach (a layout still settling may place it later).
  void click(const QString& key) {
    const auto why = [&] {
      const QWidget* target = keyed(key);
      if (!target) return key.toUtf8() + " among " + shown();
      if (!target->isEnabled()) return key.toUtf8() + " is disabled";
      const QWidget* holder = cutOffBy(target);
      if (!holder) return key.toUtf8();
      return key.toUtf8() + " is cut off by " + holder->metaObject()->className() + " " + holder->objectName().toUtf8();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(keyed(key) && keyed(key)->isEnabled() && !cutOffBy(keyed(key)), why().constData(), kWait);
    QWidget* target = keyed(key);
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, target->mapTo(window_.get(), target->rect().center()));
  }

  // Clicks the field and types into it through the window; text beyond Latin-1 (emoji, other
  // scripts), which no key of the test's keyboard gives, is pasted.
  void type(const QString& key, const QString& text) {
    click(key);
    QTRY_VERIFY_WITH_TIMEOUT(keyed(key) && keyed(key)->hasFocus(), kWait);
    auto* edit = keyed<QLineEdit>(key);
    QVERIFY(edit);
    QTest::keyClick(window_->windowHandle(), Qt::Key_A, Qt::ControlModifier);  // over what is there
    QTest::keyClick(window_->windowHandle(), Qt::Key_Delete);
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; })) {
      for (const QChar c : text) QTest::keyClick(window_->windowHandle(), c.toLatin1());
    } else {
      QGuiApplication::clipboard()->setText(text);
      QTest::keyClick(window_->windowHandle(), Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(edit->text(), text);
  }

  // The stage card's main button, by its label.
  void press(const QString& label) {
    QTRY_VERIFY_WITH_TIMEOUT(keyed<QAbstractButton>("card-primary") && keyed<QAbstractButton>("card-primary")->text() == label &&
                                 keyed("card-primary")->isEnabled(),
                             kWait);
    click("card-primary");
  }

  // Delivers what the window has posted: a widget added through a layout to a shown parent
  // shows only by a queued call, so a check that something is not shown reads the window after.
  static void delivered() {
    for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
  }

  // Notes every shown control a screen reader would meet without a name; the road goes on.
  void namedEverywhere(const QString& screen) {
    for (const QString& control : ui::test::unnamedControls(window_.get())) unnamed_ << screen + ": " + control;
  }

  // The shown control a screen reader finds by its role and name.
  QAccessibleInterface* reader(QAccessible::Role role, const QString& name) const {
    return ui::test::findAccessible(window_.get(), role, name);
  }

  // Carries out a control's action as a screen reader does, once the control is there; under
  // within, when given.
  void act(QAccessible::Role role, const QString& name,
           const QString& action = QAccessibleActionInterface::pressAction(), const QString& within = {}) {
    const auto found = [&]() -> QAccessibleInterface* {
      if (within.isEmpty()) return reader(role, name);
      QWidget* box = keyed(within);
      return box ? ui::test::findAccessible(box, role, name) : nullptr;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(found(), qPrintable(name + " among " + shown()), kWait);
    QVERIFY2(ui::test::doAccessibleAction(found(), action), qPrintable(name + ": " + action));
  }

  QString labelText(const QString& key) const {
    auto* label = keyed<QLabel>(key);
    return label ? label->text() : QString();
  }

  // Whether a visible label under the control with that key reads text.
  bool says(const QString& key, const QString& text, bool asBeginning = false) const {
    const QWidget* box = keyed(key);
    if (!box) return false;
    for (const QLabel* label : box->findChildren<QLabel*>()) {
      if (label->isVisible() && (asBeginning ? label->text().startsWith(text) : label->text() == text)) return true;
    }
    return false;
  }

  QPoint inWindow(const QWidget* widget, QPoint local) const { return widget->mapTo(window_.get(), local); }

  ui::EditorDragSession* dragSession() const { return window_->findChild<ui::EditorDragSession*>(); }

  // Whether the editor's drag runs and carries the photo.
  bool dragging(const std::string& photoId) const {
    const ui::EditorDragSession* session = dragSession();
    const auto* photos = session && session->active() ? std::get_if<ui::DragPhotos>(session->payload()) : nullptr;
    return photos && std::find(photos->photos.begin(), photos->photos.end(), photoId) != photos->photos.end();
  }

  // Drags the photo from its tile onto the control with that key, through the window as a hand
  // does: the press on the photo where the grid has it now, moves past the drag distance, then
  // over the target where it lies once the drag runs (the panel may move its cards then), and
  // the release only once the drag follows the pointer there, over the target that is there.
  void dragPhoto(const std::string& photoId, const QString& targetKey) {
    QWindow* handle = window_->windowHandle();
    const QString photo = QString::fromStdString(photoId);
    QTRY_VERIFY2_WITH_TIMEOUT(onItsTile(photoId), qPrintable("the tile of " + photo), kWait);
    const QPoint from = tileOf(photoId);
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QPoint at = from;
    while (!dragging(photoId) && (at - from).manhattanLength() <= 3 * QApplication::startDragDistance()) {
      at += QPoint(4, 0);
      QTest::mouseMove(handle, at);
    }
    QVERIFY2(dragging(photoId), qPrintable("no drag of " + photo + " began"));
    ui::EditorDragSession* session = dragSession();
    QVERIFY(session->ghost());
    const QPoint ghostOffset = session->ghost()->pos() - at;
    const auto overTarget = [&] {
      QWidget* target = keyed(targetKey);
      if (!target || !session->ghost()) return false;
      const QPoint aim = inWindow(target, target->rect().center());
      if (aim != at) {  // the first time, or the target has moved since
        for (int step = 1; step <= 6; ++step) QTest::mouseMove(handle, at + (aim - at) * step / 6);
        at = aim;
        return false;
      }
      return session->ghost()->pos() == at + ghostOffset;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(dragging(photoId) && overTarget(), qPrintable("the drag over " + targetKey), kWait);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
    QTRY_VERIFY_WITH_TIMEOUT(!dragSession()->active(), kWait);
  }

  ui::GalleryGridView* grid() const {
    auto* found = window_->findChild<ui::GalleryGridView*>();
    return found && found->isVisible() ? found : nullptr;
  }

  // The middle of a photo's tile in the gallery, in window coordinates.
  QPoint tileOf(const std::string& photoId) const {
    const QRect rect = grid()->rectForKey(QString::fromStdString("photo-" + photoId));
    return rect.isEmpty() ? QPoint() : inWindow(grid()->viewport(), rect.center());
  }

  // Whether the middle of the photo's tile is where the grid has the photo's picture now, so
  // that a press there lands on it: a view still changing may have moved it.
  bool onItsTile(const std::string& photoId) const {
    if (!grid() || tileOf(photoId).isNull()) return false;
    const QString key = grid()->keyAt(grid()->viewport()->mapFrom(window_.get(), tileOf(photoId)));
    return key == QString::fromStdString("mark-" + photoId);
  }

  std::vector<ImportedSelection> selections() const {
    return SelectionImportStore::forProjectsRoot(projectsRoot()).list(projectId_.toStdString());
  }

  std::vector<std::string> selectedIds() const {
    std::vector<std::string> ids;
    const std::vector<ImportedSelection> all = selections();
    for (const auto& photo : all.at(0).submission.photos) {
      if (photo.classification == "selected") ids.push_back(photo.photoId);
    }
    return ids;
  }

  DraftLoad draftOnDisk() const {
    const fs::path folder = ProjectRepository(projectsRoot(), systemNow).projectDirectory(projectId_.toStdString());
    return FinishDraftStore(folder, systemNow).load(selections().at(0));
  }

  // The theme switched in the settings and back to the screen it was switched from, which is
  // still there.
  void switchTheme(bool dark, const QString& shownKey) {
    click("nav-accounts");
    QTRY_VERIFY_WITH_TIMEOUT(keyed("settings-theme"), kWait);
    namedEverywhere("settings");
    click(dark ? "settings-theme-dark" : "settings-theme-light");
    QTRY_COMPARE_WITH_TIMEOUT(qApp->palette().color(QPalette::Window).lightness() < 128, dark, kWait);
    click("nav-account-back");
    QTRY_VERIFY2_WITH_TIMEOUT(keyed(shownKey), qPrintable(shownKey), kWait);
  }

  void signIn(const QString& password) {
    type("auth-login", QString::fromStdString(email_));
    type("auth-password", password);
    click("auth-submit");
  }

  void openProject() {
    click("open-project-" + projectId_);
    QTRY_VERIFY_WITH_TIMEOUT(keyed("workspace-page"), kWait);
  }

  void backToList() {
    click("workspace-back");
    QTRY_VERIFY_WITH_TIMEOUT(!keyed("workspace-page") && keyed("open-project-" + projectId_), kWait);
  }

 private Q_SLOTS:
  void initTestCase();
  void signInAfterAWrongPassword();
  void createProject();
  void choosePhotosScanAndPreview();
  void packageForTheCustomer();
  void customerAnswersThroughTheRelay();
  void checkForSelections();
  void rejectOneInTheViewer();
  void aScreenReaderChoosesAPhotoPutsItOnAPageAndOpensIt();
  void putPhotosOnPagesByDragAndDrop();
  void arrangeIntoTheOutputFolder();
  void undoTheArrangement();
  void closeDuringASaveAndStartAgain();
  void importASecondSelectionFromAFile();
  void completeTheProject();
  void secondCopyDoesNotStart();
  void startAgain();
  void killedMidArrangementShowsRecovery();
  void aScreenReaderNamedEveryControl();
  void cleanupTestCase();
};

void MainRoadTest::initTestCase() {
  kit::setAnimationScale(0);
  assets::initAssets();
  QVERIFY(data_.isValid());
  server_ = &test::devServer();
  base_ = fs::path(data_.path().toStdString());
  photos_ = base_ / "Photos" / "Hochzeit Müller #1";
  albums_ = base_ / "Albums";
  fs::create_directories(albums_);
  // Real photos under names a careless path handling would trip on.
  test::writePhotos(base_ / "made", 6, QSize(1200, 800));
  const std::vector<std::string> names{
      "IMG 0001.jpg", "Braut & Bräutigam.jpg", "#3 Kuss.jpg", ".früh.jpg", "Tänzer (2).JPG",
      std::string(120, 'l') + ".jpg"};
  fs::create_directories(photos_);
  int i = 0;
  for (const fs::directory_entry& made : fs::directory_iterator(base_ / "made")) {
    fs::copy_file(made.path(), photos_ / fs::u8path(names.at(i++)));
  }
  fs::copy_file(fs::path(SORVIA_SOURCE_DIR) / "tests/fixtures/photos/cmyk.jpg", photos_ / fs::u8path("Farbe – cmyk.jpg"));
  originals_ = photosUnder(photos_);
  QCOMPARE(originals_.size(), 7u);
  picker_->photos = photos_;
  picker_->output = albums_;
  ui::WorkspaceOutside outside;
  outside.picker = picker_;
  outside.ask = [this](QWidget*, QString, QString) -> QCoro::Task<std::optional<QString>> { co_return askedFile_; };
  outside.signing = {server_->signingUrl(), server_->apiBaseUrl()};
  ui::setWorkspaceOutside(outside);

  email_ = test::uniqueEmail();
  HttpSorviaApi api(server_->apiBaseUrl());
  test::createAccount(api, email_);
  window_ = openWindow();
}

void MainRoadTest::signInAfterAWrongPassword() {
  QTRY_VERIFY_WITH_TIMEOUT(keyed("auth-page"), kWait);
  namedEverywhere("sign-in");
  signIn("not the password");
  // Once, under the field the server names, not again in the error line.
  QTRY_COMPARE_WITH_TIMEOUT(labelText("auth-login-error"), QStringLiteral("These credentials do not match our records."), kWait);
  // The sign-in has ended, so all of its answer is on screen.
  QTRY_VERIFY_WITH_TIMEOUT(keyed("auth-submit") && keyed("auth-submit")->isEnabled(), kWait);
  delivered();
  QVERIFY(!keyed("auth-error"));
  namedEverywhere("sign-in refused");
  signIn(test::kPassword);
  QTRY_VERIFY2_WITH_TIMEOUT(keyed("header-new-project") || keyed("empty-create-project"),
                            (labelText("auth-login-error").toUtf8() + " / " + shown()).constData(), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(!keyed("auth-page"), kWait);
}

void MainRoadTest::createProject() {
  namedEverywhere("project list");
  click(keyed("empty-create-project") ? "empty-create-project" : "header-new-project");
  QTRY_VERIFY_WITH_TIMEOUT(keyed("create-card"), kWait);
  namedEverywhere("create project");
  type("create-project-name", "Wedding Anna");
  type("create-customer-name", kCustomerName);
  type("create-event-name", "Wedding");
  type("create-sheet-min", "1");
  type("create-sheet-max", "6");
  type("create-highlight-max", "2");
  type("create-creation-max", "2");
  click("create-project-submit");
  // A new project opens at once.
  QTRY_VERIFY2_WITH_TIMEOUT(keyed("workspace-page"), shown().constData(), kWait);
  const std::vector<Project> projects = ProjectRepository(projectsRoot(), systemNow).list();
  QCOMPARE(projects.size(), 1u);
  QCOMPARE(projects.front().projectName, std::string("Wedding Anna"));
  QCOMPARE(projects.front().sheetMax, 6);
  projectId_ = QString::fromStdString(projects.front().projectId);
}

void MainRoadTest::choosePhotosScanAndPreview() {
  QTRY_VERIFY_WITH_TIMEOUT(keyed("workspace-page"), kWait);
  namedEverywhere("workspace");
  press("Choose photo folder");
  QTRY_VERIFY_WITH_TIMEOUT(keyed<QAbstractButton>("card-primary") &&
                               keyed<QAbstractButton>("card-primary")->text() == "Create previews",
                           kWait);
  QTRY_COMPARE_WITH_TIMEOUT(ProjectRepository(projectsRoot(), systemNow).get(projectId_.toStdString())->sourceFolder,
                            std::optional<std::string>(photos_.string()), kWait);
  namedEverywhere("workspace with photos");
  const BarMessages messages(window());
  press("Create previews");
  QTRY_VERIFY_WITH_TIMEOUT(keyed<QAbstractButton>("card-primary") &&
                               keyed<QAbstractButton>("card-primary")->text() == "Create project package",
                           kWait);
  QVERIFY(photosUnder(photos_) == originals_);
  QTRY_VERIFY2_WITH_TIMEOUT(messages.saw(QStringLiteral("Previews are ready.")), messages.said().constData(), kWait);
}

void MainRoadTest::packageForTheCustomer() {
  press("Create project package");
  QTRY_VERIFY_WITH_TIMEOUT(keyed<ui::ReadyToSendCard>("ready-card") &&
                               keyed<ui::ReadyToSendCard>("ready-card")->shownCode().has_value(),
                           kWait);
  code_ = *keyed<ui::ReadyToSendCard>("ready-card")->shownCode();
  namedEverywhere("ready to send");
  QCOMPARE(code_.size(), 14);
  const std::optional<fs::path> package = latestPackageFile(projectsRoot(), projectId_.toStdString());
  QVERIFY(package);
  package_ = QString::fromStdString(package->string());
  const auto mailboxOpened = [this] {
    for (const test::DevServerRequest& request : server_->requests()) {
      if (request.method == "PUT" && request.path.find("/mailboxes/") != std::string::npos &&
          request.path.find(projectId_.toStdString()) != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  QTRY_VERIFY_WITH_TIMEOUT(mailboxOpened(), kWait);
  const QString listed = test::runCustomer({"list", package_, code_});
  QVERIFY(listed.contains("Braut & Bräutigam.jpg"));
  QVERIFY(photosUnder(photos_) == originals_);
}

void MainRoadTest::customerAnswersThroughTheRelay() {
  // The customer chooses the photos and leaves the pages to the photographer.
  const QString answer = data_.filePath("answer.json");
  const QString chosen = test::runCustomer({"select", package_, code_, "all", "photographer_finish", answer});
  QVERIFY2(QRegularExpression("submission (\\S+)").match(chosen).hasMatch(), qPrintable(chosen));
  QVERIFY(!test::runCustomer({"relay-post", QString::fromStdString(server_->apiBaseUrl()), package_, code_, answer}).isEmpty());
}

void MainRoadTest::checkForSelections() {
  backToList();
  // Searched in the scripts of the customer's name, the project stays; drawn with the system's
  // fallback fonts, the field shows what was typed.
  const QImage emptySearch = keyed("project-search")->grab().toImage();
  type("project-search", QStringLiteral("東京 שלום"));
  QTRY_VERIFY_WITH_TIMEOUT(keyed("open-project-" + projectId_), kWait);
  QVERIFY(keyed("project-search")->grab().toImage() != emptySearch);
  type("project-search", QStringLiteral("🎉 Caf\u00E9"));
  QTRY_VERIFY_WITH_TIMEOUT(keyed("no-search-results") && !keyed("open-project-" + projectId_), kWait);
  type("project-search", QString());
  QTRY_VERIFY_WITH_TIMEOUT(keyed("open-project-" + projectId_), kWait);
  switchTheme(true, "open-project-" + projectId_);
  const BarMessages messages(window());
  click("check-all-selections");
  QTRY_COMPARE_WITH_TIMEOUT(selections().size(), 1u, kWait);
  QCOMPARE(selectedIds().size(), originals_.size());
  openProject();
  switchTheme(false, "workspace-page");
  // The pages are the photographer's to make: the editor opens over the workspace by itself.
  QTRY_VERIFY2_WITH_TIMEOUT(grid() && !tileOf(selectedIds().front()).isNull(), shown().constData(), kWait);
  QTRY_VERIFY2_WITH_TIMEOUT(messages.saw(QStringLiteral("Received 1 customer selection.")), messages.said().constData(),
                            kWait);
  namedEverywhere("editor");
}

void MainRoadTest::rejectOneInTheViewer() {
  const std::string rejected = selectedIds().back();
  QTRY_VERIFY_WITH_TIMEOUT(onItsTile(rejected), kWait);
  QTest::mouseDClick(window_->windowHandle(), Qt::LeftButton, {}, tileOf(rejected));
  QTRY_VERIFY_WITH_TIMEOUT(keyed("photo-viewer"), kWait);
  namedEverywhere("viewer");
  QTest::keyClick(window_->windowHandle(), Qt::Key_Down);
  QTRY_VERIFY_WITH_TIMEOUT(draftOnDisk().draft && draftOnDisk().draft->bin().size() == 1, kWait);
  QCOMPARE(draftOnDisk().draft->bin().front(), rejected);
  click("viewer-close");
  QTRY_VERIFY_WITH_TIMEOUT(!keyed("photo-viewer") && grid(), kWait);
}

// Through the accessibility interfaces alone, as a screen-reader user works: a page made, a
// photo chosen and put on it, the photo opened, the customer's selections looked at. The
// edits are undone after, so the road goes on as it would have.
void MainRoadTest::aScreenReaderChoosesAPhotoPutsItOnAPageAndOpensIt() {
  using Action = QAccessibleActionInterface;
  QTRY_VERIFY_WITH_TIMEOUT(grid(), kWait);
  QVERIFY2(reader(QAccessible::Button, "Projects"), "the sidebar's entries are buttons");
  // Each account section through its entry, and back to the editor.
  act(QAccessible::Button, "Accounts");
  QTRY_VERIFY_WITH_TIMEOUT(keyed("nav-account-back"), kWait);
  // The sidebar is drawn again on each move: the names first.
  const auto sectionTabs = [&] {
    QStringList names;
    for (QWidget* tab : window_->findChildren<QWidget*>(QRegularExpression("^nav-account-"))) {
      if (tab->isVisible() && tab->objectName() != "nav-account-back" && tab->objectName() != "nav-account-logout") {
        names << tab->accessibleName();
      }
    }
    return names;
  };
  QTRY_VERIFY_WITH_TIMEOUT(!sectionTabs().isEmpty(), kWait);
  delivered();
  const QStringList sections = sectionTabs();
  for (const QString& section : sections) {
    act(QAccessible::Button, section);
    const auto opened = [&] {
      QAccessibleInterface* entry = reader(QAccessible::Button, section);
      return entry && entry->state().selected;
    };
    QTRY_VERIFY_WITH_TIMEOUT(opened(), kWait);
    namedEverywhere(section);
  }
  act(QAccessible::Button, "Back");
  QTRY_VERIFY_WITH_TIMEOUT(grid(), kWait);
  std::vector<std::string> ids = selectedIds();
  if (const DraftLoad draft = draftOnDisk(); draft.draft) {
    for (const std::string& binned : draft.draft->bin()) std::erase(ids, binned);
  }
  const QString name = [&] {
    const std::vector<ImportedSelection> all = selections();
    for (const auto& photo : all.at(0).submission.photos) {
      if (photo.photoId == ids.front()) return QString::fromStdString(photo.originalFilename);
    }
    return QString();
  }();
  act(QAccessible::Button, "New page");
  act(QAccessible::ListItem, name, Action::setFocusAction(), "gallery-grid");
  const auto chosen = [&] {
    QAccessibleInterface* item = grid() ? ui::test::findAccessible(grid(), QAccessible::ListItem, name) : nullptr;
    return item && item->state().selected;
  };
  QTRY_VERIFY_WITH_TIMEOUT(chosen(), kWait);
  act(QAccessible::ListItem, "Page 1", Action::showMenuAction(), "gallery-grid");
  QTRY_VERIFY_WITH_TIMEOUT(reader(QAccessible::MenuItem, "Move 1 selected photo here"), kWait);
  namedEverywhere("page menu");
  act(QAccessible::MenuItem, "Move 1 selected photo here");
  QTRY_VERIFY_WITH_TIMEOUT(draftOnDisk().draft && draftOnDisk().draft->pageCount() == 1 &&
                               draftOnDisk().draft->page(0) == std::vector<std::string>{ids.front()},
                           kWait);
  // Opened from the page it is on now; the viewer's filmstrip names it too.
  act(QAccessible::ListItem, "Page 1", Action::pressAction(), "gallery-grid");
  act(QAccessible::ListItem, name, Action::pressAction(), "gallery-grid");
  const auto shownInStrip = [&] {
    QWidget* strip = keyed("viewer-filmstrip");
    QAccessibleInterface* item = strip ? ui::test::findAccessible(strip, QAccessible::ListItem, name) : nullptr;
    return item && item->state().selected;
  };
  QTRY_VERIFY_WITH_TIMEOUT(shownInStrip(), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(keyed("viewer-close"), kWait);
  act(QAccessible::Button, keyed("viewer-close")->accessibleName());
  QTRY_VERIFY_WITH_TIMEOUT(!keyed("photo-viewer") && grid(), kWait);
  // The customer's selections, from the workspace's menu.
  QTRY_VERIFY_WITH_TIMEOUT(keyed("more-menu"), kWait);
  act(QAccessible::Button, keyed("more-menu")->accessibleName());
  act(QAccessible::MenuItem, "All customer selections");
  QTRY_VERIFY2_WITH_TIMEOUT(keyed("selections-dialog"), shown().constData(), kWait);
  namedEverywhere("all customer selections");
  act(QAccessible::Button, "Close", Action::pressAction(), "selections-dialog");
  QTRY_VERIFY_WITH_TIMEOUT(!keyed("selections-dialog"), kWait);
  // Back to the draft the road had: the move and the new page undone, with the keys of the
  // editor the photo's focus action went to.
  act(QAccessible::ListItem, name, Action::setFocusAction(), "gallery-grid");
  for (int i = 0; i < 2; ++i) QTest::keyClick(window_->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
  QTRY_VERIFY_WITH_TIMEOUT(draftOnDisk().draft && draftOnDisk().draft->pageCount() == 0, kWait);
}

void MainRoadTest::putPhotosOnPagesByDragAndDrop() {
  switchTheme(true, "pages-panel");
  // All but what was rejected in the viewer.
  std::vector<std::string> ids = selectedIds();
  if (const DraftLoad draft = draftOnDisk(); draft.draft) {
    for (const std::string& binned : draft.draft->bin()) std::erase(ids, binned);
  }
  click("new-folder");
  QTRY_VERIFY2_WITH_TIMEOUT(keyed("page-0"), shown().constData(), kWait);
  click("new-folder");
  QTRY_VERIFY_WITH_TIMEOUT(keyed("page-1"), kWait);
  // Every photo still to place onto the first page at once, then one of them on to the second.
  click("page-all");
  click("select-all");
  QTRY_VERIFY_WITH_TIMEOUT(!tileOf(ids.front()).isNull(), kWait);
  dragPhoto(ids.front(), "page-0");
  QTRY_COMPARE_WITH_TIMEOUT(labelText("page-0-count"), QString("%1 photos").arg(ids.size()), kWait);
  // A drop may leave the selection cleared already.
  if (keyed("selection-clear")) click("selection-clear");
  // Placed photos are shown by their page.
  click("page-0-select");
  QTRY_VERIFY_WITH_TIMEOUT(grid() && !tileOf(ids.back()).isNull(), kWait);
  dragPhoto(ids.back(), "page-1");
  QTRY_COMPARE_WITH_TIMEOUT(labelText("page-1-count"), QStringLiteral("1 photo"), kWait);
  namedEverywhere("editor with pages");
  QTRY_COMPARE_WITH_TIMEOUT(labelText("page-0-count"), QString("%1 photos").arg(ids.size() - 1), kWait);
  // Each edit is saved as made.
  QTRY_VERIFY_WITH_TIMEOUT(draftOnDisk().draft && draftOnDisk().draft->pageCount() == 2 &&
                               draftOnDisk().draft->page(1).size() == 1,
                           kWait);
  QCOMPARE(draftOnDisk().draft->page(0).size(), ids.size() - 1);
  QCOMPARE(draftOnDisk().draft->page(1).front(), ids.back());
}

void MainRoadTest::arrangeIntoTheOutputFolder() {
  click("arrange-photos");
  QTRY_VERIFY_WITH_TIMEOUT(keyed("arrange-go"), kWait);
  namedEverywhere("arrange");
  click("arrange-go");
  QTRY_VERIFY_WITH_TIMEOUT(keyed("project-finished-dialog"), kWait);
  namedEverywhere("project finished?");
  click("project-not-yet");
  const QString done = QString("Done. %1 photos were copied into 2 sheet folders.").arg(originals_.size() - 1);
  QTRY_VERIFY_WITH_TIMEOUT(says("arrange-success", done), kWait);
  namedEverywhere("arranged");
  // Byte-for-byte copies of every kept original, in two sheet folders; the originals untouched.
  std::map<std::string, std::string> kept = originals_;
  const std::string rejectedName = [&] {
    const std::vector<ImportedSelection> all = selections();
    const std::string rejected = draftOnDisk().draft->bin().front();
    for (const auto& photo : all.at(0).submission.photos) {
      if (photo.photoId == rejected) return photo.originalFilename;
    }
    return std::string();
  }();
  QVERIFY(kept.erase(rejectedName) == 1);
  std::map<std::string, std::string> arranged = photosUnder(albums_);
  std::set<fs::path> sheets;
  for (auto it = arranged.begin(); it != arranged.end();) {
    if (const fs::path ext = fs::path(it->first).extension(); ext == ".json" || ext == ".csv") {  // the run's own index
      it = arranged.erase(it);
      continue;
    }
    sheets.insert(fs::path(it->first).parent_path());
    ++it;
  }
  QStringList names;
  for (const auto& entry : arranged) names << QString::fromStdString(entry.first);
  QVERIFY2(hashesOf(arranged) == hashesOf(kept), qPrintable("arranged: " + names.join(", ")));
  QCOMPARE(sheets.size(), 2u);
  QVERIFY(photosUnder(photos_) == originals_);
}

void MainRoadTest::undoTheArrangement() {
  click("arrangements-button");
  QWidget* undo = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((undo = matching(QRegularExpression("^undo-arr_"))) && undo->isEnabled(),
                           kWait);
  click(undo->objectName());
  QTRY_VERIFY_WITH_TIMEOUT(keyed("undo-confirm"), kWait);
  namedEverywhere("undo");
  click("undo-go");
  const QString undone = QStringLiteral("Undone. The arranged folder was moved aside and is kept for 7 days.");
  QTRY_VERIFY_WITH_TIMEOUT(says("arrange-success", undone), kWait);
  QVERIFY(photosUnder(albums_).empty());
  QVERIFY(photosUnder(photos_) == originals_);
}

void MainRoadTest::closeDuringASaveAndStartAgain() {
  if (keyed("undo-confirm")) click("undo-cancel");
  QTest::keyClick(window_->windowHandle(), Qt::Key_Escape);
  QTRY_VERIFY_WITH_TIMEOUT(grid() && keyed("page-1"), kWait);
  // The photo of the second page back onto the first, and the window closed while that saves.
  const DraftLoad before = draftOnDisk();
  QVERIFY(before.draft && before.draft->pageCount() == 2 && before.draft->page(1).size() == 1);
  const std::string moved = before.draft->page(1).front();
  click("page-1-select");
  QTRY_VERIFY_WITH_TIMEOUT(!tileOf(moved).isNull(), kWait);
  dragPhoto(moved, "page-0");
  QTRY_COMPARE_WITH_TIMEOUT(labelText("page-0-count"), QString("%1 photos").arg(originals_.size() - 1), kWait);
  window_->close();
  QTRY_VERIFY_WITH_TIMEOUT(!window_->isVisible(), kWait);
  window_.reset();
  const DraftLoad saved = draftOnDisk();
  QVERIFY(saved.draft);
  QCOMPARE(saved.draft->page(0).size(), originals_.size() - 1);
  QVERIFY(saved.draft->page(1).empty());

  window_ = openWindow();
  QTRY_VERIFY_WITH_TIMEOUT(keyed("open-project-" + projectId_), kWait);
  QVERIFY(!keyed("auth-page"));
  openProject();
  QTRY_VERIFY_WITH_TIMEOUT(grid(), kWait);
  QTRY_COMPARE_WITH_TIMEOUT(labelText("page-0-count"), QString("%1 photos").arg(originals_.size() - 1), kWait);
}

void MainRoadTest::importASecondSelectionFromAFile() {
  // The editor stands over the workspace; with the side panel covered, the file import is in
  // the dialog of all selections.
  QTRY_VERIFY_WITH_TIMEOUT(grid(), kWait);
  askedFile_ = data_.filePath("second.json");
  const QString chosen = test::runCustomer({"select", package_, code_, "random", "complete_it_myself", askedFile_});
  QVERIFY2(QRegularExpression("submission (\\S+)").match(chosen).hasMatch(), qPrintable(chosen));
  click("more-menu");
  click("more-selections");
  QTRY_VERIFY_WITH_TIMEOUT(keyed("selections-dialog"), kWait);
  click("import-selection");
  QTRY_VERIFY_WITH_TIMEOUT(keyed("import-outcome-view"), kWait);
  QTRY_COMPARE_WITH_TIMEOUT(selections().size(), 2u, kWait);
  namedEverywhere("selection imported");
  click("selections-close");
  QTRY_VERIFY_WITH_TIMEOUT(!keyed("selections-dialog"), kWait);
}

void MainRoadTest::completeTheProject() {
  // The editor asks after an arrangement whether the project is finished.
  QTRY_VERIFY_WITH_TIMEOUT(grid() && keyed("page-1"), kWait);
  // The second page was emptied before the restart; an empty page is not arranged.
  const std::string moved = draftOnDisk().draft->page(0).back();
  click("page-0-select");
  QTRY_VERIFY_WITH_TIMEOUT(!tileOf(moved).isNull(), kWait);
  dragPhoto(moved, "page-1");
  QTRY_COMPARE_WITH_TIMEOUT(labelText("page-1-count"), QStringLiteral("1 photo"), kWait);
  click("arrange-photos");
  QTRY_VERIFY_WITH_TIMEOUT(keyed("arrange-go"), kWait);
  click("arrange-go");
  QTRY_VERIFY_WITH_TIMEOUT(keyed("project-finished-dialog"), kWait);
  namedEverywhere("complete the project");
  click("project-mark-complete");
  QTRY_VERIFY_WITH_TIMEOUT(ProjectRepository(projectsRoot(), systemNow).get(projectId_.toStdString())->completedAt,
                           kWait);
  QTRY_VERIFY_WITH_TIMEOUT(says("arrange-success", "Project complete. Its information is kept until ", true), kWait);
  // The crumb closes the editor onto the workspace, which shows the newer selection's stage.
  click("crumb-Wedding Anna");
  QTRY_VERIFY2_WITH_TIMEOUT(keyed("workspace-page") && !grid() && keyed("stage-card"), shown().constData(), kWait);
  namedEverywhere("workspace after the editor");
  switchTheme(false, "stage-card");
  backToList();
}

void MainRoadTest::secondCopyDoesNotStart() {
  // The first window holds the data folder; a second copy over it must not reach the projects.
  const std::unique_ptr<QWidget> second = openWindow();
  auto* view = second->findChild<app::StartupView*>();
  QVERIFY(view);
  QSignalSpy refused(view, &app::StartupView::anotherCopyRunning);
  QTRY_VERIFY_WITH_TIMEOUT(refused.count() > 0 || view->root(), kWait);
  QVERIFY2(!view->root(), "a second copy started over a data folder in use");
  // Said once the view has shown it, which comes after the refusal.
  const auto said = [&] {
    auto* message = second->findChild<QLabel*>("another-copy-running");
    return message && message->isVisible() ? message->text() : QString();
  };
  QTRY_COMPARE_WITH_TIMEOUT(said(), QStringLiteral("Sorvia is already running."), kWait);
  // The first copy still shows its screen.
  QVERIFY(keyed("open-project-" + projectId_) || keyed("workspace-page"));
}

void MainRoadTest::startAgain() {
  window_->close();
  QTRY_VERIFY_WITH_TIMEOUT(!window_->isVisible(), kWait);
  window_.reset();
  window_ = openWindow();
  // The session was kept in the credential store: straight to the list.
  QTRY_VERIFY_WITH_TIMEOUT(keyed("open-project-" + projectId_), kWait);
  QVERIFY(!keyed("auth-page"));
  // The list is shown, and with it what its banners would say.
  delivered();
  QVERIFY(!keyed("startup-info"));
  QVERIFY(photosUnder(photos_) == originals_);
}

void MainRoadTest::killedMidArrangementShowsRecovery() {
  window_->close();
  QTRY_VERIFY_WITH_TIMEOUT(!window_->isVisible(), kWait);
  window_.reset();
  const fs::path output = base_ / "Albums killed";
  fs::create_directories(output);
  QProcess child;
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QStringLiteral(SORVIA_ARRANGE_CRASH_CHILD), {"arrange-and-stall", QString::fromStdString(projectsRoot().string()),
                                                          projectId_, QString::fromStdString(output.string())});
  QVERIFY(child.waitForStarted());
  // Killed with the first photo copied and the rest still to come.
  QByteArray said;
  while (!said.contains("copying") && child.state() == QProcess::Running) {
    child.waitForReadyRead(100);
    said += child.readAll();
  }
  QVERIFY2(child.state() == QProcess::Running, said.constData());
#ifdef _WIN32
  child.kill();  // TerminateProcess: no chance to tidy up either
#else
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
#endif
  child.waitForFinished(-1);
  QCOMPARE(child.exitStatus(), QProcess::CrashExit);

  window_ = openWindow();
  QTRY_VERIFY_WITH_TIMEOUT(keyed("startup-info"), kWait);
  namedEverywhere("recovered at start");
  QTRY_VERIFY_WITH_TIMEOUT(says("startup-info", "Interrupted work was recovered"), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(
      says("startup-info", "1 interrupted arrangement(s) were safely rolled back; nothing was left half-done."), kWait);
  QVERIFY(photosUnder(output).empty());
  QVERIFY(photosUnder(photos_) == originals_);
  click("startup-info-dismiss");
  QTRY_VERIFY_WITH_TIMEOUT(!keyed("startup-info"), kWait);
}

void MainRoadTest::aScreenReaderNamedEveryControl() {
  unnamed_.removeDuplicates();
  for (const QString& control : unnamed_) qWarning().noquote() << "without a name:" << control;
  QVERIFY2(unnamed_.isEmpty(), qPrintable(QString("%1 controls without a name").arg(unnamed_.size())));
}

void MainRoadTest::cleanupTestCase() {
  window_.reset();
  // What the window's end woke runs to its end before the process does.
  kit::settleEvents();
  ui::setWorkspaceOutside(std::nullopt);
}

QTEST_MAIN(MainRoadTest)
#include "main_road_test.moc"
