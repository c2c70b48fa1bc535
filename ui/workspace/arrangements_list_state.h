#pragma once
// What the arrangements list shows: one row per run of the catalog, newest last in the
// catalog and so first on screen, with its texts, its folder button and its undo button.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "core/arrange/catalog.h"
#include "core/arrange/undo.h"

namespace sorvia::ui {

struct ArrangementsListState {
  std::vector<ArrangementInfo> items;              // in the catalog's order
  std::map<std::string, UndoResult> undoChecks;    // pre-checks of the active runs, by id
  bool busy = false;                               // an undo runs from this list
};

enum class RowTone { plain, success, warning };

struct FolderButton {
  QString key;
  QString label;
  std::string path;

  bool operator==(const FolderButton&) const = default;
};

struct UndoButton {
  QString label;  // "Undo", or "Why not?" when the pre-check refused
  bool enabled = true;

  bool operator==(const UndoButton&) const = default;
};

struct ArrangementRow {
  std::string id;
  QString icon;  // the Material icon's name
  RowTone tone = RowTone::plain;
  QString stateLine;                     // bold: the state and the finish time
  std::optional<QString> runFolder;      // small type
  std::optional<FolderButton> folder;
  std::vector<QString> notes;            // plain lines
  std::optional<QString> blocked;        // warning colour: why the undo is refused
  std::optional<QString> attention;      // warning colour: a run that could not be settled
  std::optional<UndoButton> undo;

  bool operator==(const ArrangementRow&) const = default;
};

// The runs of submissionId only when it is set, in the catalog's order.
std::vector<ArrangementInfo> runsOf(std::vector<ArrangementInfo> catalog, const std::optional<std::string>& submissionId);

// The rows in the order shown (the reverse of the catalog's); hostBusy disables undo too.
std::vector<ArrangementRow> arrangementRows(const ArrangementsListState& state, bool hostBusy);

}  // namespace sorvia::ui
