#pragma once
// The shell's sidebar: the application items, or the account items while an account section is
// open. It redraws from the controller alone; screens never talk to it.

#include <functional>

#include <QPointer>
#include <QWidget>

#include "ui/shell/shell_controller.h"
#include "ui/shell/sidebar_state.h"

namespace sorvia::ui {

class AppSidebar : public QWidget {
  Q_OBJECT

 public:
  // What the sidebar cannot do from the controller alone.
  struct Actions {
    std::function<void()> projects;  // back to the project list
    std::function<void()> logOut;    // the account section is cleared first
  };

  AppSidebar(ShellController* controller, Actions actions, QWidget* parent = nullptr);

  int sidebarWidth() const { return width_; }
  void setSidebarWidth(int width);
  const SidebarState& state() const { return state_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void rebuild();
  void run(const NavItemState& item);

  QPointer<ShellController> controller_;
  Actions actions_;
  int width_ = kSidebarWidth;
  SidebarState state_;
  QWidget* content_ = nullptr;
};

}  // namespace sorvia::ui
