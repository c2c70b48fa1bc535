#pragma once
// The form that starts a new project. Pushed on the screen stack; pops with the new Project,
// or without a result when cancelled.

#include <array>

#include <QWidget>

#include "ui/kit/clock.h"
#include "ui/projects/create_project_controller.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace sorvia::ui {

class ErrorBlock;

class CreateProjectPage : public QWidget {
  Q_OBJECT
 public:
  // clock: the timers of the walk back to the list; it outlives the page.
  CreateProjectPage(CreateProjectCall create, kit::Clock& clock, QWidget* parent = nullptr);

  CreateProjectController* controller() const { return controller_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* field(CreateField which, QWidget* parent);
  QWidget* pair(CreateField first, CreateField second, int minWidth, QWidget* parent);
  QWidget* group(const QString& title, QWidget* parent);
  void rebuild();
  void pressedEnter(CreateField which);
  void leave(std::optional<Project> project);

  CreateProjectController* controller_;
  std::array<QLineEdit*, kCreateFieldCount> edits_{};
  std::array<QLabel*, kCreateFieldCount> messages_{};
  ErrorBlock* error_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* submit_ = nullptr;
  QProgressBar* progress_ = nullptr;
  bool focused_ = false;
};

}  // namespace sorvia::ui
