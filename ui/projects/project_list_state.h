#pragma once
// The project list's state and every decision about what it shows; no widget.

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <QString>

#include "core/project/project.h"
#include "core/project/retention.h"
#include "ui/projects/startup_banners.h"
#include "ui/projects/summary_loader.h"

namespace sorvia::ui {

// The projects whose name, customer or event contains the trimmed query, case-blind; a field
// does not run on into the next. List order is kept.
std::vector<Project> filterProjects(const std::vector<Project>& projects, const QString& query);

// Numbers overlapping loads so that only the newest request's results are kept: a listing
// that arrives after a later one was asked for would bring back a deleted project.
class LoadGeneration {
 public:
  int begin() { return ++current_; }
  bool isCurrent(int generation) const { return generation == current_; }

 private:
  int current_ = 0;
};

inline constexpr int kWideListWidth = 900;
inline constexpr int kProjectRowExtent = 76;
inline constexpr int kTableHeaderHeight = 40;

// What the header offers at a width of the page's area.
struct ListHeader {
  bool wide = false;
  bool searchField = false;
  bool newProjectButton = false;

  bool operator==(const ListHeader&) const = default;
};
ListHeader listHeader(int width, bool hasProjects);

// The framed table shows whole rows only; it scrolls when the rows do not all fit.
struct TableFrame {
  int rows = 0;
  int height = 0;  // rows and the 1 px border above and below
  bool scrolls = false;

  bool operator==(const TableFrame&) const = default;
};
// availableHeight: what the table may take, header included; absent when unbounded.
TableFrame tableFrame(std::optional<int> availableHeight, int rowCount);

struct DeleteDialogTexts {
  QString title;
  QString text;
};
DeleteDialogTexts deleteDialogTexts(const Project& project);

namespace list_messages {
inline const QString deleted = QStringLiteral("Project deleted.");
inline const QString deleteFailed =
    QStringLiteral("Part of the project could not be deleted (a file may be open). Close it and try again.");
inline const QString checkFailed = QStringLiteral("Couldn't check right now. Please try again.");
inline const QString projectBusy =
    QStringLiteral("This project is in use. Wait until its work has finished, then delete it.");
}  // namespace list_messages

// What one project's silent inbox check gave. A check that could not read the inbox throws
// instead, SelectionCheckFailed when it can say why.
enum class SelectionCheckOutcome { nothing, received, problem };

// One project's inbox could not be read (the server is out of reach, the account signed out);
// what() is the text the workspace's own check shows for it.
class SelectionCheckFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message after a "Check for selections" run, from the projects that received a selection,
// those whose selection arrived but could not be imported, and the first check that failed:
// a failed check is never told as nothing new.
QString checkSelectionsMessage(int received, int problems, const std::optional<QString>& failure);

struct ProjectListState {
  enum class Body { loading, failed, empty, listing };

  std::optional<std::vector<Project>> projects;  // absent until the first load arrives
  std::optional<QString> error;
  QString query;
  // One entry per project ever listed; a reload keeps the last one until a new one arrives.
  std::map<std::string, SummaryState, std::less<>> summaries;
  std::set<std::string, std::less<>> startupAttention;  // named by the start-up reports
  bool infoDismissed = false;
  bool attentionDismissed = false;
  bool erasedDismissed = false;
  bool checking = false;  // a "Check for selections" run is under way

  Body body() const;
  bool hasProjects() const { return projects && !projects->empty(); }
  std::vector<Project> filtered() const;
  SummaryState summaryOf(std::string_view projectId) const;
  // Shown in the table when the query matches nothing.
  QString noMatchText() const;
};

}  // namespace sorvia::ui
