# ui_workspace: a project's workspace page, its service records, view state and panels; their
# tests.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

# The workspace page
add_library(sorvia_ui_workspace_page STATIC
  ui/workspace/workspace_dialogs.cpp
  ui/workspace/completion.cpp
  ui/workspace/ready_card.cpp
)
target_include_directories(sorvia_ui_workspace_page PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_workspace_page
  PUBLIC Qt6::Widgets QCoro6::Core sorvia_ui_kit sorvia_ui_theme sorvia_ui_projects sorvia_assets sorvia_project sorvia_package
  PRIVATE sorvia_warnings)

sorvia_add_ui_test(tests_ui_workspace_completion
  SOURCES tests/ui/workspace/completion_test.cpp
  LIBS sorvia_ui_workspace_page)

sorvia_add_ui_test(tests_ui_workspace_ready_card
  SOURCES tests/ui/workspace/ready_card_test.cpp
  LIBS sorvia_ui_workspace_page)

sorvia_add_ui_test(tests_ui_workspace_open_project
  SOURCES tests/ui/workspace/open_project_test.cpp
  LIBS sorvia_ui_projects sorvia_ui_kit)
