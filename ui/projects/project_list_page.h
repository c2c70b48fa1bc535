#pragma once
// The home screen: the projects as a table with a search field, the start-up banners above it,
// and the way to the create page. Builds from ProjectListController's state.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>
#include <QCoro/QCoroTask>

#include "core/project/project_repository.h"
#include "ui/kit/clock.h"
#include "ui/kit/steady_scroll_area.h"
#include "ui/projects/project_list_controller.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace sorvia {
class AccountService;
}

namespace sorvia::ui {

class ProjectCard;
class ProjectTableHeader;
class StartupRecoveryBanner;
class RetentionBanner;

// Makes the create page for the list to push; it pops with the new Project or nothing.
using CreatePageFactory = std::function<QWidget*()>;
// Makes the screen a project opens in. The program sets it: the list does not know that screen.
using WorkspacePageFactory = std::function<QWidget*(const Project&)>;
// Makes one "Check for selections" run's checker over the shell's account. The program sets
// it: the list does not know the selection workflow.
using SelectionCheckerFactory = std::function<SelectionChecker(std::shared_ptr<AccountService> account)>;

class ProjectListPage : public QWidget {
  Q_OBJECT
 public:
  // clock: the time the retention notices count from; it outlives the page.
  ProjectListPage(ProjectListServices services, StartupRecovery recovery, std::optional<RetentionReport> retention,
                  CreatePageFactory createPage, kit::Clock& clock, QWidget* parent = nullptr);

  ProjectListController* controller() const { return controller_; }

  // Starts the first load.
  void start();
  // Without one, opening a project does nothing.
  void setWorkspacePageFactory(WorkspacePageFactory factory) { workspacePage_ = std::move(factory); }
  // Without one, or outside a shell with an account service, there is no check button.
  void setSelectionCheckerFactory(SelectionCheckerFactory factory);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The header over the rows' viewport and the rows inside the frame's corners.
  void fitTableToFrame();
  QCoro::Task<> create();
  // Pushes the project's screen and reloads the list once it is popped.
  QCoro::Task<> open(Project project);
  QCoro::Task<bool> confirmDelete(Project project);
  void checkSelections();
  // The shell's account service, when the page sits inside a shell that has one.
  std::shared_ptr<AccountService> shellAccount() const;
  void rebuild();
  void placeHeader();
  void rebuildTable();
  void showSummary(const std::string& projectId);
  ProjectCardState cardState(const Project& project) const;
  void sizeTable();

  ProjectListController* controller_;
  CreatePageFactory createPage_;
  WorkspacePageFactory workspacePage_;
  SelectionCheckerFactory checkerFactory_;

  QWidget* header_;
  QHBoxLayout* headerActions_;
  QWidget* wideTitles_;
  QLabel* narrowTitle_;
  QWidget* searchRow_;
  QHBoxLayout* searchRowLayout_;
  QLineEdit* search_;
  QPushButton* newProject_;
  QPushButton* check_;
  StartupRecoveryBanner* recoveryView_;
  RetentionBanner* retentionView_;
  QStackedWidget* body_;
  QLabel* error_;
  QWidget* loading_;
  QWidget* empty_;
  QWidget* tablePage_;
  QWidget* frame_;
  ProjectTableHeader* tableHeader_;
  QHBoxLayout* headerRow_;
  kit::SteadyScrollArea* rowsArea_;
  QVBoxLayout* rows_;
  QLabel* noResults_;
  std::map<std::string, ProjectCard*> cards_;
  bool tableForm_ = true;
};

// The shell's root screen: the list over the repository, the start-up reports and the account.
QWidget* makeProjectListPage(const ProjectRepository& repository, StartupRecovery recovery,
                             std::optional<RetentionReport> retention, std::shared_ptr<AccountService> account,
                             kit::Clock& clock, WorkspacePageFactory workspacePage = {},
                             SelectionCheckerFactory checkSelections = {});

}  // namespace sorvia::ui
