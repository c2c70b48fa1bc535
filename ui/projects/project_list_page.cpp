/*
 * Builds the project list screen and keeps it in step with ProjectListController. Each changed
 * signal runs rebuild, which places the header, refreshes the banners and picks one of four
 * bodies: error, loading, empty or the table; a summaryChanged signal touches a single row. The
 * table reuses its row widgets by project id, and sizeTable then chooses between the column form
 * and the compact form from the space at hand. Buttons and rows start coroutines that push other
 * screens or ask a question and then let the controller load again. makeProjectListPage wires the
 * factories in before the first load starts.
 */
#include "ui/projects/project_list_page.h"

#include <cmath>

#include <QHBoxLayout>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "assets/assets.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/busy_circle.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/icons.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/screen_stack.h"
#include "ui/projects/create_project_page.h"
#include "ui/projects/page_parts.h"
#include "ui/projects/project_card.h"
#include "ui/projects/project_services.h"
#include "ui/projects/startup_banner_views.h"
#include "ui/shell/shell_scope.h"
#include "ui/theme/style_sheet.h"
#include "ui/theme/theme.h"

namespace sorvia::ui {

namespace {

constexpr int kPadding = 24;

QPushButton* newProjectButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setIcon(kit::tintedIcon(assets::kIconFolder, QStringLiteral("add"), liveColour(&ColorScheme::onPrimary)));
  button->setMinimumHeight(44);
  button->setProperty("variant", QStringLiteral("filled"));
  return button;
}

Timestamp timestampOf(const QDateTime& time) {
  return Timestamp(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

}  // namespace

// The controller is a child of the page, so the two end together. Its time source captures clock
// by reference, so clock must outlive the page. The widgets are built once here with no project
// data in them; rebuild at the end fills in the first state.
ProjectListPage::ProjectListPage(ProjectListServices services, StartupRecovery recovery,
                                 std::optional<RetentionReport> retention, CreatePageFactory createPage,
                                 kit::Clock& clock, QWidget* parent)
    : QWidget(parent),
      controller_(new ProjectListController(std::move(services), std::move(recovery), std::move(retention),
                                            [&clock] { return timestampOf(clock.now()); }, this)),
      createPage_(std::move(createPage)) {
  const Theme& theme = themeOf(this);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  page->setSpacing(0);

  header_ = new QWidget(this);
  headerActions_ = new QHBoxLayout(header_);
  headerActions_->setContentsMargins(0, 0, 0, 0);
  headerActions_->setSpacing(12);
  wideTitles_ = new QWidget(header_);
  QVBoxLayout* titles = columnOf(wideTitles_, 4);
  titles->addWidget(styledLabel(QStringLiteral("Projects"), theme.text.headlineSmall, wideTitles_));
  auto* muted = styledLabel(QStringLiteral("Manage your album projects"), theme.text.bodyMedium, wideTitles_);
  muted->setForegroundRole(QPalette::PlaceholderText);
  titles->addWidget(muted);
  narrowTitle_ = styledLabel(QStringLiteral("Sorvia"), theme.text.titleLarge, header_);
  headerActions_->addWidget(wideTitles_);
  headerActions_->addWidget(narrowTitle_);
  headerActions_->addStretch(1);

  // Belongs to no layout yet. placeHeader puts it in the header row or in the row below it,
  // depending on the width, and moves it between them later.
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("project-search"));
  search_->setPlaceholderText(QStringLiteral("Search projects..."));
  search_->addAction(kit::tintedIcon(assets::kIconFolder, QStringLiteral("search"),
                                     liveColour(&ColorScheme::onSurfaceVariant)),
                     QLineEdit::LeadingPosition)
      ->setText(QStringLiteral("Search"));
  search_->setAccessibleName(QStringLiteral("Search projects"));
  search_->setFixedSize(320, 44);
  connect(search_, &QLineEdit::textChanged, controller_, &ProjectListController::setQuery);

  check_ = new QPushButton(QStringLiteral("Check for selections"), header_);
  check_->setObjectName(QStringLiteral("check-all-selections"));
  check_->setProperty("variant", QStringLiteral("outlined"));
  check_->setMinimumHeight(44);
  check_->setIconSize(QSize(16, 16));
  connect(check_, &QPushButton::clicked, this, [this] { checkSelections(); });
  headerActions_->addWidget(check_);

  newProject_ = newProjectButton(QStringLiteral("New Project"), header_);
  newProject_->setObjectName(QStringLiteral("header-new-project"));
  connect(newProject_, &QPushButton::clicked, this, [this] { kit::startFlow("New project", this, create()); });
  headerActions_->addWidget(newProject_);
  page->addWidget(header_);

  searchRow_ = new QWidget(this);
  searchRowLayout_ = new QHBoxLayout(searchRow_);
  searchRowLayout_->setContentsMargins(0, 0, 0, 16);
  searchRowLayout_->addStretch(1);
  page->addWidget(searchRow_);
  page->addSpacing(kPadding);

  recoveryView_ = new StartupRecoveryBanner(this);
  connect(recoveryView_, &StartupRecoveryBanner::dismissed, controller_, [this](RecoveryBanner::Kind kind) {
    if (kind == RecoveryBanner::Kind::attention) {
      controller_->dismissRecoveryAttention();
    } else {
      controller_->dismissRecoveryInfo();
    }
  });
  page->addWidget(recoveryView_);
  retentionView_ = new RetentionBanner(this);
  connect(retentionView_, &RetentionBanner::erasedDismissed, controller_, &ProjectListController::dismissErased);
  connect(retentionView_, &RetentionBanner::reopenRequested, controller_, [this](const std::string& id) {
    // The banner hands over just an id, so the project is looked up in the loaded list; an id that
    // is no longer listed does nothing.
    if (!controller_->state().projects) return;
    for (const Project& project : *controller_->state().projects) {
      if (project.projectId == id) kit::startFlow("Reopening the project", this, controller_->reopen(project));
    }
  });
  page->addWidget(retentionView_);

  body_ = new QStackedWidget(this);
  error_ = dangerText(QStringLiteral("project-list-error"), body_);
  error_->setAlignment(Qt::AlignCenter);
  body_->addWidget(error_);

  loading_ = new QWidget(body_);
  auto* loadingLayout = new QVBoxLayout(loading_);
  auto* spinner = new QProgressBar(loading_);
  // Equal bounds of 0 make Qt show a moving bar without a percentage.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(160, 6);
  loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
  body_->addWidget(loading_);

  empty_ = new QWidget(body_);
  auto* emptyOuter = new QVBoxLayout(empty_);
  auto* emptyBox = new QWidget(empty_);
  emptyBox->setMaximumWidth(420);
  auto* emptyColumn = new QVBoxLayout(emptyBox);
  emptyColumn->setSpacing(12);
  auto* emptyIcon = new kit::IconView(assets::kIconFolder, QStringLiteral("photo_library_outlined"), QSize(48, 48),
                                      liveColour(&ColorScheme::primary), emptyBox);
  emptyColumn->addWidget(emptyIcon, 0, Qt::AlignHCenter);
  emptyColumn->addWidget(styledLabel(QStringLiteral("No projects yet"), theme.text.titleLarge, emptyBox), 0,
                         Qt::AlignHCenter);
  auto* emptyText = styledLabel(QStringLiteral("Create your first project to prepare a customer's photos."),
                                theme.text.bodyMedium, emptyBox);
  emptyText->setAlignment(Qt::AlignCenter);
  emptyText->setWordWrap(true);
  emptyColumn->addWidget(emptyText);
  auto* emptyCreate = newProjectButton(QStringLiteral("Create your first project"), emptyBox);
  emptyCreate->setObjectName(QStringLiteral("empty-create-project"));
  connect(emptyCreate, &QPushButton::clicked, this, [this] { kit::startFlow("New project", this, create()); });
  emptyColumn->addWidget(emptyCreate, 0, Qt::AlignHCenter);
  emptyOuter->addWidget(emptyBox, 0, Qt::AlignCenter);
  body_->addWidget(empty_);

  tablePage_ = new QWidget(body_);
  QVBoxLayout* tableColumn = columnOf(tablePage_, 0);
  // The header stands over the rows' viewport exactly, so its columns are theirs with the
  // frame's edge and with or without the scroll bar.
  auto* headerRow = new QWidget(tablePage_);
  // Its side margins are kept up to date by fitTableToFrame whenever the rows area resizes.
  headerRow_ = new QHBoxLayout(headerRow);
  headerRow_->setContentsMargins(0, 0, 0, 0);
  tableHeader_ = new ProjectTableHeader(headerRow);
  headerRow_->addWidget(tableHeader_);
  tableColumn->addWidget(headerRow);
  frame_ = new QWidget(tablePage_);
  frame_->setObjectName(QStringLiteral("project-table"));
  frame_->setAttribute(Qt::WA_StyledBackground);
  frame_->setProperty(kVariantProperty, QStringLiteral("card"));
  auto* frameLayout = new QVBoxLayout(frame_);
  // One pixel on each side for the frame's edge; sizeTable adds these 2 px where it works out the
  // frame's height itself.
  frameLayout->setContentsMargins(1, 1, 1, 1);
  frameLayout->setSpacing(0);
  rowsArea_ = new kit::SteadyScrollArea(frame_);
  rowsArea_->setFrameShape(QFrame::NoFrame);
  rowsArea_->setWidgetResizable(true);
  rowsArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* rowsWidget = new QWidget(rowsArea_);
  rowsWidget->setAutoFillBackground(false);
  rows_ = columnOf(rowsWidget, 0);
  // Holds the rows at the top, and stays the last item: rebuildTable relies on itemAt finding
  // something at the index after the last placed row.
  rows_->addStretch(1);
  rowsArea_->setWidget(rowsWidget);
  // Setting the widget fills its background; the frame's card colour shows through instead.
  rowsWidget->setAutoFillBackground(false);
  rowsArea_->viewport()->setAutoFillBackground(false);
  // Both are watched because the viewport can change width on its own, when the scroll bar comes
  // or goes.
  rowsArea_->viewport()->installEventFilter(this);
  rowsArea_->installEventFilter(this);
  // Scrolling ends on a row boundary: whole rows per step, and a dragged thumb settles on one.
  QScrollBar* bar = rowsArea_->verticalScrollBar();
  bar->setSingleStep(kProjectRowExtent);
  connect(bar, &QScrollBar::sliderReleased, bar, [bar] {
    if (!bar->isVisible()) return;
    // Rounds to the nearest row: a thumb released 2.6 rows down settles at 3. The clamp matters at
    // the end, where the maximum need not be a whole number of rows.
    const int snapped = static_cast<int>(std::lround(double(bar->value()) / kProjectRowExtent)) * kProjectRowExtent;
    bar->setValue(std::clamp(snapped, bar->minimum(), bar->maximum()));
  });
  frameLayout->addWidget(rowsArea_);
  noResults_ = new QLabel(frame_);
  noResults_->setObjectName(QStringLiteral("no-search-results"));
  noResults_->setTextFormat(Qt::PlainText);
  noResults_->setAlignment(Qt::AlignCenter);
  noResults_->setMinimumHeight(kProjectRowExtent);
  frameLayout->addWidget(noResults_);
  tableColumn->addWidget(frame_);
  tableColumn->addStretch(1);
  body_->addWidget(tablePage_);
  page->addWidget(body_, 1);

  connect(controller_, &ProjectListController::changed, this, &ProjectListPage::rebuild);
  connect(controller_, &ProjectListController::summaryChanged, this, &ProjectListPage::showSummary);
  connect(controller_, &ProjectListController::message, this, [this](const QString& text) {
    if (kit::MessageBar* bar = kit::MessageBar::of(this)) bar->showMessage(text);
  });
  // The controller refuses to delete while no confirmation is set, so this has to be in place
  // before a row's menu can delete.
  controller_->setDeleteConfirmation([this](Project project) { return confirmDelete(std::move(project)); });
  rebuild();
}

void ProjectListPage::start() { kit::startFlow("Loading the projects", this, controller_->load()); }

void ProjectListPage::setSelectionCheckerFactory(SelectionCheckerFactory factory) {
  checkerFactory_ = std::move(factory);
  placeHeader();
}

// Null while the page has no shell scope around it, as well as when the scope holds no account.
std::shared_ptr<AccountService> ProjectListPage::shellAccount() const {
  const ShellScope* scope = ShellScope::scopeOf(this);
  return scope ? scope->account() : nullptr;
}

void ProjectListPage::checkSelections() {
  const auto account = shellAccount();
  // Tested again although the button is hidden or disabled in these cases: the account may have
  // changed since the header was last placed. The checker is made here, once per run, for the
  // current account.
  if (!checkerFactory_ || !account || controller_->state().checking) return;
  kit::startFlow("Checking for selections", this, controller_->checkSelections(checkerFactory_(account)));
}

void ProjectListPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placeHeader();  // the shell scope is known once the page sits in the shell
}

bool ProjectListPage::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == rowsArea_ || watched == rowsArea_->viewport()) && event->type() == QEvent::Resize) {
    fitTableToFrame();
  }
  return QWidget::eventFilter(watched, event);
}

// Copies the viewport's position into the header row's margins. With a table page 1000 px wide and
// a viewport that starts at 1 and is 983 wide, the left margin is 1 and the right 1000 - 1 - 983 =
// 16, the room of edge and scroll bar.
void ProjectListPage::fitTableToFrame() {
  QWidget* viewport = rowsArea_->viewport();
  const int left = viewport->mapTo(tablePage_, QPoint(0, 0)).x();
  const int right = tablePage_->width() - left - viewport->width();
  // Set only on a real change, because new margins trigger another layout pass.
  if (headerRow_->contentsMargins() != QMargins(left, 0, right, 0)) headerRow_->setContentsMargins(left, 0, right, 0);
  // The rows and the scroll bar stay inside the frame's rounded corners.
  const double radius = std::max(0, themeOf(this).metrics.cardRadius - 1);
  // The mask's radius is one less than the card's, since the area sits inside a 1 px edge; the
  // path is turned into whole pixels for the region.
  QPainterPath inside;
  inside.addRoundedRect(QRectF(rowsArea_->rect()), radius, radius);
  rowsArea_->setMask(QRegion(inside.toFillPolygon().toPolygon()));
}

void ProjectListPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeHeader();
  sizeTable();
}

void ProjectListPage::placeHeader() {
  const ListHeader header = listHeader(width(), controller_->state().hasProjects());
  wideTitles_->setVisible(header.wide);
  narrowTitle_->setVisible(!header.wide);
  // Moved only when it changes rows: inserting it again into its own row reorders the row.
  if (header.wide && headerActions_->indexOf(search_) < 0) {
    // Inserting into the other layout also gives the field a new parent widget, so it shows and
    // hides with the row it stands in.
    searchRowLayout_->removeWidget(search_);
    headerActions_->insertWidget(headerActions_->indexOf(newProject_), search_);
  } else if (!header.wide && searchRowLayout_->indexOf(search_) < 0) {
    headerActions_->removeWidget(search_);
    searchRowLayout_->insertWidget(0, search_);
  }
  search_->setVisible(header.searchField);
  newProject_->setVisible(header.newProjectButton);
  // Only in the wide header, and only where a check can reach the relay.
  const bool checking = controller_->state().checking;
  // Before the page sits in the shell, shellAccount is null and the button stays hidden; later
  // calls from showEvent, resizeEvent or rebuild bring it up.
  check_->setVisible(header.wide && header.searchField && checkerFactory_ && shellAccount());
  check_->setEnabled(!checking);
  const QColor primary(themeOf(this).scheme.primary);
  kit::setBusyIcon(check_, checking,
                   kit::tintedIcon(assets::kIconFolder, QStringLiteral("mark_email_unread_outlined"),
                                   liveColour(&ColorScheme::primary)),
                   primary);
  searchRow_->setVisible(!header.wide && header.searchField);
}

void ProjectListPage::rebuild() {
  const ProjectListState& state = controller_->state();
  placeHeader();
  recoveryView_->setBanners(controller_->recoveryBanners());
  retentionView_->setNotices(controller_->retentionNotices());
  switch (state.body()) {
    case ProjectListState::Body::failed:
      // Reads through the optional, so body() may answer failed only while an error is set.
      error_->setText(*state.error);
      body_->setCurrentWidget(error_);
      break;
    case ProjectListState::Body::loading:
      body_->setCurrentWidget(loading_);
      break;
    case ProjectListState::Body::empty:
      body_->setCurrentWidget(empty_);
      break;
    case ProjectListState::Body::listing:
      // The page has to be current before rebuildTable, whose sizeTable returns at once while
      // another body shows.
      body_->setCurrentWidget(tablePage_);
      rebuildTable();
      break;
  }
}

// Moves each shown project's card from cards_ to kept, making one where none exists, so what is
// left in cards_ afterwards is no longer shown. With cards A, B, C and a filter that leaves A and
// C, those two are kept and B is deleted.
void ProjectListPage::rebuildTable() {
  const ProjectListState& state = controller_->state();
  const std::vector<Project> shown = state.filtered();
  std::map<std::string, ProjectCard*> kept;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Project& project = shown[i];
    const bool isLast = i + 1 == shown.size();
    ProjectCard* card = nullptr;
    if (const auto it = cards_.find(project.projectId); it != cards_.end()) {
      card = it->second;
      cards_.erase(it);
      card->setState(cardState(project));
      card->setLast(isLast);
    } else {
      card = new ProjectCard(cardState(project), isLast, rows_->parentWidget());
      // The lambdas read the project from the card when they run, so a kept card acts on the state
      // it last received, not on the one it was created with.
      connect(card, &ProjectCard::openRequested, this,
              [this, card] { kit::startFlow("Opening the project", this, open(card->state().project)); });
      connect(card, &ProjectCard::menuChosen, controller_,
              [this, card](ProjectMenuAction action, std::optional<ProjectSummary> summary) {
                kit::startFlow("Project menu", this,
                               controller_->menu(card->state().project, action, std::move(summary)));
              });
    }
    // A kept row moves only when it is out of place: re-inserting relays out every row.
    if (rows_->itemAt(static_cast<int>(i))->widget() != card) rows_->insertWidget(static_cast<int>(i), card);
    kept.emplace(project.projectId, card);
  }
  for (auto& [id, card] : cards_) delete card;
  // Must precede sizeTable, which counts and sizes the rows in cards_.
  cards_ = std::move(kept);

  noResults_->setText(state.noMatchText());
  noResults_->setVisible(shown.empty());
  rowsArea_->setVisible(!shown.empty());
  sizeTable();
}

// The one place a row's state is put together, so a full rebuild and a single summary's arrival
// show the same thing.
ProjectCardState ProjectListPage::cardState(const Project& project) const {
  const ProjectListState& state = controller_->state();
  return ProjectCardState(project, state.summaryOf(project.projectId),
                          state.startupAttention.count(project.projectId) > 0);
}

void ProjectListPage::showSummary(const std::string& projectId) {
  const auto it = cards_.find(projectId);
  if (it == cards_.end()) return;  // not shown: the next rebuild reads it from the state
  ProjectCard* card = it->second;
  const int width = rowsArea_->viewport()->width();
  // Measured before setState changes the content; in table form the height is fixed, so 0 stands
  // in and is not compared.
  const int before = tableForm_ ? 0 : card->heightForWidth(width);
  card->setState(cardState(card->state().project));
  // Compact rows grow with what the summary adds; table rows keep their fixed extent.
  if (!tableForm_ && card->heightForWidth(width) != before) sizeTable();
}

// Chooses the table or compact form, then sets row heights, frame height and scroll bar to match.
// Returns early unless the table is the current body; rebuild leads here again when that body
// comes up.
void ProjectListPage::sizeTable() {
  if (body_->currentWidget() != tablePage_) return;
  const int available = tablePage_->height();
  const int count = static_cast<int>(cards_.size());
  QScrollBar* bar = rowsArea_->verticalScrollBar();
  const TableFrame fit = tableFrame(available, count);
  // The form is chosen from the width the rows get, which the scroll bar of a table that
  // scrolls narrows: each row decides from its own width the same way, so header and rows agree.
  const int rowsWidth = rowsArea_->width() - (fit.scrolls ? bar->sizeHint().width() : 0);
  // Near the limit of 786 px the scroll bar decides: an area 820 px wide gives 820 - 24 = 796 and
  // the table form, but with a 17 px scroll bar it gives 779 and the compact one.
  tableForm_ = ProjectCardState::tableForm(rowsWidth - 2 * ProjectCard::kPaddingX);
  // Titles over a table without rows would head nothing ("No project matches ...").
  tableHeader_->setVisible(tableForm_ && count > 0);
  if (count == 0) {
    // Room for the one line of noResults_ plus the frame's two edges.
    frame_->setFixedHeight(kProjectRowExtent + 2);
    return;
  }
  if (tableForm_) {
    for (auto& [id, card] : cards_) card->setFixedHeight(kProjectRowExtent);
    frame_->setFixedHeight(fit.height);
    // Fixed to on or off, not left to Qt, so the bar is there exactly when rowsWidth has allowed
    // for it.
    rowsArea_->setVerticalScrollBarPolicy(fit.scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  } else {
    int content = 0;
    for (auto& [id, card] : cards_) {
      // Undoes the fixed height of the table form, which had set both the minimum and the maximum.
      card->setMinimumHeight(0);
      card->setMaximumHeight(QWIDGETSIZE_MAX);
      content += card->heightForWidth(rowsArea_->viewport()->width());
    }
    // Grows with the rows up to the height at hand; beyond that the rows scroll.
    frame_->setFixedHeight(std::min(available, content + 2));
    rowsArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
  // Integer division cuts the step to whole rows: a page step of 4.7 rows becomes 4. The maximum
  // keeps it at one row when the viewport is shorter than that.
  bar->setPageStep(std::max(kProjectRowExtent, bar->pageStep() / kProjectRowExtent * kProjectRowExtent));
}

// Pushes the creation screen and waits for its result; when that is empty no project was created
// and nothing is reloaded.
QCoro::Task<> ProjectListPage::create() {
  QPointer<ProjectListPage> self(this);
  kit::ScreenStack* stack = kit::ScreenStack::of(this);
  if (!stack || !createPage_) co_return;
  auto pushing = stack->push<Project>(createPage_());
  const std::optional<Project> created = co_await pushing;
  if (!self || !created) co_return;
  if (workspacePage_) {
    // The list reloads once the new project's own screen is closed.
    auto opening = open(*created);
    co_await opening;
    co_return;
  }
  // Without a workspace factory open would return at once and not reload, so the load is done
  // here.
  auto reloading = controller_->load();
  co_await reloading;
}

// Stays suspended while the workspace screen is open and reloads once it closes, whatever was done
// there. The pointer is tested because the page may be gone by then.
QCoro::Task<> ProjectListPage::open(Project project) {
  QPointer<ProjectListPage> self(this);
  kit::ScreenStack* stack = kit::ScreenStack::of(this);
  if (!stack || !workspacePage_) co_return;
  auto pushing = stack->pushScreen(workspacePage_(project));
  co_await pushing;
  if (!self) co_return;
  auto reloading = controller_->load();
  co_await reloading;
}

QCoro::Task<bool> ProjectListPage::confirmDelete(Project project) {
  const DeleteDialogTexts texts = deleteDialogTexts(project);
  const Theme& theme = themeOf(this);
  auto build = [texts, &theme](kit::BlurredDialog& dialog) -> QWidget* {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("delete-project-dialog"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setProperty(kVariantProperty, QStringLiteral("dialog"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* title = styledLabel(texts.title, theme.text.titleLarge, box);
    title->setTextFormat(Qt::PlainText);
    column->addWidget(title);
    auto* text = styledLabel(texts.text, theme.text.bodyMedium, box);
    text->setWordWrap(true);
    // Word wrap needs a set width to work out the label's height.
    text->setFixedWidth(340);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), box);
    cancel->setObjectName(QStringLiteral("delete-project-cancel"));
    cancel->setProperty(kVariantProperty, QStringLiteral("text"));
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.accept(false); });
    auto* confirm = new QPushButton(QStringLiteral("Delete project"), box);
    confirm->setObjectName(QStringLiteral("delete-project-confirm"));
    confirm->setProperty(kVariantProperty, QStringLiteral("danger"));
    QObject::connect(confirm, &QPushButton::clicked, &dialog, [&dialog] { dialog.accept(true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    return box;
  };
  auto asking = kit::showBlurredDialog<bool>(build, this);
  const std::optional<bool> answer = co_await asking;
  // A dialog closed without either button gives no value, which counts as no.
  co_return answer.value_or(false);
}

// Creates the page without a parent, so the caller has to take ownership. The repository is copied
// into the creation lambda, because the reference passed in may end before a project is created;
// the clock is captured by reference there as well.
QWidget* makeProjectListPage(const ProjectRepository& repository, StartupRecovery recovery,
                             std::optional<RetentionReport> retention, std::shared_ptr<AccountService> account,
                             kit::Clock& clock, WorkspacePageFactory workspacePage,
                             SelectionCheckerFactory checkSelections) {
  auto* page = new ProjectListPage(
      realProjectListServices(repository, std::move(account)), std::move(recovery), std::move(retention),
      [repository, &clock] { return new CreateProjectPage(realCreateProject(repository), clock); }, clock);
  page->setWorkspacePageFactory(std::move(workspacePage));
  page->setSelectionCheckerFactory(std::move(checkSelections));
  page->start();
  return page;
}

}  // namespace sorvia::ui
