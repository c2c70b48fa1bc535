// Opening a project from the list: the list pushes the screen its factory makes, and reloads
// once that screen is popped. A project just created opens the same way, and the list reloads
// only after its screen is closed.

#include <QPushButton>
#include <QtTest>

#include "tests/ui/projects/fake_project_services.h"
#include "ui/kit/animation.h"
#include "ui/kit/screen_stack.h"
#include "ui/projects/project_list_page.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;

namespace {

struct Window {
  QWidget window;
  kit::ScreenStack* stack = new kit::ScreenStack(&window);
  kit::FakeClock clock;
  FakeListServices fake;
  std::vector<std::string> opened;
  ProjectListPage* page = nullptr;

  explicit Window(CreatePageFactory create = {}) {
    window.resize(1200, 800);
    stack->resize(window.size());
    page = new ProjectListPage(fake.services(), {}, std::nullopt, std::move(create), clock);
    page->setWorkspacePageFactory([this](const Project& project) {
      opened.push_back(project.projectId);
      auto* screen = new QWidget;
      screen->setObjectName("workspace-of-" + QString::fromStdString(project.projectId));
      return screen;
    });
    stack->pushScreen(page);
    window.show();
    page->start();
    answer(fake.lists[0], {kAnna});
    for (auto& summary : fake.summaries) {
      if (!summary.settled()) summary.resolve(ProjectSummary{});
    }
    settleEvents();
  }
};

}  // namespace

class OpenProjectTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { kit::setAnimationScale(0); }
  void openPushesThenReloadsOnPop();
  void createdProjectOpensBeforeTheReload();
};

void OpenProjectTest::openPushesThenReloadsOnPop() {
  Window w;
  QTest::mouseClick(w.window.findChild<QPushButton*>(QString::fromStdString("open-project-" + kAnna.projectId)),
                    Qt::LeftButton);
  settleEvents();
  QCOMPARE(w.opened, std::vector<std::string>{kAnna.projectId});
  QCOMPARE(w.stack->depth(), 2);
  QCOMPARE(w.fake.lists.size(), 1u);
  w.stack->pop();
  settleEvents();
  QCOMPARE(w.fake.lists.size(), 2u);
  answer(w.fake.lists[1], {kAnna});
}

void OpenProjectTest::createdProjectOpensBeforeTheReload() {
  kit::ScreenStack* stack = nullptr;
  Window w([&stack] {
    // A create page that pops at once with the new project.
    auto* create = new QWidget;
    QTimer::singleShot(0, create, [&stack] { stack->pop(QVariant::fromValue(kBen)); });
    return create;
  });
  stack = w.stack;
  QTest::mouseClick(w.window.findChild<QPushButton*>("header-new-project"), Qt::LeftButton);
  settleEvents();
  QCOMPARE(w.opened, std::vector<std::string>{kBen.projectId});
  QCOMPARE(w.fake.lists.size(), 1u);
  w.stack->pop();
  settleEvents();
  QCOMPARE(w.fake.lists.size(), 2u);
  answer(w.fake.lists[1], {kAnna, kBen});
}

QTEST_MAIN(OpenProjectTest)
#include "open_project_test.moc"
