# ui_workspace: a project's workspace page, its service records, view state and panels; their
# tests.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

# The service records over the core, with their tests and the in-memory fakes other workspace
# code is tested with.
add_library(sorvia_ui_workspace_services STATIC
  ui/workspace/workspace_jobs.h
  ui/workspace/pooled.h
  ui/workspace/disk_facts.h ui/workspace/disk_facts.cpp
  ui/workspace/selection_imports.h ui/workspace/selection_imports.cpp
  ui/workspace/arrange_services.h ui/workspace/arrange_services.cpp
  ui/workspace/workspace_services.h ui/workspace/workspace_services.cpp
  ui/workspace/shown_path.h ui/workspace/shown_path.cpp
)
target_include_directories(sorvia_ui_workspace_services PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_workspace_services
  PUBLIC Qt6::Widgets QCoro6::Core sorvia_ui_kit sorvia_ui_projects sorvia_project sorvia_photos sorvia_package sorvia_selection
         sorvia_review sorvia_arrange
  PRIVATE sorvia_warnings)

if(SORVIA_BUILD_TESTS)
  add_library(sorvia_ui_workspace_testsupport STATIC tests/ui/workspace/fake_workspace_services.cpp)
  target_link_libraries(sorvia_ui_workspace_testsupport
    PUBLIC sorvia_ui_workspace_services
    PRIVATE sorvia_warnings)

  sorvia_add_ui_test(tests_ui_workspace_shown_path
    SOURCES tests/ui/workspace/shown_path_test.cpp
    LIBS sorvia_ui_workspace_services)
  sorvia_add_ui_test(tests_ui_workspace_fakes
    SOURCES tests/ui/workspace/fake_workspace_services_test.cpp
    LIBS sorvia_ui_workspace_testsupport)
  sorvia_add_ui_test(tests_ui_workspace_disk_facts
    SOURCES tests/ui/workspace/disk_facts_test.cpp tests/ui/workspace/workspace_test_support.h
    LIBS sorvia_ui_workspace_testsupport sorvia_testsupport)
  sorvia_add_ui_test(tests_ui_workspace_services
    SOURCES tests/ui/workspace/workspace_services_test.cpp tests/ui/workspace/workspace_test_support.h
    LIBS sorvia_ui_workspace_testsupport sorvia_testsupport sorvia_devserver_client)
endif()

# View state, blocks and panels
add_library(sorvia_ui_workspace_view STATIC
  ui/workspace/view_state.cpp
)
target_include_directories(sorvia_ui_workspace_view PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_workspace_view
  PUBLIC sorvia_ui_summaries sorvia_arrange sorvia_selection
  PRIVATE sorvia_package sorvia_warnings)

sorvia_add_ui_test(tests_ui_workspace_view_state
  SOURCES tests/ui/workspace/view_state_test.cpp
  LIBS sorvia_ui_workspace_view sorvia_package)

add_library(sorvia_ui_workspace_blocks STATIC
  ui/workspace/blocks_state.cpp
  ui/workspace/blocks_tone.cpp
  ui/workspace/panels_state.cpp
  ui/workspace/blocks.cpp
  ui/workspace/panels.cpp
)
target_include_directories(sorvia_ui_workspace_blocks PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_workspace_blocks
  PUBLIC Qt6::Widgets sorvia_ui_workspace_view sorvia_ui_kit sorvia_ui_theme sorvia_ui_summaries sorvia_project
  PRIVATE sorvia_ui_projects sorvia_assets sorvia_warnings)

sorvia_add_ui_test(tests_ui_workspace_blocks_state
  SOURCES tests/ui/workspace/blocks_state_test.cpp
  LIBS sorvia_ui_workspace_blocks)

sorvia_add_ui_test(tests_ui_workspace_blocks_widgets
  SOURCES tests/ui/workspace/blocks_widgets_test.cpp
  LIBS sorvia_ui_workspace_blocks sorvia_ui_kit sorvia_ui_theme sorvia_assets)

sorvia_add_screen_renderer(render_workspace_blocks
  SOURCES tests/ui/workspace/render_workspace_blocks.cpp
  LIBS sorvia_ui_workspace_blocks sorvia_ui_kit sorvia_ui_theme sorvia_assets)

# The workspace page
add_library(sorvia_ui_workspace_page STATIC
  ui/workspace/completion.cpp
  ui/workspace/ready_card.cpp
  ui/workspace/workspace_state.cpp
  ui/workspace/workspace_controller.cpp
  ui/workspace/main_column.h ui/workspace/main_column.cpp
  ui/workspace/workspace_page.cpp
  ui/workspace/inline_editor.h ui/workspace/inline_editor.cpp
)
target_include_directories(sorvia_ui_workspace_page PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_workspace_page
  PUBLIC Qt6::Widgets QCoro6::Core sorvia_ui_kit sorvia_ui_theme sorvia_ui_shell sorvia_ui_projects sorvia_ui_summaries
         sorvia_ui_workspace_services sorvia_ui_workspace_view sorvia_ui_workspace_blocks sorvia_ui_workspace_selection
         sorvia_ui_workspace_received sorvia_assets sorvia_project sorvia_package
  PRIVATE sorvia_account sorvia_relay sorvia_warnings)

sorvia_add_ui_test(tests_ui_workspace_state
  SOURCES tests/ui/workspace/workspace_state_test.cpp
  LIBS sorvia_ui_workspace_page)

sorvia_add_ui_test(tests_ui_workspace_completion
  SOURCES tests/ui/workspace/completion_test.cpp
  LIBS sorvia_ui_workspace_page)

sorvia_add_ui_test(tests_ui_workspace_ready_card
  SOURCES tests/ui/workspace/ready_card_test.cpp
  LIBS sorvia_ui_workspace_page)

sorvia_add_ui_test(tests_ui_workspace_open_project
  SOURCES tests/ui/workspace/open_project_test.cpp
  LIBS sorvia_ui_projects sorvia_ui_kit)

sorvia_add_ui_test(tests_ui_workspace_controller
  SOURCES tests/ui/workspace/workspace_controller_test.cpp
  LIBS sorvia_ui_workspace_page sorvia_ui_workspace_testsupport)

sorvia_add_ui_test(tests_ui_workspace_page
  SOURCES tests/ui/workspace/workspace_page_test.cpp
  LIBS sorvia_ui_workspace_page sorvia_ui_workspace_testsupport)

if(SORVIA_BUILD_TESTS)
  sorvia_add_ui_test(tests_ui_workspace_real_run
    SOURCES tests/ui/workspace/workspace_real_run_test.cpp
    LIBS sorvia_ui_workspace_page sorvia_devserver_client sorvia_photos sorvia_testsupport)
  add_dependencies(tests_ui_workspace_real_run sorvia-customer devserver)

  # The page after each change against a page opened fresh over the same disk.
  sorvia_add_ui_test(tests_ui_workspace_truth_after_change
    SOURCES tests/ui/workspace/truth_after_change_test.cpp
    LIBS sorvia_ui_workspace_page sorvia_package_testsupport sorvia_photos sorvia_testsupport)
endif()

# The page's stages and the selections dialog over it, two renderers run side by side.
sorvia_add_screen_renderer(render_workspace_screens
  SOURCES tests/ui/workspace/render_workspace_screens.cpp tests/ui/workspace/workspace_stages.h
  LIBS sorvia_ui_workspace_page sorvia_ui_workspace_testsupport sorvia_photos)
sorvia_add_screen_renderer(render_selections_dialog
  SOURCES tests/ui/workspace/render_selections_dialog.cpp tests/ui/workspace/workspace_stages.h
  LIBS sorvia_ui_workspace_page sorvia_ui_workspace_testsupport sorvia_photos)

# Previews of many large photos started from the page, against the bare core (run by hand;
# not a test).
add_executable(bench_workspace_previews bench/ui/workspace/bench_workspace_previews.cpp)
target_link_libraries(bench_workspace_previews PRIVATE sorvia_ui_workspace_page sorvia_photos sorvia_warnings)

if(TARGET sorvia_ui_workspace_testsupport)
  # One page rebuild over a large received selection with photos set aside, against a frame
  # (run by hand; not a test).
  add_executable(bench_workspace_rebuild bench/ui/workspace/bench_workspace_rebuild.cpp bench/ui/bench_support.h
    bench/ui/bench_screens.h)
  target_link_libraries(bench_workspace_rebuild PRIVATE sorvia_ui_workspace_page sorvia_ui_workspace_testsupport
    sorvia_ui_theme sorvia_assets sorvia_warnings)
endif()

# The small dialogs, the arrange and undo flows and the arrangements list
add_library(sorvia_ui_workspace_flows STATIC
  ui/workspace/workspace_dialogs.cpp
  ui/workspace/arrange_flows.cpp
  ui/workspace/arrangements_list_state.cpp
  ui/workspace/arrangements_list.cpp
)
target_include_directories(sorvia_ui_workspace_flows PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_workspace_flows
  PUBLIC Qt6::Widgets QCoro6::Core sorvia_ui_kit sorvia_ui_theme sorvia_ui_workspace_services sorvia_arrange
  PRIVATE sorvia_ui_projects sorvia_assets sorvia_warnings)

sorvia_add_ui_test(tests_ui_workspace_arrange_flows
  SOURCES tests/ui/workspace/arrange_flows_test.cpp
  LIBS sorvia_ui_workspace_flows sorvia_ui_workspace_testsupport)

sorvia_add_ui_test(tests_ui_workspace_arrangements_list
  SOURCES tests/ui/workspace/arrangements_list_test.cpp
  LIBS sorvia_ui_workspace_flows sorvia_ui_workspace_testsupport)

sorvia_add_screen_renderer(render_arrange_screens
  SOURCES tests/ui/workspace/render_arrange_screens.cpp
  LIBS sorvia_ui_workspace_flows sorvia_ui_workspace_testsupport sorvia_ui_theme sorvia_assets)

# The selection workflow: received selections, the relay check, the arrangement state of each
# selection and the steps started from them.
add_library(sorvia_ui_workspace_selection STATIC
  ui/workspace/mailbox_turns.h ui/workspace/mailbox_turns.cpp
  ui/workspace/selection_relay_access.h ui/workspace/selection_relay_access.cpp
  ui/workspace/selection_workflow.h ui/workspace/selection_workflow.cpp
  ui/workspace/selection_check.h ui/workspace/selection_check.cpp
)
target_include_directories(sorvia_ui_workspace_selection PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_workspace_selection
  PUBLIC Qt6::Widgets QCoro6::Core sorvia_ui_kit sorvia_ui_workspace_services sorvia_ui_workspace_flows sorvia_ui_workspace_view sorvia_review
         sorvia_selection sorvia_arrange sorvia_account sorvia_ui_projects sorvia_project
  PRIVATE sorvia_relay sorvia_warnings)
# The page owns a workflow, and the program hands the list its check through it.
target_link_libraries(sorvia_ui_workspace_page PUBLIC sorvia_ui_workspace_selection)

sorvia_add_ui_test(tests_ui_workspace_selection_workflow
  SOURCES tests/ui/workspace/selection_workflow_test.cpp
  LIBS sorvia_ui_workspace_selection sorvia_ui_workspace_testsupport sorvia_relay)

sorvia_add_ui_test(tests_ui_workspace_selection_check
  SOURCES tests/ui/workspace/selection_check_test.cpp
  LIBS sorvia_ui_workspace_selection sorvia_ui_workspace_testsupport)

if(SORVIA_BUILD_TESTS)
  sorvia_add_ui_test(tests_ui_workspace_selection_check_real_run
    SOURCES tests/ui/workspace/selection_check_real_run_test.cpp
    LIBS sorvia_ui_workspace_page sorvia_ui_workspace_selection sorvia_ui_projects sorvia_ui_shell
         sorvia_account_testsupport sorvia_photos sorvia_testsupport)
  add_dependencies(tests_ui_workspace_selection_check_real_run sorvia-customer devserver)

  # A posted selection through the list's check, the panel, the arrangement and its undo.
  sorvia_add_ui_test(tests_ui_workspace_selection_e2e
    SOURCES tests/ui/workspace/selection_e2e_test.cpp
    LIBS sorvia_ui_workspace_page sorvia_ui_workspace_selection sorvia_ui_projects sorvia_ui_shell
         sorvia_account_testsupport sorvia_photos sorvia_testsupport)
  add_dependencies(tests_ui_workspace_selection_e2e sorvia-customer devserver)
endif()

# The received-selections panel and the import outcome's box, drawn from the workflow.
add_library(sorvia_ui_workspace_received STATIC
  ui/workspace/received_selections_state.h ui/workspace/received_selections_state.cpp
  ui/workspace/received_selections_panel.h ui/workspace/received_selections_panel.cpp
)
target_include_directories(sorvia_ui_workspace_received PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_workspace_received
  PUBLIC Qt6::Widgets sorvia_ui_workspace_selection sorvia_ui_workspace_blocks sorvia_ui_theme sorvia_selection
  PRIVATE sorvia_ui_kit sorvia_ui_projects sorvia_review sorvia_assets sorvia_warnings)

sorvia_add_ui_test(tests_ui_workspace_received_state
  SOURCES tests/ui/workspace/received_selections_state_test.cpp
  LIBS sorvia_ui_workspace_received)
