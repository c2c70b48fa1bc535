// The real steps over a projects root of their own: they run on the pool and come back with
// the core's answers and failures.

#include <QTemporaryDir>
#include <QtTest>

#include "core/project/project_validation.h"
#include "ui/kit/testing.h"
#include "ui/projects/project_services.h"

using namespace sorvia;
using namespace sorvia::ui;

// Walks one project through its whole life on a real repository in a temporary directory: listed,
// created, reopened, summarised, erased. Calls go through the service functions and kit::finish,
// which hands back the value or rethrows the failure. The steps share that repository, so their
// order matters: the list must be empty before the create and after the erase.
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
  QVERIFY(kit::finish(services.list()).empty());

  const CreateProjectCall create = realCreateProject(repository);
  // A name of spaces only must fail and store nothing, or the later list would not hold exactly
  // one project.
  QVERIFY_THROWS_EXCEPTION(ProjectValidationException, kit::finish(create(NewProject{"  ", "", "", 1, 1, 1, 1})));
  const Project made = kit::finish(create(NewProject{" Wedding ", "Anna", "", 8, 14, 2, 2}));
  QCOMPARE(made.projectName, std::string("Wedding"));

  const auto listed = kit::finish(services.list());
  QCOMPARE(listed.size(), 1u);
  QCOMPARE(listed[0].projectId, made.projectId);
  QVERIFY(!kit::finish(services.setCompleted(made.projectId, std::nullopt)).completedAt);
  // A well-formed id that was never created.
  QVERIFY_THROWS_EXCEPTION(ProjectStateError, kit::finish(services.setCompleted("prj_" + std::string(32, 'f'), std::nullopt)));
  QCOMPARE(kit::finish(services.loadSummary(made)).selectionCount, 0);
  // A folder that cannot be opened is reported as a returned value, not as an exception.
  QVERIFY(kit::finish(services.openFolder(root.path().toStdString() + "/missing")).has_value());

  QVERIFY(kit::finish(services.eraseProject(made)));
  QVERIFY(kit::finish(services.list()).empty());
}

QTEST_GUILESS_MAIN(ProjectServicesTest)
#include "project_services_test.moc"
