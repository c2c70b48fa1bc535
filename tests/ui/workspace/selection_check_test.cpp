// The project list's per-project check: a project that is gone is skipped before its mailbox
// is read, and the workflow's silent outcome becomes the run's count.

#include <QtTest>

#include "core/relay/selection_relay.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/kit/testing.h"
#include "ui/workspace/selection_check.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::testing;
using kit::settleEvents;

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

struct Bench {
  kit::JobRegistry jobs;
  FakeWorkspaceServices fake{jobs};
  FakeRelay relay;
  bool there = true;
  std::optional<SelectionCheckOutcome> outcome;
  QCoro::Task<> running;

  Bench() { fake.listImports.answerAlways({}); }
  ~Bench() { failWhatIsOpen(relay.collect, relay.acknowledge, fake.importBytes); }

  static QCoro::Task<> checking(Bench* b) {
    auto check = selectionChecker(b->fake.imports(), b->relay.access(),
                                  [b](std::string) -> QCoro::Task<bool> { co_return b->there; });
    auto one = check(anna());
    b->outcome = co_await one;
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
  QCOMPARE(b.relay.collect.asked().size(), 0u);
}

void SelectionCheckTest::outcomes_data() {
  QTest::addColumn<int>("answer");  // 0 nothing new, 1 received, 2 refused, 3 relay failure
  QTest::addColumn<SelectionCheckOutcome>("expected");
  QTest::newRow("nothing new") << 0 << SelectionCheckOutcome::nothing;
  QTest::newRow("received") << 1 << SelectionCheckOutcome::received;
  QTest::newRow("refused") << 2 << SelectionCheckOutcome::problem;
  QTest::newRow("relay unreachable counts as neither") << 3 << SelectionCheckOutcome::nothing;
}

void SelectionCheckTest::outcomes() {
  QFETCH(int, answer);
  QFETCH(SelectionCheckOutcome, expected);
  Bench b;
  b.start();
  QCOMPARE(std::get<0>(b.relay.collect.asked().at(0)).projectId, anna().projectId);
  if (answer == 3) {
    b.relay.collect.fail(std::make_exception_ptr(RelayUnavailable()));
  } else if (answer == 0) {
    b.relay.collect.answer({});
  } else {
    b.relay.collect.answer({InboxItem{4, "{}"}});
    settleEvents();
    SelectionImportStoreResult result;
    result.status = answer == 1 ? SelectionImportStatus::imported : SelectionImportStatus::rejected;
    if (answer == 1) result.selection = selectionOf("sub_4");
    b.fake.importBytes.answer(result);
    settleEvents();
    b.relay.acknowledge.answer();
  }
  settleEvents();
  QCOMPARE(b.outcome, std::optional(expected));
  QCOMPARE(b.relay.acknowledge.asked().size(), answer == 1 ? 1u : 0u);
}

QTEST_MAIN(SelectionCheckTest)
#include "selection_check_test.moc"
