#pragma once
// Marking a project complete: the question that asks whether it is finished, and the message
// that tells a completed project when it will be erased. The workspace and the page editor
// share them.

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/project/project.h"
#include "core/util/time.h"

namespace sorvia::ui {

// True when the photographer chose "Mark complete"; "Not yet" and any other way of closing
// the dialog give false.
QCoro::Task<bool> askProjectFinished(QWidget* context);

// When the project will be erased. The project must have a completion time.
QString completedMessage(const Project& project);

// "2 Apr 2026": the local date of time, the day without a leading zero.
QString completionDate(Timestamp time);

}  // namespace sorvia::ui
