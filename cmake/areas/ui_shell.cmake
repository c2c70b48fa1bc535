# ui_shell: the shell controller and locations, the shell layout, the sidebar and the
# breadcrumbs; their tests.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

add_library(sorvia_ui_shell STATIC
  ui/shell/shell_location.cpp
  ui/shell/account_section.cpp
  ui/shell/shell_controller.cpp
  ui/shell/shell_scope.cpp
  ui/shell/shell_location_reporter.cpp
  ui/shell/sidebar_state.cpp
  ui/shell/breadcrumbs_state.cpp
  ui/shell/pop_to_projects.cpp
  ui/shell/project_thumbnail.cpp
  ui/shell/shell_failure.cpp
  ui/shell/app_sidebar.cpp
  ui/shell/breadcrumbs.cpp
  ui/shell/app_shell.cpp
)
target_include_directories(sorvia_ui_shell PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_shell
  PUBLIC sorvia_ui_kit sorvia_ui_theme sorvia_project sorvia_account Qt6::Widgets QCoro6::Core
  PRIVATE sorvia_warnings)

sorvia_add_ui_test(tests_ui_shell_state
  SOURCES tests/ui/shell/shell_state_test.cpp
  LIBS sorvia_ui_shell)

sorvia_add_ui_test(tests_ui_shell_controller
  SOURCES tests/ui/shell/shell_controller_test.cpp
  LIBS sorvia_ui_shell)

sorvia_add_ui_test(tests_ui_shell_widgets
  SOURCES tests/ui/shell/shell_widgets_test.cpp
  LIBS sorvia_ui_shell)
