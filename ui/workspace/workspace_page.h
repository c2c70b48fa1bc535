#pragma once
// The screen of one project: a top bar with the breadcrumbs and the "More" menu, then the
// setup rail, the stage card with the project's status pill and the other actions, beside the
// project summary (wide) or under a strip of its facts (narrow). Builds from the controller's
// state on every change and turns input into controller calls.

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

class ImportOutcomeView;
class ProjectSidePanel;
class StageCard;
class ProjectSummaryStrip;
class ReadyToSendCard;
struct FailedPhotosNotice;
struct ProjectFacts;
class ShellLocationReporter;

// Everything the main column is built from, as plain values: the column is built again only
// when one of them changed, so a notification that changes nothing there keeps its focus and
// hover.
struct MainColumnInputs {
  WorkspaceStage stage{};
  WorkspaceViewState view;
  SelectionFacts selection;
  bool editorStage = false;
  std::optional<SetupCardView> setup;
  std::optional<SelectionCardView> card;
  std::vector<OtherActionView> otherActions;
  std::optional<ImportOutcome> outcome;
  std::string outcomeText;
  std::optional<std::string> arrangeMessage;
  bool arrangeIsError = false;
  bool hasArrange = false;
  bool relayAvailable = false;
  bool importing = false;
  bool checking = false;
  std::optional<std::string> arranging;
  Project project;
  std::string projectFolder;
  std::optional<std::string> openError;
  std::optional<std::string> coverPath;
  std::optional<PackageSummary> package;
  std::optional<NoticeView> stalePackage;
  std::optional<FailedPhotosNotice> failedPhotos;
  bool busy = false;
  bool historyOpen = false;
  bool failedOpen = false;
  bool wide = true;
  bool operator==(const MainColumnInputs&) const = default;
};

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
  // Builds the main column again when its inputs changed; the side facts update in place.
  void rebuild();
  MainColumnInputs mainColumnInputs() const;
  void updateLocation();
  // Shows, replaces or removes the inline editor after the controller's editor selection.
  void syncEditor();
  void animateEditorEntry();
  void placeToolbar();
  void rebuildCrumbs();
  // The progress block's texts and bar from the counters, without building anything.
  void showProgress();
  void rebuildLayout();
  void followWindow();
  QWidget* mainColumn(QWidget* parent);
  QWidget* stageCard(QWidget* parent, WorkspaceStage stage, const WorkspaceViewState& view);
  QWidget* selectionStageCard(QWidget* parent, WorkspaceStage stage, const SelectionFacts& facts);
  // The latest selection's arrangements under the arranged and undone cards; none elsewhere.
  QWidget* historySection(QWidget* parent, WorkspaceStage stage, const SelectionFacts& facts);
  // Under the carrier of the project's status pill.
  QWidget* carried(StageCard* card, WorkspaceStage stage, QWidget* parent);
  QWidget* cardButton(const CardButton& button, bool primary, const SelectionFacts& facts, QWidget* parent);
  QWidget* completion(QWidget* parent);
  QWidget* readyCard(QWidget* parent);
  QWidget* failedPhotos(const FailedPhotosNotice& failed, QWidget* parent);
  QWidget* sidePanel(QWidget* parent, const ProjectFacts& facts);
  QWidget* summaryStrip(QWidget* parent, const ProjectFacts& facts);
  QWidget* otherActionsCard(QWidget* parent);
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
  QPointer<ReadyToSendCard> ready_;
  QPointer<ProjectSidePanel> side_;
  QPointer<ProjectSummaryStrip> strip_;
  QPointer<ImportOutcomeView> outcome_;
  QPointer<ArrangementsList> history_;
  QPointer<QWidget> focusTarget_;
  std::optional<MainColumnInputs> built_;  // what the shown content was built from
  QToolButton* more_;
  QPointer<QWidget> observedWindow_;
  bool wide_ = true;
  bool historyOpen_ = false;
  bool failedOpen_ = false;  // the failed photos' "Show them" section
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
