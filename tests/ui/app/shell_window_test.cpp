// The signed-in program's window over a project on disk, used as a photographer and a screen
// reader use it: pointer input through the window, the accessibility tree walked from the
// window down.

#include <QAbstractButton>
#include <QtTest>

#include <memory>

#include "core/project/project_repository.h"
#include "tests/ui/accessibility_walk.h"
#include "tests/ui/app/root_fixture.h"
#include "tests/ui/window_pointer.h"
#include "ui/app/lumorra.h"
#include "ui/kit/animation.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/testing.h"
#include "ui/projects/project_list_page.h"
#include "ui/shell/pop_to_projects.h"

namespace sorvia::app {

namespace {

constexpr int kWait = 60'000;  // ms: a bound for a loaded machine, not a time limit

// What a screen reader meets under root: each shown control's role, name and whether it can
// be used, in the order of the walk.
QStringList readerSees(QWidget* root) {
  QStringList seen;
  ui::test::walkAccessible(root, [&](QAccessibleInterface* at) {
    if (!ui::test::interactiveRole(at->role())) return;
    seen << QStringLiteral("%1 %2%3")
                .arg(at->role())
                .arg(at->text(QAccessible::Name), at->state().disabled ? QStringLiteral(" (disabled)") : QString());
  });
  return seen;
}

}  // namespace

class ShellWindowTest : public QObject {
  Q_OBJECT

  kit::FakeClock clock_;
  kit::JobRegistry jobs_;
  std::unique_ptr<test::SignedInRoot> signedIn_;
  std::string projectId_;

  Lumorra& root() { return signedIn_->root(); }
  QWidget& window() { return root(); }

  QWidget* shown(const QString& key) {
    for (QWidget* widget : window().findChildren<QWidget*>(key)) {
      if (widget->isVisible()) return widget;
    }
    return nullptr;
  }

  // Clicks the control with the key through the window once it is shown.
  void tap(const QString& key) {
    QTRY_VERIFY2_WITH_TIMEOUT(shown(key) != nullptr, qPrintable(key), kWait);
    ui::test::click(shown(key));
    kit::settleEvents();
  }

  kit::ScreenStack& stack() { return *root().shell()->stack(); }

  void openWorkspace() {
    tap(QStringLiteral("open-project-") + QString::fromStdString(projectId_));
    QTRY_VERIFY_WITH_TIMEOUT(stack().depth() == 2 && shown(QStringLiteral("workspace-page")), kWait);
  }

  // Lets the walk back to the project list run its pauses.
  void runWalk() {
    for (int round = 0; round < ui::kPopToProjectsRounds; ++round) {
      clock_.advance(ui::kPopToProjectsInterval);
      kit::settleEvents();
    }
  }

  void resizeAndBack(QSize to) {
    const QSize size = window().size();
    window().resize(to);
    kit::settleEvents();
    window().resize(size);
    kit::settleEvents();
  }

 private slots:
  void initTestCase() { kit::setAnimationScale(0); }

  void init() {
    signedIn_ = std::make_unique<test::SignedInRoot>(clock_, jobs_, [this](const std::filesystem::path& data) {
      ProjectRepository repository(data / "projects", systemNow);
      projectId_ = repository.create(NewProject{"Album Müller", "Anna Müller", "Wedding", 10, 20, 5, 5}).projectId;
    });
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
  }

  void cleanup() { signedIn_.reset(); }

  // The sidebar's entries are buttons, the one of the place shown marked selected.
  void sidebarEntriesAreButtonsMarkedSelected() {
    const auto entry = [this](const QString& name) {
      return ui::test::findAccessible(&window(), QAccessible::Button, name);
    };
    QVERIFY(entry(QStringLiteral("Projects")) && entry(QStringLiteral("Projects"))->state().selected);
    QVERIFY(entry(QStringLiteral("Accounts")) && !entry(QStringLiteral("Accounts"))->state().selected);

    QVERIFY(ui::test::doAccessibleAction(entry(QStringLiteral("Accounts")), QAccessibleActionInterface::pressAction()));
    kit::settleEvents();
    QTRY_VERIFY_WITH_TIMEOUT(entry(QStringLiteral("Settings")) && entry(QStringLiteral("Settings"))->state().selected,
                             kWait);
    QVERIFY(entry(QStringLiteral("Profile")) && !entry(QStringLiteral("Profile"))->state().selected);
    for (const QString& name : {QStringLiteral("Back"), QStringLiteral("Log out")}) {
      QVERIFY2(entry(name) && !entry(name)->state().selected, qPrintable(name));
    }
    // None is a tab: the sidebar is no tab bar.
    ui::test::walkAccessible(root().shell()->sidebar(), [](QAccessibleInterface* at) {
      QVERIFY2(at->role() != QAccessible::PageTab, qPrintable(at->text(QAccessible::Name)));
    });
  }

  // While a dialog covers the window, a screen reader meets the dialog alone, as under a modal
  // window; once it has closed, the page again as it was.
  void aDialogHidesThePageUnderItFromAScreenReader() {
    openWorkspace();
    const QStringList before = readerSees(&window());
    QVERIFY(before.contains(QStringLiteral("%1 Projects").arg(QAccessible::Button)));
    const QString importButton = QStringLiteral("%1 Import customer selection").arg(QAccessible::Button);
    QVERIFY(before.contains(importButton));

    tap(QStringLiteral("project-details"));
    QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("details-dialog")), kWait);
    const QStringList covered = readerSees(&window());
    QCOMPARE(covered, readerSees(shown(QStringLiteral("details-dialog"))));
    QVERIFY(covered.contains(QStringLiteral("%1 Close").arg(QAccessible::Button)));
    QVERIFY(!covered.contains(importButton));
    // Nor does a reader find the page when it looks at a point of it.
    QAccessibleInterface* windowReader = QAccessible::queryAccessibleInterface(&window());
    QWidget* sidebar = root().shell()->sidebar();
    const QPoint inSidebar = sidebar->mapToGlobal(sidebar->rect().center());
    QAccessibleInterface* atPoint = windowReader->childAt(inSidebar.x(), inSidebar.y());
    QVERIFY(atPoint == nullptr || atPoint->object() != root().updateGate());

    QAccessibleInterface* close = ui::test::findAccessible(&window(), QAccessible::Button, QStringLiteral("Close"));
    QVERIFY(ui::test::doAccessibleAction(close, QAccessibleActionInterface::pressAction()));
    QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("details-dialog")), kWait);
    kit::settleEvents();
    QCOMPARE(readerSees(&window()), before);
  }

  // "Projects" goes back to the project list from a workspace reached again through the account
  // pages' "Back", whatever happened there.
  void projectsAfterTheAccountPagesGoesHome_data() {
    QTest::addColumn<QStringList>("inAccounts");  // the controls used there, in order
    QTest::addColumn<QSize>("resized");            // a size the window had meanwhile, or none
    QTest::addColumn<bool>("resizedOnWorkspace");  // the resize came after "Back"
    const QStringList dark{QStringLiteral("settings-theme-dark")};
    QTest::newRow("straight back") << QStringList() << QSize() << false;
    QTest::newRow("after a theme switch") << dark << QSize() << false;
    QTest::newRow("after 900x700 and back") << QStringList() << QSize(900, 700) << false;
    QTest::newRow("after both") << dark << QSize(900, 700) << false;
    QTest::newRow("theme, then 900x700 and back on the workspace") << dark << QSize(900, 700) << true;
    QTest::newRow("theme, then 899x700 and back on the workspace") << dark << QSize(899, 700) << true;
    QTest::newRow("through every section")
        << QStringList{QStringLiteral("nav-account-profile"), QStringLiteral("nav-account-updates"),
                       QStringLiteral("nav-account-settings")}
        << QSize() << false;
  }

  void projectsAfterTheAccountPagesGoesHome() {
    QFETCH(QStringList, inAccounts);
    QFETCH(QSize, resized);
    QFETCH(bool, resizedOnWorkspace);
    openWorkspace();
    QPointer<QWidget> workspace = stack().top();

    tap(QStringLiteral("nav-accounts"));
    for (const QString& key : inAccounts) tap(key);
    if (resized.isValid() && !resizedOnWorkspace) resizeAndBack(resized);
    tap(QStringLiteral("nav-account-back"));
    QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("workspace-page")) == workspace, kWait);
    if (resized.isValid() && resizedOnWorkspace) resizeAndBack(resized);

    tap(QStringLiteral("nav-projects"));
    runWalk();
    QTRY_VERIFY_WITH_TIMEOUT(stack().depth() == 1, kWait);
    QVERIFY(qobject_cast<ui::ProjectListPage*>(stack().top()) != nullptr ||
            stack().top()->findChild<ui::ProjectListPage*>() != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!workspace, kWait);
    QVERIFY(shown(QStringLiteral("open-project-") + QString::fromStdString(projectId_)));
  }
};

}  // namespace sorvia::app

QTEST_MAIN(sorvia::app::ShellWindowTest)
#include "shell_window_test.moc"
