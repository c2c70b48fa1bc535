/*
 * Takes the create form through one submit at a time, keeps the outcome in the state and announces
 * it by signals.
 */
#include "ui/projects/create_project_controller.h"

#include <exception>
#include <optional>

#include <QPointer>
#include <QtDebug>

namespace sorvia::ui {

CreateProjectController::CreateProjectController(CreateProjectCall create, QObject* parent)
    : QObject(parent), create_(std::move(create)) {}

void CreateProjectController::setText(CreateField field, const QString& text) {
  if (state_.form[field] == text) return;
  state_.form[field] = text;
  Q_EMIT changed();
}

QCoro::Task<> CreateProjectController::submit() {
  QPointer<CreateProjectController> self(this);
  // A second press while a project is being created is dropped.
  if (state_.saving) co_return;
  const bool started = state_.beginSubmit();
  Q_EMIT changed();
  if (!started) co_return;

  std::optional<Project> project;
  std::exception_ptr failure;
  try {
    // Tasks are named, never temporaries of the co_await: GCC 12 destroys those twice.
    auto creating = create_(newProjectFrom(state_.form));
    project = co_await creating;
  } catch (...) {
    failure = std::current_exception();
  }
  // The controller may have been destroyed during the wait; state_ must not be touched then.
  if (!self) co_return;
  state_.finishSubmit(failure ? std::optional<QString>(createFailureText(failure)) : std::nullopt);
  Q_EMIT changed();
  // Comes last, after listeners have seen the finished state, as a listener may close the page.
  if (project) Q_EMIT created(*project);
}

}  // namespace sorvia::ui
