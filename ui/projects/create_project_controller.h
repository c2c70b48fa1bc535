#pragma once
// Runs the create form's submit against the repository and keeps the form's state; no widget.

#include <functional>

#include <QObject>
#include <QCoro/QCoroTask>

#include "core/project/project.h"
#include "core/project/project_repository.h"
#include "ui/projects/create_project_state.h"

namespace sorvia::ui {

// Creates the project off the UI thread (the real one through the repository).
using CreateProjectCall = std::function<QCoro::Task<Project>(NewProject)>;

class CreateProjectController : public QObject {
  Q_OBJECT

 public:
  explicit CreateProjectController(CreateProjectCall create, QObject* parent = nullptr);

  const CreateProjectState& state() const { return state_; }

  // Typing changes the text only; the checks run when the form is submitted.
  void setText(CreateField field, const QString& text);
  QCoro::Task<> submit();

 Q_SIGNALS:
  void changed();
  void created(const sorvia::Project& project);

 private:
  CreateProjectCall create_;
  CreateProjectState state_;
};

}  // namespace sorvia::ui
