# ui_editor: the finish editor of a received selection: its model, controller, correction
# rounds and frame (the action bar and arranging); their tests.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

# The editor's state without widgets, and the rule that sends a selection through it.
add_library(sorvia_ui_editor_state STATIC
  ui/editor/key_modifiers.h
  ui/editor/photographer_arrangement.h ui/editor/photographer_arrangement.cpp
  ui/editor/editor_state.h ui/editor/editor_state.cpp
)
target_include_directories(sorvia_ui_editor_state PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_editor_state
  PUBLIC sorvia_arrange sorvia_package sorvia_review sorvia_selection
  PRIVATE sorvia_customer sorvia_util sorvia_warnings)

sorvia_add_ui_test(tests_ui_editor_state
  SOURCES tests/ui/editor/editor_state_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_editor_state Qt6::Core)

# The controller: the load, the serial saves, undo and redo, the notices.
add_library(sorvia_ui_editor_controller STATIC
  ui/editor/editor_controller.h ui/editor/editor_controller.cpp
)
target_include_directories(sorvia_ui_editor_controller PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_editor_controller
  PUBLIC Qt6::Core QCoro6::Core sorvia_ui_editor_state sorvia_ui_workspace_services sorvia_ui_kit sorvia_project
  PRIVATE sorvia_photos sorvia_warnings)

sorvia_add_ui_test(tests_ui_editor_controller
  SOURCES tests/ui/editor/editor_controller_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_editor_controller sorvia_ui_workspace_testsupport sorvia_photos sorvia_util)

# The model over many photos: edits, undo and redo, select all plus delete, history memory
# (run by hand; not a test).
add_executable(bench_editor_model bench/ui/editor/bench_editor_model.cpp bench/ui/bench_support.h)
target_link_libraries(bench_editor_model PRIVATE sorvia_ui_editor_state sorvia_warnings)

# Correction rounds: sending the arrangement back to the customer, taking a round back, the
# rounds dialog and the banner of the waiting round.
add_library(sorvia_ui_editor_rounds STATIC
  ui/editor/correction_rounds_state.h ui/editor/correction_rounds_state.cpp
  ui/editor/correction_rounds.h ui/editor/correction_rounds.cpp
)
target_include_directories(sorvia_ui_editor_rounds PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_editor_rounds
  PUBLIC Qt6::Widgets QCoro6::Core sorvia_ui_editor_controller sorvia_review
  PRIVATE sorvia_ui_workspace_page sorvia_ui_workspace_blocks sorvia_ui_projects sorvia_ui_theme sorvia_ui_kit
          sorvia_util sorvia_warnings)

sorvia_add_ui_test(tests_ui_editor_rounds_state
  SOURCES tests/ui/editor/correction_rounds_state_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_editor_rounds)

sorvia_add_ui_test(tests_ui_editor_rounds
  SOURCES tests/ui/editor/correction_rounds_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_editor_rounds sorvia_ui_workspace_testsupport sorvia_ui_theme sorvia_assets)

sorvia_add_screen_renderer(render_round_screens
  SOURCES tests/ui/editor/render_round_screens.cpp
  LIBS sorvia_ui_editor_rounds sorvia_ui_workspace_testsupport sorvia_ui_projects sorvia_ui_theme sorvia_assets)

# The frame: load states, notices, the action bar and arranging, and the page that hosts it.
add_library(sorvia_ui_editor_frame STATIC
  ui/editor/action_bar_state.h ui/editor/action_bar_state.cpp
  ui/editor/editor_frame_state.h ui/editor/editor_frame_state.cpp
  ui/editor/editor_arrange.h ui/editor/editor_arrange.cpp
  ui/editor/action_bar.h ui/editor/action_bar.cpp
  ui/editor/editor_frame.h ui/editor/editor_frame.cpp
)
target_include_directories(sorvia_ui_editor_frame PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_editor_frame
  PUBLIC Qt6::Widgets QCoro6::Core sorvia_ui_editor_controller sorvia_ui_workspace_flows sorvia_ui_workspace_page
         sorvia_ui_workspace_blocks sorvia_ui_kit sorvia_ui_theme
  PRIVATE sorvia_ui_projects sorvia_assets sorvia_review sorvia_warnings)

sorvia_add_ui_test(tests_ui_editor_action_bar_state
  SOURCES tests/ui/editor/action_bar_state_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_editor_frame)

sorvia_add_ui_test(tests_ui_editor_frame_state
  SOURCES tests/ui/editor/editor_frame_state_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_editor_frame)

sorvia_add_ui_test(tests_ui_editor_arrange
  SOURCES tests/ui/editor/editor_arrange_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_editor_frame sorvia_ui_workspace_testsupport sorvia_testsupport)
