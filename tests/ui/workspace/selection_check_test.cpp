// The project list's per-project check: a project that is gone is skipped before its mailbox
// is read, the workflow's silent outcome becomes the run's count, and a mailbox that could not
// be read fails the check with the words the workspace's own check shows.

#include <QtTest>

#include "core/account/sorvia_exception.h"
#include "core/relay/selection_relay.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/kit/testing.h"
#include "ui/workspace/selection_check.h"
#include "ui/workspace/selection_workflow.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::testing;
using kit::settleEvents;

// Each test starts one check as a coroutine on a Bench, whose fakes hold the relay and import
// calls open until the test answers them. The test then settles the event loop, so the coroutine
// moves on to its next call or ends. What it left in the bench's outcome or failure is compared
// last, together with which relay calls were made.
Q_DECLARE_METATYPE(sorvia::ui::SelectionCheckOutcome)

namespace {

Project anna() {
  Project p;
  p.projectId = "prj_" + std::string(32, 'c');
  p.projectName = "Anna";
  return p;
}

ImportedSelection selectionOf(std::string id) {
  ImportedSelection s;
  s.submission.submissionId = std::move(id);
  s.intact = true;
  return s;
}

// The coroutine writes through a pointer to its bench, so a bench must stay in place while a check
// runs. The destructor body runs before the members are destroyed, which is why open calls are
// ended there.
struct Bench {
  kit::JobRegistry jobs;
  FakeWorkspaceServices fake{jobs};
  FakeRelay relay;
  bool there = true;
  std::optional<SelectionCheckOutcome> outcome;
  std::optional<QString> failure;  // what the failed check said
  QCoro::Task<> running;

  Bench() { fake.listImports.answerAlways({}); }
  ~Bench() { failWhatIsOpen(relay.collect, relay.acknowledge, fake.importBytes); }

  // Sets outcome or failure, not both. An exception of another type is not caught here and leaves
  // both empty, so the comparisons in the tests fail.
  static QCoro::Task<> checking(Bench* b) {
    auto check = selectionChecker(b->fake.imports(), b->relay.access(),
                                  [b](std::string) -> QCoro::Task<bool> { co_return b->there; });
    // The temporary project is gone after this statement, before the await below, so the checker
    // may not rely on a reference to it once it has suspended.
    auto one = check(anna());
    try {
      b->outcome = co_await one;
    } catch (const SelectionCheckFailed& failed) {
      b->failure = QString::fromStdString(failed.what());
    }
  }
  void start() {
    running = checking(this);
    settleEvents();
  }
};

}  // namespace

class SelectionCheckTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void goneProjectIsSkipped();
  void outcomes_data();
  void outcomes();
};

void SelectionCheckTest::goneProjectIsSkipped() {
  Bench b;
  b.there = false;
  b.start();
  QCOMPARE(b.outcome, std::optional(SelectionCheckOutcome::nothing));
  // An empty mailbox gives the same outcome, so only the count of collect calls shows that the
  // project was skipped.
  QCOMPARE(b.relay.collect.asked().size(), 0u);
}

void SelectionCheckTest::outcomes_data() {
  // 0 nothing new, 1 received, 2 refused, 3 no access code, 4 server out of reach, 5 anything else
  QTest::addColumn<int>("answer");
  QTest::addColumn<SelectionCheckOutcome>("expected");
  QTest::addColumn<QString>("failure");  // empty: the check did not fail
  QTest::newRow("nothing new") << 0 << SelectionCheckOutcome::nothing << "";
  QTest::newRow("received") << 1 << SelectionCheckOutcome::received << "";
  QTest::newRow("refused") << 2 << SelectionCheckOutcome::problem << "";
  QTest::newRow("without an access code there is no mailbox") << 3 << SelectionCheckOutcome::nothing << "";
  // Where a failure text is given, the expected outcome is just a filler that outcomes() does not
  // compare.
  QTest::newRow("server out of reach")
      << 4 << SelectionCheckOutcome::nothing << "Can't reach Sorvia. Check your internet connection and try again.";
  QTest::newRow("anything else") << 5 << SelectionCheckOutcome::nothing
                                 << QString::fromStdString(selection_texts::checkFailed);
}

void SelectionCheckTest::outcomes() {
  QFETCH(int, answer);
  QFETCH(SelectionCheckOutcome, expected);
  QFETCH(QString, failure);
  Bench b;
  b.start();
  QCOMPARE(std::get<0>(b.relay.collect.asked().at(0)).projectId, anna().projectId);
  if (answer == 3) {
    b.relay.collect.fail(std::make_exception_ptr(RelayUnavailable()));
  } else if (answer == 4) {
    b.relay.collect.fail(std::make_exception_ptr(SorviaException(SorviaFailureKind::network)));
  } else if (answer == 5) {
    b.relay.collect.fail(std::make_exception_ptr(std::runtime_error("disk gone")));
  } else if (answer == 0) {
    b.relay.collect.answer({});
  } else {
    b.relay.collect.answer({InboxItem{4, "{}"}});
    // The import is asked for only after the coroutine resumes with the collected item, so events
    // are settled before each next answer.
    settleEvents();
    SelectionImportStoreResult result;
    result.status = answer == 1 ? SelectionImportStatus::imported : SelectionImportStatus::rejected;
    if (answer == 1) result.selection = selectionOf("sub_4");
    b.fake.importBytes.answer(result);
    settleEvents();
    b.relay.acknowledge.answer();
  }
  settleEvents();
  if (failure.isEmpty()) {
    QCOMPARE(b.outcome, std::optional(expected));
    QCOMPARE(b.failure, std::nullopt);
  } else {
    QCOMPARE(b.outcome, std::nullopt);
    QCOMPARE(b.failure, std::optional(failure));
  }
  // Only an imported item is acknowledged: answer 1 gives one call, while a refused item (answer
  // 2) gives none.
  QCOMPARE(b.relay.acknowledge.asked().size(), answer == 1 ? 1u : 0u);
}

QTEST_MAIN(SelectionCheckTest)
#include "selection_check_test.moc"
