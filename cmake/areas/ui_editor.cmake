# ui_editor: the finish editor of a received selection (its model, controller, frame, gallery,
# pages panel and photo viewer); their tests.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

# The editor's state without widgets, and the rule that sends a selection through it.
add_library(sorvia_ui_editor_state STATIC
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
add_executable(bench_editor_model bench/ui/editor/bench_editor_model.cpp)
target_link_libraries(bench_editor_model PRIVATE sorvia_ui_editor_state sorvia_warnings)

# The photo viewer's state, the editor's side of it (photos, culling hooks, the selection that
# follows the shown photo) and the stand-alone window's hand-off file.
add_library(sorvia_ui_viewer_model STATIC
  ui/editor/viewer_state.h ui/editor/viewer_state.cpp
  ui/editor/viewer_bridge.h ui/editor/viewer_bridge.cpp
  ui/editor/viewer_handoff.h ui/editor/viewer_handoff.cpp
)
target_include_directories(sorvia_ui_viewer_model PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_viewer_model
  PUBLIC Qt6::Core sorvia_ui_editor_state sorvia_ui_editor_controller
  PRIVATE sorvia_util sorvia_warnings)

sorvia_add_ui_test(tests_ui_viewer_state
  SOURCES tests/ui/editor/viewer_state_test.cpp
  LIBS sorvia_ui_viewer_model)

sorvia_add_ui_test(tests_ui_viewer_handoff
  SOURCES tests/ui/editor/viewer_handoff_test.cpp
  LIBS sorvia_ui_viewer_model)

# The photo viewer's widgets: the overlay, the gallery's opener and the stand-alone window.
add_library(sorvia_ui_viewer STATIC
  ui/editor/viewer_overlay.h ui/editor/viewer_overlay.cpp
  ui/editor/viewer_open.h ui/editor/viewer_open.cpp
  ui/editor/viewer_window.h ui/editor/viewer_window.cpp
)
target_include_directories(sorvia_ui_viewer PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_viewer
  PUBLIC Qt6::Widgets sorvia_ui_viewer_model sorvia_ui_kit
  PRIVATE sorvia_ui_shell sorvia_ui_theme sorvia_assets sorvia_util sorvia_warnings)

sorvia_add_ui_test(tests_ui_viewer_overlay
  SOURCES tests/ui/editor/viewer_overlay_test.cpp
  LIBS sorvia_ui_viewer sorvia_assets)

sorvia_add_ui_test(tests_ui_viewer_open
  SOURCES tests/ui/editor/viewer_open_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_viewer sorvia_ui_shell sorvia_ui_workspace_testsupport sorvia_assets sorvia_util)

sorvia_add_ui_test(tests_ui_viewer_window
  SOURCES tests/ui/editor/viewer_window_test.cpp
  LIBS sorvia_ui_viewer sorvia_ui_theme sorvia_assets)

sorvia_add_screen_renderer(render_viewer_screens
  SOURCES tests/ui/editor/render_viewer_screens.cpp
  LIBS sorvia_ui_viewer sorvia_ui_theme sorvia_assets)
