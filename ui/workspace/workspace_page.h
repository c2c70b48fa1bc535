#pragma once
// The screen of one project: a top bar with the breadcrumbs and the "More" menu, then the
// setup rail, the stage card with the project's status pill and the other actions, beside the
// project summary (wide) or under a strip of its facts (narrow). On every change of the
// controller it hands the main column a fresh snapshot of what the column shows, and the column
// builds again only the regions whose part of it changed; input turns into controller calls.

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/project/project_repository.h"
#include "ui/kit/clock.h"
#include "ui/kit/steady_scroll_area.h"
#include "ui/projects/project_list_page.h"
#include "ui/workspace/arrangements_list.h"
#include "ui/workspace/main_column.h"
#include "ui/workspace/workspace_controller.h"
#include "ui/workspace/workspace_services.h"
#include "ui/workspace/workspace_state.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class QToolButton;
class QVBoxLayout;

namespace sorvia::ui {

class ProjectSidePanel;
class ProjectSummaryStrip;
struct ProjectFacts;
class ShellLocationReporter;

class ProjectWorkspacePage : public QWidget {
  Q_OBJECT
 public:
  // clock: the breadcrumbs' pauses; it outlives the page.
  ProjectWorkspacePage(Project project, WorkspacePageServices services, kit::Clock& clock, QWidget* parent = nullptr);
  ~ProjectWorkspacePage() override;

  WorkspaceController* controller() const { return controller_; }
  bool isWide() const { return wide_; }
  // The finish editor shown over the content, while one is open.
  QWidget* inlineEditor() const { return editor_; }

  // Opens the "More" menu (its button does the same).
  QCoro::Task<> openMoreMenu();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Each region of the main column whose inputs changed is built again; the side facts update
  // in place.
  void rebuild();
  // Everything the main column shows, read from the controller and the workflow.
  MainColumnInputs mainColumnInputs() const;
  MainColumnActions mainColumnActions();
  void updateLocation();
  // Shows, replaces or removes the inline editor after the controller's editor selection.
  void syncEditor();
  void animateEditorEntry();
  void placeToolbar();
  void rebuildCrumbs();
  // The progress block's texts and bar from the counters, without building anything.
  void showProgress();
  // The column beside the side panel (wide) or under the summary strip (narrow).
  void layoutContent(const ProjectFacts& facts);
  void followWindow();
  QWidget* sidePanel(QWidget* parent, const ProjectFacts& facts);
  QWidget* summaryStrip(QWidget* parent, const ProjectFacts& facts);
  QCoro::Task<> showDetails();
  QCoro::Task<> showAllSelections();
  QCoro::Task<> sendToCustomer();
  QCoro::Task<> goBack();
  void moreChosen(MoreEntry entry);

  WorkspaceController* controller_;
  kit::Clock& clock_;
  ShellLocationReporter* reporter_;
  QWidget* frame_;
  QWidget* topBar_;
  QHBoxLayout* top_;
  QPointer<QWidget> crumbs_;
  bool crumbsForEditor_ = false;
  kit::SteadyScrollArea* scroll_;
  QWidget* editorLayer_;
  QPointer<QWidget> editor_;
  std::string editorKey_;  // the open editor's submission id
  QPointer<QVariantAnimation> entry_;
  QPointer<QWidget> shownToolbar_;
  QWidget* content_ = nullptr;
  QBoxLayout* contentBox_ = nullptr;
  std::optional<bool> contentWide_;  // the layout the content stands in
  MainColumn* column_ = nullptr;
  QPointer<ProjectSidePanel> side_;
  QPointer<ProjectSummaryStrip> strip_;
  QToolButton* more_;
  QPointer<QWidget> observedWindow_;
  bool wide_ = true;
};

class ShellScope;

// The real services of a project's page over the repository. The session token and the share
// go through the account of the shell the page is shown in, looked up when needed; outside a
// shell (scope gives none) packages are signed by the development signer and no share is sent.
WorkspacePageServices realWorkspacePageServices(const ProjectRepository& repository,
                                                std::function<ShellScope*()> scope);

// What the program hands the project list: the page of a project over the repository.
WorkspacePageFactory workspacePageFactory(ProjectRepository repository, kit::Clock& clock);

// What the real pages ask for folders and files through, and where their packages are signed:
// the system's dialogs and the build's addresses unless a test of the whole program sets its
// own stand-ins (nothing puts the defaults back).
struct WorkspaceOutside {
  std::shared_ptr<kit::FolderPicker> picker = std::make_shared<kit::DialogFolderPicker>();
  FileQuestion ask = dialogFileQuestion();
  SigningAddresses signing;
};
void setWorkspaceOutside(std::optional<WorkspaceOutside> outside);

}  // namespace sorvia::ui
