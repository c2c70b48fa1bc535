#include "ui/editor/editor_arrange.h"

#include <exception>
#include <utility>

#include <QPointer>

#include "ui/kit/flow_starter.h"
#include "ui/kit/message_bar.h"
#include "ui/workspace/completion.h"

namespace sorvia::ui {
namespace {

// The editor is still shown: its controller lives and has not been disposed.
bool shown(const QPointer<FinishEditorController>& editor) { return editor && !editor->disposed(); }

std::optional<std::string> text(const std::optional<QString>& message) {
  if (!message) return std::nullopt;
  return message->toStdString();
}

Timestamp timestampOf(const QDateTime& time) {
  return Timestamp{std::chrono::milliseconds(time.toMSecsSinceEpoch())};
}

}  // namespace

DraftPages draftPagesOf(const FinishDraft& draft) {
  std::vector<std::vector<std::string>> pages;
  pages.reserve(draft.pageCount());
  for (std::size_t i = 0; i < draft.pageCount(); ++i) pages.push_back(draft.page(i));
  return pages;
}

QCoro::Task<> arrangeFromEditor(QWidget* screen, FinishEditorController& controller, EditorArrangeSteps steps) {
  QPointer<FinishEditorController> editor(&controller);
  if (!controller.state().draft() || !controller.state().issued || controller.state().busy()) co_return;
  // The engine reads the saved draft's bin: what it reads must be what is shown.
  auto saving = controller.saved();
  co_await saving;
  if (!shown(editor)) co_return;
  // It reads the pages from the draft shown, though: after a failed save the two differ, and a
  // photo brought back onto a page would be left out as rejected. The draft is saved again; if
  // that fails too, its error shows and nothing is arranged.
  if (editor->lastSaveFailed()) {
    editor->saveAgain();
    auto retrying = editor->saved();
    co_await retrying;
    if (!shown(editor) || editor->lastSaveFailed()) co_return;
  }
  // An edit may have come while the save ran; the draft shown now is the one arranged.
  const FinishDraftPtr draft = editor->state().draft();
  if (!draft || !editor->state().issued || editor->state().busy()) co_return;
  editor->update([](FinishEditorState& state) {
    state.arranging = true;
    state.error.reset();
    state.notice.reset();
  });
  const Project project = editor->project();
  const ArrangeServices services = editor->services();
  bool ok = false;
  try {
    auto running = steps.flow(screen, *editor->state().issued, draftPagesOf(*draft), project, editor->selection(), services);
    const ArrangeFlowResult result = co_await running;
    auto reading = services.outputFolder(project);
    const std::optional<std::string> folder = co_await reading;
    if (!shown(editor)) co_return;
    ok = result.ok;
    editor->raiseArrangementsKey();
    editor->update([&](FinishEditorState& state) {
      state.outputFolder = folder;
      if (result.ok) {
        state.notice = text(result.message);
        state.arrangedPath = result.outputPath;
      } else {
        state.error = text(result.message);
      }
    });
    kit::startFlow("Reading the output folder", nullptr, refreshOutputStatus(*editor));
    bool marked = true;
    if (ok) {
      auto asking = askFinished(screen, *editor, steps);
      marked = co_await asking;
    }
    // The notice's time runs once the question is answered: under the dialog it cannot be read,
    // and its "Open folder" would be gone before the photographer got to it. A failed
    // completion stays until it is closed.
    if (shown(editor)) editor->scheduleFade(!marked);
  } catch (const std::exception& error) {
    qWarning("finish editor: arranging failed: %s", error.what());
  } catch (...) {
    qWarning("finish editor: arranging failed");
  }
  if (!shown(editor)) co_return;
  editor->update([](FinishEditorState& state) { state.arranging = false; });
}

QCoro::Task<> refreshOutputStatus(FinishEditorController& controller) {
  QPointer<FinishEditorController> editor(&controller);
  const std::optional<std::string> folder = controller.state().outputFolder;
  bool missing = false;
  if (folder) {
    try {
      auto checking = controller.services().isDirectory(*folder);
      missing = !(co_await checking);
    } catch (...) {
      co_return;
    }
  }
  if (!shown(editor)) co_return;
  editor->update([missing](FinishEditorState& state) { state.outputMissing = missing; });
}

QCoro::Task<bool> askFinished(QWidget* screen, FinishEditorController& controller, EditorArrangeSteps steps) {
  QPointer<FinishEditorController> editor(&controller);
  if (controller.project().completedAt) co_return true;
  auto asking = steps.askFinished(screen);
  const bool finished = co_await asking;
  if (!finished || !shown(editor)) co_return true;
  std::optional<Project> completed;
  try {
    auto marking = editor->services().setCompleted(editor->project(), timestampOf(editor->clock().now()));
    completed = co_await marking;
  } catch (const std::exception& error) {
    qWarning("finish editor: marking complete failed: %s", error.what());
  } catch (...) {
  }
  if (!shown(editor)) co_return true;
  if (!completed || !completed->completedAt) {
    editor->update([](FinishEditorState& state) { state.error = std::string(kMarkCompleteFailedText); });
    co_return false;
  }
  editor->setProject(*completed);
  const std::string message = completedMessage(*completed).toStdString();
  editor->update([&message](FinishEditorState& state) {
    state.notice = message;
    state.arrangedPath.reset();
  });
  editor->scheduleFade();
  co_return true;
}

void takeUndoResult(FinishEditorController& editor, const ArrangeFlowResult& result) {
  if (!result.message || editor.disposed()) return;
  editor.raiseArrangementsKey();
  editor.update([&result](FinishEditorState& state) {
    if (result.ok) {
      state.notice = result.message->toStdString();
      state.arrangedPath = result.outputPath;
      state.error.reset();
    } else {
      state.error = result.message->toStdString();
      state.notice.reset();
      state.arrangedPath.reset();
    }
  });
  editor.scheduleFade();
}

void setUndoRunning(FinishEditorController& editor, bool running) {
  if (editor.disposed()) return;
  editor.update([running](FinishEditorState& state) { state.arranging = running; });
}

QCoro::Task<> openArrangedFolder(QWidget* screen, FinishEditorController& controller, std::string path) {
  QPointer<FinishEditorController> editor(&controller);
  QPointer<QWidget> context(screen);
  std::optional<std::string> failure;
  try {
    auto opening = controller.services().openFolder(std::move(path));
    failure = co_await opening;
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!failure || !shown(editor) || !context) co_return;
  if (auto* bar = kit::MessageBar::of(context)) bar->showMessage(QString::fromStdString(*failure));
}

QCoro::Task<int> countArrangements(FinishEditorController& controller) {
  const std::string id = controller.selection().submission.submissionId;
  auto listing = controller.services().listArrangements(controller.project());
  const std::vector<ArrangementInfo> runs = co_await listing;
  int count = 0;
  for (const ArrangementInfo& run : runs) {
    if (run.submissionId == id) ++count;
  }
  co_return count;
}

}  // namespace sorvia::ui
