/*
 * Turns the catalog's runs and their undo checks into rows of plain values that a list can draw
 * without knowing the rules. runsOf narrows the catalog to one selection; arrangementRows then
 * passes each item to rowOf, which derives icon, text, folder button, notes and undo button from
 * the run's state, the check stored under its id and the two busy flags. Nothing here reads the
 * disk, so a row is as fresh as the state it is given.
 */
#include "ui/workspace/arrangements_list_state.h"

#include <algorithm>

#include "ui/theme/timestamp.h"
#include "ui/workspace/arrange_flows.h"

namespace sorvia::ui {

namespace {

QString stateText(ArrangementState state) {
  switch (state) {
    case ArrangementState::active:
      return QStringLiteral("Arrangement completed");
    case ArrangementState::undone:
      return QStringLiteral("Arrangement undone");
    case ArrangementState::rolledBack:
      return QStringLiteral("Not completed (nothing was changed)");
    case ArrangementState::interrupted:
      return QStringLiteral("Arrangement interrupted");
    case ArrangementState::undoInterrupted:
      return QStringLiteral("Undo interrupted");
    case ArrangementState::needsAttention:
      return QStringLiteral("Needs attention");
  }
  // Reached only by a value outside the cases above; the row then has no state text.
  return {};
}

// Of the states named in stateText, these are the ones that fall to default in rowOf's switch. A
// state added later would get the warning icon there, but the attention text only if it is listed
// here too.
bool unsettled(ArrangementState state) {
  return state == ArrangementState::needsAttention || state == ArrangementState::interrupted ||
         state == ArrangementState::undoInterrupted;
}

ArrangementRow rowOf(const ArrangementInfo& info, const ArrangementsListState& state, bool hostBusy) {
  ArrangementRow row;
  row.id = info.id;
  const QString id = QString::fromStdString(info.id);
  switch (info.state) {
    case ArrangementState::active:
      row.icon = QStringLiteral("check_circle_outline");
      row.tone = RowTone::success;
      break;
    case ArrangementState::undone:
    case ArrangementState::rolledBack:
      row.icon = QStringLiteral("history");
      break;
    default:
      row.icon = QStringLiteral("warning_amber_rounded");
      row.tone = RowTone::warning;
      break;
  }
  row.stateLine = stateText(info.state);
  if (info.finishedAt) row.stateLine += QStringLiteral("  ·  ") + formatTimestamp(*info.finishedAt);
  if (info.runFolder) row.runFolder = QString::fromStdString(*info.runFolder);

  const bool active = info.state == ArrangementState::active;
  if (active && info.present && info.arrangedPath) {
    row.folder = FolderButton{QStringLiteral("open-arranged-") + id, QStringLiteral("Open arranged folder"),
                              *info.arrangedPath};
  } else if (info.state == ArrangementState::undone && info.undonePath) {
    row.folder = FolderButton{QStringLiteral("open-undone-") + id, QStringLiteral("Open undone folder"),
                              *info.undonePath};
  }
  if (info.state == ArrangementState::undone && info.keepUntil) {
    row.notes.push_back(QStringLiteral("The undone folder is kept until ") + formatTimestamp(*info.keepUntil) +
                        QStringLiteral(". Nothing is deleted automatically."));
  }
  if (active && !info.present) row.notes.push_back(QStringLiteral("The arranged folder can't be found where it was made."));

  bool refused = false;
  if (active) {
    // A run without an entry, say because its check failed, is not treated as refused and keeps
    // the plain Undo label.
    if (const auto check = state.undoChecks.find(info.id);
        check != state.undoChecks.end() && check->second.outcome != UndoOutcome::available) {
      refused = true;
      const QString problem = describeUndoProblem(check->second);
      // Takes the first line only. A problem of "Files were changed", a line break and "a.jpg"
      // gives "Can't be undone: Files were changed".
      row.blocked = QStringLiteral("Can't be undone: ") + problem.section(QLatin1Char('\n'), 0, 0);
    }
    // A refusal changes the label but does not disable the button, so the user can still press it
    // for the reason. Only the two busy flags disable it.
    row.undo = UndoButton{refused ? QStringLiteral("Why not?") : QStringLiteral("Undo"), !state.busy && !hostBusy};
  }
  if (unsettled(info.state)) {
    row.attention = QStringLiteral(
        "This arrangement was interrupted and could not be settled automatically. Nothing was deleted: your original "
        "photos and any arranged folder are exactly as they were. Check the output folder, then contact support if "
        "this message stays.");
  }
  return row;
}

}  // namespace

std::vector<ArrangementInfo> runsOf(std::vector<ArrangementInfo> catalog, const std::optional<std::string>& submissionId) {
  if (!submissionId) return catalog;
  // Given the id "s1", runs of "s2" are dropped and the rest keep their order. Without an id the
  // catalog comes back whole.
  std::erase_if(catalog, [&](const ArrangementInfo& info) { return info.submissionId != submissionId; });
  return catalog;
}

std::vector<ArrangementRow> arrangementRows(const ArrangementsListState& state, bool hostBusy) {
  std::vector<ArrangementRow> rows;
  rows.reserve(state.items.size());
  // Walks backwards, so runs a, b, c in the state become rows c, b, a.
  for (auto item = state.items.rbegin(); item != state.items.rend(); ++item) rows.push_back(rowOf(*item, state, hostBusy));
  return rows;
}

}  // namespace sorvia::ui
