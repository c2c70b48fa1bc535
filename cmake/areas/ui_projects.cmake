# ui_projects: the project list with its start-up banners, and the create-project page.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

add_library(sorvia_ui_projects STATIC
  ui/projects/startup_banners.cpp
  ui/projects/busy_projects.cpp
  ui/projects/project_list_state.cpp
  ui/projects/project_list_controller.cpp
  ui/projects/create_project_state.cpp
  ui/projects/create_project_controller.cpp
  ui/projects/project_services.cpp
  ui/projects/page_parts.cpp
  ui/projects/startup_banner_views.cpp
  ui/projects/project_list_page.cpp
  ui/projects/create_project_page.cpp
)
target_include_directories(sorvia_ui_projects PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_projects
  PUBLIC Qt6::Widgets QCoro6::Core sorvia_ui_kit sorvia_ui_theme sorvia_ui_shell sorvia_ui_summaries sorvia_project sorvia_arrange
  PRIVATE sorvia_account sorvia_ui_workspace_blocks sorvia_warnings)

sorvia_add_ui_test(tests_ui_projects_state
  SOURCES tests/ui/projects/project_state_test.cpp
  LIBS sorvia_ui_projects)

sorvia_add_ui_test(tests_ui_projects_controllers
  SOURCES tests/ui/projects/project_controllers_test.cpp
  LIBS sorvia_ui_projects sorvia_ui_kit)

sorvia_add_ui_test(tests_ui_projects_pages
  SOURCES tests/ui/projects/project_pages_test.cpp
  LIBS sorvia_ui_projects sorvia_ui_kit)

sorvia_add_ui_test(tests_ui_projects_check_selections
  SOURCES tests/ui/projects/check_selections_test.cpp
  LIBS sorvia_ui_projects sorvia_ui_kit sorvia_ui_shell sorvia_account)

sorvia_add_ui_test(tests_ui_projects_services
  SOURCES tests/ui/projects/project_services_test.cpp
  LIBS sorvia_ui_projects sorvia_ui_kit)

# Project summaries, the dashboard status and the project row: the state the list and the
# workspace read, and the widgets that draw it.
add_library(sorvia_ui_summaries STATIC
  ui/projects/count_format.cpp
  ui/projects/summary_loader.cpp
  ui/projects/dashboard_status.cpp
  ui/projects/project_card_state.cpp
  ui/projects/status_pill.cpp
  ui/projects/project_card.cpp
)
target_include_directories(sorvia_ui_summaries PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_summaries
  PUBLIC sorvia_ui_kit sorvia_ui_theme sorvia_assets sorvia_arrange sorvia_selection sorvia_package sorvia_photos sorvia_project
  PRIVATE sorvia_warnings)

if(SORVIA_BUILD_TESTS)
  sorvia_add_ui_test(tests_ui_summaries
    SOURCES
      tests/ui/projects/dashboard_status_test.cpp
    LIBS sorvia_ui_summaries)
  sorvia_add_ui_test(tests_ui_summary_loader
    SOURCES
      tests/ui/projects/summary_loader_test.cpp
    LIBS sorvia_ui_summaries sorvia_arrange_testsupport)
  sorvia_add_ui_test(tests_ui_project_card
    SOURCES
      tests/ui/projects/project_card_state_test.cpp
    LIBS sorvia_ui_summaries)
  sorvia_add_ui_test(tests_ui_project_card_widgets
    SOURCES
      tests/ui/projects/project_card_test.cpp
    LIBS sorvia_ui_summaries sorvia_testsupport)
endif()

# The project list over many projects with previews: first paint, summaries, peak memory
# (run by hand; not a test).
add_executable(bench_project_list bench/ui/project_list/bench_project_list.cpp)
target_link_libraries(bench_project_list PRIVATE sorvia_ui_projects sorvia_ui_summaries sorvia_photos sorvia_warnings)

sorvia_add_screen_renderer(render_check_selections
  SOURCES tests/ui/projects/render_check_selections.cpp
  LIBS sorvia_ui_projects sorvia_ui_kit sorvia_ui_shell sorvia_ui_theme sorvia_assets sorvia_account)
