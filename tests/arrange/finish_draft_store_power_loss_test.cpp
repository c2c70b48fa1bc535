// The finish draft store under a power loss at each of its file operations in turn.

#include <gtest/gtest.h>

#include "core/arrange/finish_draft_store.h"
#include "core/util/files.h"
#include "tests/arrange/world.h"
#include "tests/support/power_loss_file_system.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;

const Timestamp kSavedAt = test::worldTime() + std::chrono::minutes(5);

class DraftSaveScenario : public test::PowerLossScenario {
 public:
  explicit DraftSaveScenario(bool savedBefore) {
    FinishDraftPtr draft = FinishDraft::fromCustomerPages(world_.selection);
    if (savedBefore) old_ = store().save(world_.selection, *draft);
    next_ = (old_ ? old_ : draft)->addPage();
  }

  fs::path root() const override { return world_.root(); }

  void run() override { store().save(world_.selection, *next_); }

  // After the start-up pass the draft loads as the one saved before or the new one (none
  // before the first save), the new one once the save returned; nothing counts as damaged
  // and no temporary is left.
  std::vector<std::string> check(bool completed) override {
    std::vector<std::string> broken;
    const FinishDraftStartupReport report = recoverFinishDraftsOnStartup(world_.projectsRoot());
    for (const auto& label : report.damaged) broken.push_back("the start-up pass found a damaged draft: " + label);
    const DraftLoad load = store().load(world_.selection);
    const FinishDraftPtr saved = next_->withUpdatedAt(kSavedAt);
    const bool isNew = load.status == DraftLoadStatus::loaded && *load.draft == *saved;
    const bool isOld = old_ ? load.status == DraftLoadStatus::loaded && *load.draft == *old_
                            : load.status == DraftLoadStatus::none;
    if (!isNew && !(isOld && !completed)) {
      broken.push_back(std::string(completed ? "the saved draft is gone" : "the draft is neither the old nor the new") +
                       " (load status " + std::to_string(static_cast<int>(load.status)) + ")");
    }
    const fs::path folder = store().directoryFor(world_.selection.submission.submissionId);
    for (const char* temporary : {"draft.json.tmp", "draft.json.restore.tmp"}) {
      if (entryKind(folder / temporary)) broken.push_back(std::string("left after the start-up pass: ") + temporary);
    }
    return broken;
  }

 private:
  FinishDraftStore store() const { return FinishDraftStore(world_.projectDirectory(), [] { return kSavedAt; }); }

  test::World world_;
  FinishDraftPtr old_;
  FinishDraftPtr next_;
};

TEST(FinishDraftStorePowerLoss, EveryStepOfTheFirstSaveLeavesNoDraftOrTheNewOne) {
  test::expectSafeFromPowerLoss("finish draft store, the first save",
                                [] { return std::make_unique<DraftSaveScenario>(false); });
}

TEST(FinishDraftStorePowerLoss, EveryStepOfALaterSaveLeavesTheOldDraftOrTheNewOne) {
  test::expectSafeFromPowerLoss("finish draft store, a later save",
                                [] { return std::make_unique<DraftSaveScenario>(true); });
}

}  // namespace
}  // namespace sorvia
