/*
 * Works out what the project list shows from plain values, without changing any of them.
 * ProjectListState chooses the body and hands its query to filterProjects, while the free
 * functions settle the header, the table's height and the wording of messages. The results depend
 * on the arguments and the state alone, so the calls may come in any order.
 */
#include "ui/projects/project_list_state.h"

#include <algorithm>

namespace sorvia::ui {

std::vector<Project> filterProjects(const std::vector<Project>& projects, const QString& query) {
  // A query of spaces alone trims to nothing and keeps the whole list.
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return projects;
  std::vector<Project> kept;
  for (const Project& project : projects) {
    // The newline stops a match from spanning two fields: name "Anna" with customer "Bell" is not
    // found by "nabe".
    const QString text = QString::fromStdString(project.projectName + "\n" + project.customerName + "\n" +
                                                project.eventName)
                             .toLower();
    if (text.contains(q)) kept.push_back(project);
  }
  return kept;
}

ListHeader listHeader(int width, bool hasProjects) {
  return {width >= kWideListWidth, hasProjects, hasProjects};
}

TableFrame tableFrame(std::optional<int> availableHeight, int rowCount) {
  int fit = rowCount;
  // Header and border come off first: 300 px leaves 258, room for 3 whole rows of 76. One row is
  // allowed however little height there is; with 10 projects the result is 3 rows, 230 px without
  // the header, and scrolling.
  if (availableHeight) fit = std::max(1, (*availableHeight - kTableHeaderHeight - 2) / kProjectRowExtent);
  const int rows = std::min(rowCount, fit);
  return {rows, rows * kProjectRowExtent + 2, rows < rowCount};
}

DeleteDialogTexts deleteDialogTexts(const Project& project) {
  return {QStringLiteral("Delete “%1”?").arg(QString::fromStdString(project.projectName)),
          QStringLiteral("This removes it from Sorvia on this computer. Your original photos are not touched. You "
                         "cannot undo this.")};
}

ProjectListState::Body ProjectListState::body() const {
  // Tested first, so an error hides projects that an earlier load brought.
  if (error) return Body::failed;
  if (!projects) return Body::loading;
  return projects->empty() ? Body::empty : Body::listing;
}

std::vector<Project> ProjectListState::filtered() const {
  return projects ? filterProjects(*projects, query) : std::vector<Project>{};
}

SummaryState ProjectListState::summaryOf(std::string_view projectId) const {
  const auto it = summaries.find(projectId);
  return it == summaries.end() ? SummaryState{SummaryLoading{}} : it->second;
}

QString ProjectListState::noMatchText() const {
  return QStringLiteral("No project matches \"%1\".").arg(query.trimmed());
}

QString checkSelectionsMessage(int received, int problems, const std::optional<QString>& failure) {
  if (received == 1) return QStringLiteral("Received 1 customer selection.");
  if (received >= 2) return QStringLiteral("Received %1 customer selections.").arg(received);
  if (failure) return *failure;
  if (problems > 0) return list_messages::checkFailed;
  return QStringLiteral("No new customer selections yet.");
}

}  // namespace sorvia::ui
