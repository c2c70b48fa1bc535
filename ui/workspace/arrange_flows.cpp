#include "ui/workspace/arrange_flows.h"

namespace sorvia::ui {

QCoro::Task<std::optional<std::string>> chooseOutputFolder(QWidget*, Project, ArrangeServices, bool) {
  co_return std::nullopt;
}

QCoro::Task<ArrangeFlowResult> runArrangeFlow(QWidget*, IssuedPackageRecord, DraftPages, Project, ImportedSelection,
                                              ArrangeServices) {
  co_return ArrangeFlowResult{};
}

QCoro::Task<ArrangeFlowResult> runUndoFlow(QWidget*, ArrangementInfo, Project, ArrangeServices) {
  co_return ArrangeFlowResult{};
}

QString describeIssue(const ArrangeIssue& issue) { return QString::fromStdString(issue.message()); }

QString describeUndoProblem(const UndoResult& result) { return QString::fromStdString(result.message()); }

}  // namespace sorvia::ui
