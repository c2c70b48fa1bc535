/*
 * Gathers what is known about a project into one comparable value and turns that value into the
 * lists the panels draw. ProjectFacts::from copies and words the facts; sidePanelFacts and
 * summaryChips then decide which of them appear, in what order and with which icon. An absent
 * optional or a zero count leaves its entry out, while the sheet range is listed in both. None of
 * these functions keeps state, so equal facts give equal lists.
 */
#include "ui/workspace/panels_state.h"

namespace sorvia::ui {

namespace {

const char* const kDot = " \u00B7 ";

std::string selectionCounts(const ProjectFacts& f) {
  // Missing counts read as 0, so selections without a latest one show "0 selected · 0 rejected".
  return std::to_string(f.selected.value_or(0)) + " selected" + kDot + std::to_string(f.rejected.value_or(0)) +
         " rejected";
}

}  // namespace

ProjectFacts ProjectFacts::from(const Project& project, std::optional<std::string> coverPath,
                                const WorkspaceFacts& facts, const WorkspaceViewState& view,
                                const SelectionFacts& selection) {
  ProjectFacts out;
  out.name = project.projectName;
  out.subtitle = project.customerName;
  // The dot goes in only between two set names: customer "A" with event "B" gives "A · B", event
  // "B" alone gives "B", and with neither the subtitle stays empty.
  if (!project.eventName.empty()) out.subtitle += (out.subtitle.empty() ? "" : kDot) + project.eventName;
  out.coverPath = std::move(coverPath);
  out.photos = view.foundCount;
  out.previews = view.previewCount;
  out.notIncluded = view.notIncluded;
  out.sheetMin = project.sheetMin;
  out.sheetMax = project.sheetMax;
  if (facts.package) {
    // No preview run has finished since the folder changed: the package shows the old folder.
    const bool outOfDate = facts.folderChanged && !facts.previews;
    out.packageText = outOfDate ? "Out of date" : formatBytes(facts.package->sizeBytes);
  } else if (view.previewsReady) {
    // With neither a package nor ready previews, packageText stays unset and both lists leave the
    // entry out.
    out.packageText = "Not created yet";
  }
  out.selections = selection.count;
  if (selection.latest) {
    out.selected = selection.latest->selected;
    out.rejected = selection.latest->rejected;
  }
  return out;
}

std::vector<SideFact> sidePanelFacts(const ProjectFacts& f) {
  using K = SideFact::Kind;
  std::vector<SideFact> rows;
  if (f.photos) rows.push_back({K::row, "fact-photos", "photo_library_outlined", "Photos", formatCount(*f.photos)});
  if (f.previews) {
    rows.push_back({K::row, "fact-previews", "image_outlined", "Previews", formatCount(*f.previews), f.notIncluded >= 1});
  }
  // Tests notIncluded alone, so the note is listed even when the previews row is not.
  if (f.notIncluded > 0) {
    rows.push_back({K::notIncludedNote, "fact-not-included", "", "", formatCount(f.notIncluded) + " not included"});
  }
  rows.push_back({K::row, "fact-sheet", "layers_outlined", "Photos per sheet",
                  std::to_string(f.sheetMin) + " \u2013 " + std::to_string(f.sheetMax)});
  if (f.packageText) rows.push_back({K::row, "fact-package", "inventory_2_outlined", "Package size", *f.packageText});
  if (f.selections > 0) {
    rows.push_back({K::row, "fact-selections", "fact_check_outlined", "Selections", std::to_string(f.selections)});
    rows.push_back({K::selectionsDetail, "fact-selections-detail", "", "", selectionCounts(f)});
  }
  return rows;
}

std::vector<SummaryChip> summaryChips(const ProjectFacts& f) {
  std::vector<SummaryChip> chips;
  if (f.photos) chips.push_back({"strip-photos", "photo_outlined", formatCount(*f.photos) + " photos"});
  if (f.previews) chips.push_back({"", "image_outlined", formatCount(*f.previews) + " previews"});
  if (f.notIncluded > 0) {
    chips.push_back({"", "warning_amber_rounded", formatCount(f.notIncluded) + " not included", true});
  }
  // Added without a condition, like the last chip, so the strip is not empty even for a project
  // without a scan.
  chips.push_back(
      {"", "view_module_outlined", std::to_string(f.sheetMin) + "\u2013" + std::to_string(f.sheetMax) + " per sheet"});
  if (f.packageText) chips.push_back({"", "inventory_2_outlined", *f.packageText});
  if (f.selections > 0) chips.push_back({"", "fact_check_outlined", selectionCounts(f)});
  chips.push_back({"", "shield_outlined", "Originals are never changed"});
  return chips;
}

}  // namespace sorvia::ui
