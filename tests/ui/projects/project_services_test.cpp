// The real steps over a projects root of their own: they run on the pool and come back with
// the core's answers and failures.

#include <QTemporaryDir>
#include <QtTest>

#include "core/project/project_validation.h"
#include "ui/kit/testing.h"
#include "ui/projects/project_services.h"

using namespace sorvia;
using namespace sorvia::ui;

namespace {

// Runs a task to its end on the pool and the event loop.
template <typename T>
T finish(QCoro::Task<T> task) {
  std::optional<T> value;
  std::exception_ptr failure;
  auto run = [&]() -> QCoro::Task<> {
    try {
      value = co_await task;
    } catch (...) {
      failure = std::current_exception();
    }
  };
  auto running = run();
  kit::settleEvents();
  if (failure) std::rethrow_exception(failure);
  return std::move(*value);
}

}  // namespace

class ProjectServicesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void createListReopenErase();
};

void ProjectServicesTest::createListReopenErase() {
  QTemporaryDir root;
  const ProjectRepository repository(root.path().toStdString(), systemNow);
  const ProjectListServices services = realProjectListServices(repository, nullptr);
  QVERIFY(!services.deleteProjectShare);
  QVERIFY(finish(services.list()).empty());

  const CreateProjectCall create = realCreateProject(repository);
  QVERIFY_THROWS_EXCEPTION(ProjectValidationException, finish(create(NewProject{"  ", "", "", 1, 1, 1, 1})));
  const Project made = finish(create(NewProject{" Wedding ", "Anna", "", 8, 14, 2, 2}));
  QCOMPARE(made.projectName, std::string("Wedding"));

  const auto listed = finish(services.list());
  QCOMPARE(listed.size(), 1u);
  QCOMPARE(listed[0].projectId, made.projectId);
  QVERIFY(!finish(services.setCompleted(made.projectId, std::nullopt)).completedAt);
  QVERIFY_THROWS_EXCEPTION(ProjectStateError, finish(services.setCompleted("prj_" + std::string(32, 'f'), std::nullopt)));
  QCOMPARE(finish(services.loadSummary(made)).selectionCount, 0);
  QVERIFY(finish(services.openFolder(root.path().toStdString() + "/missing")).has_value());

  QVERIFY(finish(services.eraseProject(made)));
  QVERIFY(finish(services.list()).empty());
}

QTEST_GUILESS_MAIN(ProjectServicesTest)
#include "project_services_test.moc"
