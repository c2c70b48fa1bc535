#pragma once
// Runs the workspace page's steps against the project's services and keeps the page's state:
// choose and scan the photo folder, make the previews and the package (as jobs of the
// process's registry, so a reopened page attaches to the project's running job), read the
// project folder, keep the server's share of the project in step, open folders, mark the
// project complete, and decide whether the page may go. No widget: the page hands in the few
// questions that need one.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/project/project.h"
#include "core/util/time.h"
#include "ui/kit/clock.h"
#include "ui/kit/job_registry.h"
#include "ui/workspace/inline_editor.h"
#include "ui/workspace/selection_relay_access.h"
#include "ui/workspace/selection_workflow.h"
#include "ui/workspace/workspace_dialogs.h"
#include "ui/workspace/workspace_services.h"
#include "ui/workspace/workspace_state.h"

namespace sorvia::ui {

// The project's share as the server keeps it.
struct ProjectShare {
  std::string projectId;
  std::string projectName;
  std::string customerName;
  std::string eventName;
  std::string accessCode;
};

// What the page reaches besides the workspace records.
struct WorkspacePageServices {
  WorkspaceServices workspace;
  std::function<QCoro::Task<Project>(std::string projectId, std::string folder)> updateSourceFolder;
  // The project's stored access code in normal form, or nothing.
  std::function<QCoro::Task<std::optional<std::string>>(std::string projectId)> readAccessCode;
  // Sends the share through the signed-in account; none outside the shell.
  std::function<QCoro::Task<>(ProjectShare)> putShare;
  // The project's cover preview, or nothing.
  std::function<QCoro::Task<std::optional<std::string>>(std::string projectId)> coverPath;
  std::function<std::string(const std::string& projectId)> projectFolder;
  // The project's relay mailbox through the shell's account; none outside the shell.
  std::function<std::optional<RelayAccess>()> relay;
  // Creates or refreshes the project's mailbox once a package exists; none outside the shell.
  std::function<QCoro::Task<>(Project)> openMailbox;
  std::function<Timestamp()> now;
  kit::JobRegistry* jobs = &kit::JobRegistry::instance();
  // Bounds the wait for the selections to reload when the inline editor closes.
  kit::Clock* clock = &kit::systemClock();
};

// Closing the inline editor waits this long at most for the selections to reload.
inline constexpr std::chrono::milliseconds kEditorCloseReloadBound{2000};

// The questions and the folder dialog, which need the page's window.
struct WorkspaceQuestions {
  std::function<QCoro::Task<bool>(Question)> confirm;
  // A notice with one button.
  std::function<QCoro::Task<>(Question)> tell;
  std::function<QCoro::Task<bool>()> askFinished;
  std::function<QCoro::Task<std::optional<std::string>>()> pickFolder;
};

class WorkspaceController : public QObject {
  Q_OBJECT
 public:
  WorkspaceController(Project project, WorkspacePageServices services, WorkspaceQuestions questions,
                      QObject* parent = nullptr);
  ~WorkspaceController() override;

  const WorkspacePageState& state() const { return state_; }
  WorkspaceViewState view() const { return WorkspaceViewState::from(state_.facts()); }
  // The project's selections and what was done with them; the page's while it is open.
  SelectionWorkflow* workflow() const { return workflow_; }
  SelectionFacts selectionFacts() const { return workflow_->facts(); }
  WorkflowFacts workflowFacts() const;
  WorkspaceStage stage() const { return deriveWorkspaceStage(view(), selectionFacts()).stage; }
  const WorkspacePageServices& services() const { return services_; }
  std::string projectFolder() const;

  // Reads the project folder and attaches to the project's running job, if any.
  void start();
  // Later results no longer change the state; a running job goes on in the background.
  void dispose();

  QCoro::Task<> run(ActionKind kind);
  QCoro::Task<> chooseFolder();
  QCoro::Task<> runScan();
  QCoro::Task<> createPreviews();
  QCoro::Task<> createPackage();
  QCoro::Task<> refreshDisk();
  QCoro::Task<> openPackageFolder();
  QCoro::Task<> showSourceFolder();
  QCoro::Task<> openFolder(std::string path);
  QCoro::Task<> markComplete();
  QCoro::Task<> setCompleted(std::optional<Timestamp> time);
  // The Cancel of the scan's and the preview run's progress blocks.
  void cancelRunning();
  // Whether a request to leave may pop the page; asks or tells first where the rules say so.
  // With the inline editor open it closes that instead.
  QCoro::Task<bool> mayLeave();

  // The inline editor. The page calls hostEditorInline before start() when it can show one;
  // from then on the workflow's editor requests open it over the page.
  void hostEditorInline();
  bool hostsEditor() const { return hostsEditor_; }
  bool editorOpen() const { return state_.editorSelection.has_value(); }
  // The selection the inline editor would edit, if any.
  std::optional<ImportedSelection> arrangeable() const;
  // The stage's work happens in the inline editor (hosted only).
  bool editorStage() const;
  void openEditor(ImportedSelection selection);
  // The sidebar's "Arrange Pages": the Rejected view off and, unless one is open, the editor of
  // the page-editable selection.
  void openArrangeable();
  // True once, when the editor should open by itself after this build.
  bool takeAutoOpen();
  // The editor closes after the selections reloaded (2 s at most); the page then goes back to
  // the project list when its stage would only offer the editor again.
  QCoro::Task<> closeArrange();
  // What the editor gets: the workflow's editor services, else the page's own; the record its
  // completion saves becomes the page's too.
  ArrangeServices editorServices();
  ToolbarSlot& editorToolbar() const { return *toolbar_; }
  HostFlag& binActive() const { return *binActive_; }
  HostCount& binCount() const { return *binCount_; }

 signals:
  void changed();
  // Only the running step's counters moved: the page updates its progress block in place.
  void progressed();
  // A short message for the bottom of the window.
  void message(QString text);
  // A step error was just shown: the page moves the focus to it.
  void errorShown();
  // The inline editor closed where the page has nothing else to offer.
  void leaveToProjects();

 private:
  QCoro::Task<> syncShare();
  QCoro::Task<> openMailbox();
  QCoro::Task<> openFolderWith(std::function<QCoro::Task<std::optional<std::string>>(std::string)> open,
                               std::string path);
  QCoro::Task<> generate();
  // Follows a job of the project to its end; started is false when attaching to one found running.
  QCoro::Task<> follow(std::shared_ptr<kit::Job> job, bool started);
  void finishScan(const kit::Job& job);
  void finishPreviews(const kit::Job& job);
  void finishPackage(const kit::Job& job);
  void setError(std::optional<StepError>& slot, StepError error);
  // The registry handed back a job of the selections (an import, an arrangement, an undo):
  // says why the step did not start.
  bool refused(const JobStart& started);
  static QCoro::Task<Project> saveCompletion(
      QPointer<WorkspaceController> self, std::function<QCoro::Task<Project>(Project, std::optional<Timestamp>)> save,
      Project project, std::optional<Timestamp> time);
  // The record the repository returned after a change, for the page and its workflow.
  void setProject(Project project);
  void update();
  bool alive() const { return !disposed_; }

  WorkspacePageServices services_;
  WorkspaceQuestions questions_;
  WorkspacePageState state_;
  SelectionWorkflow* workflow_;
  std::shared_ptr<kit::Job> job_;  // the project's job this page follows
  QMetaObject::Connection progress_;
  std::optional<std::string> lastShareKey_;
  std::optional<std::string> sendingKey_;
  ToolbarSlot* toolbar_;
  HostFlag* binActive_;
  HostCount* binCount_;
  bool hostsEditor_ = false;
  bool disposed_ = false;
  std::uint64_t diskGeneration_ = 0;  // of the newest read of the project folder
};

}  // namespace sorvia::ui
