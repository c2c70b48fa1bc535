#pragma once
// A loaded editor controller over the fake services for the gallery's widget tests: photos
// "p1".."pN", the given pages and bin, a package record with the given sheet maximum.

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <QTemporaryDir>

#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "ui/editor/editor_controller.h"
#include "ui/kit/clock.h"
#include "ui/kit/job_registry.h"
#include "ui/kit/testing.h"

namespace sorvia::ui::test {

struct LoadedEditor {
  QTemporaryDir dir;
  kit::JobRegistry jobs;
  testing::FakeWorkspaceServices fakes{jobs, std::filesystem::path(dir.path().toStdString())};
  kit::FakeClock clock;
  std::unique_ptr<FinishEditorController> editor;

  // marks: changes the document's photos (highlights, captions) before the editor opens.
  LoadedEditor(int count, const PageList& pages, const std::vector<int>& bin = {}, const std::set<int>& rejected = {},
               std::int64_t sheetMax = 15, const std::function<void(SubmissionPhotoV2&)>& marks = {}) {
    Project project;
    project.projectId = "proj";
    fakes.readIssuedPackage.answerAlways(makeIssued(1, sheetMax));
    fakes.outputFolder.answerAlways(std::nullopt);
    ImportedSelection selection = makeSelection(count, rejected);
    if (marks) {
      for (auto& photo : selection.submission.photos) marks(photo);
    }
    editor = std::make_unique<FinishEditorController>(project, std::move(selection), fakes.arrange(), clock);
    editor->start();
    kit::settleEvents();
    editor->update([&](FinishEditorState& s) { s.setLoadedDraft(makeDraft(s.selection(), pages, bin)); });
  }
  ~LoadedEditor() {
    editor.reset();
    kit::settleEvents();
  }

  FinishEditorState& state() { return editor->state(); }
};

}  // namespace sorvia::ui::test
