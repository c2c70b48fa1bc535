// An arrangement run and its undo under a power loss at each of their file operations in
// turn, each followed by the start-up recovery and the invariants of the crash tests.

#include <gtest/gtest.h>

#include "tests/arrange/arrange_recovery_support.h"
#include "tests/support/power_loss_file_system.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;

// Two photos on one sheet and one rejected: every kind of step, few of each.
test::WorldOptions smallWorld() {
  test::WorldOptions options;
  options.selectedCount = 2;
  options.rejectedCount = 1;
  return options;
}

class ArrangeScenario : public test::PowerLossScenario {
 public:
  // undo: the run is committed before, and the operation is its undo.
  explicit ArrangeScenario(bool undo) : w_(smallWorld()), undo_(undo) {
    if (undo) {
      const ArrangeResult result = w_.arrange();
      if (result.outcome != ArrangeOutcome::committed) throw std::logic_error("the run to undo did not commit");
      id_ = *result.arrangementId;
    }
    photos_ = test::treeDigest(w_.world.photoFolder());
  }

  fs::path root() const override { return w_.world.root(); }

  void run() override {
    if (undo_) {
      w_.undo(id_);
    } else {
      w_.arrange();
    }
  }

  // The invariants after a recovery, and a run or undo that returned survives.
  std::vector<std::string> check(bool completed) override {
    const ArrangeStartupReport report = w_.recover();
    std::vector<std::string> broken = test::checkAfterRecovery(w_, photos_, report).violations;
    if (completed) {
      const auto infos = w_.catalog();
      const ArrangementState expected = undo_ ? ArrangementState::undone : ArrangementState::active;
      if (infos.size() != 1 || infos[0].state != expected) {
        broken.push_back(undo_ ? "the undo is gone after it returned" : "the committed run is gone after it returned");
      }
    }
    return broken;
  }

 private:
  test::RecoveryWorld w_;
  bool undo_;
  std::string id_;
  std::map<std::string, std::string> photos_;
};

TEST(ArrangePowerLoss, EveryStepOfARunEndsCommittedOrRolledBack) {
  test::expectSafeFromPowerLoss("arrangement executor", [] { return std::make_unique<ArrangeScenario>(false); });
}

TEST(ArrangePowerLoss, EveryStepOfAnUndoLeavesTheRunOrItsUndoneState) {
  test::expectSafeFromPowerLoss("arrangement undo", [] { return std::make_unique<ArrangeScenario>(true); });
}

}  // namespace
}  // namespace sorvia
