# ui_viewer: the photo viewer: its state, the editor's side of it, the overlay, the
# stand-alone window and its hand-off file; their tests.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

# The photo viewer's state, the editor's side of it (photos, culling hooks, the selection that
# follows the shown photo) and the stand-alone window's hand-off file.
add_library(sorvia_ui_viewer_model STATIC
  ui/viewer/viewer_state.h ui/viewer/viewer_state.cpp
  ui/viewer/viewer_bridge.h ui/viewer/viewer_bridge.cpp
  ui/viewer/viewer_handoff.h ui/viewer/viewer_handoff.cpp
)
target_include_directories(sorvia_ui_viewer_model PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_viewer_model
  PUBLIC Qt6::Core sorvia_ui_editor_state sorvia_ui_editor_controller
  PRIVATE sorvia_util sorvia_warnings)

sorvia_add_ui_test(tests_ui_viewer_state
  SOURCES tests/ui/viewer/viewer_state_test.cpp
  LIBS sorvia_ui_viewer_model)

sorvia_add_ui_test(tests_ui_viewer_handoff
  SOURCES tests/ui/viewer/viewer_handoff_test.cpp
  LIBS sorvia_ui_viewer_model)

# The photo viewer's widgets: the overlay, the gallery's opener and the stand-alone window.
add_library(sorvia_ui_viewer STATIC
  ui/viewer/viewer_overlay.h ui/viewer/viewer_overlay.cpp
  ui/viewer/viewer_accessible.cpp
  ui/viewer/viewer_open.h ui/viewer/viewer_open.cpp
  ui/viewer/viewer_window.h ui/viewer/viewer_window.cpp
)
target_include_directories(sorvia_ui_viewer PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_viewer
  PUBLIC Qt6::Widgets sorvia_ui_viewer_model sorvia_ui_kit
  PRIVATE sorvia_ui_shell sorvia_ui_theme sorvia_assets sorvia_util sorvia_warnings)

sorvia_add_ui_test(tests_ui_viewer_overlay
  SOURCES tests/ui/viewer/viewer_overlay_test.cpp
  LIBS sorvia_ui_viewer sorvia_assets)

sorvia_add_ui_test(tests_ui_viewer_open
  SOURCES tests/ui/viewer/viewer_open_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_viewer sorvia_ui_shell sorvia_ui_workspace_testsupport sorvia_assets sorvia_util)

# With the runner's window, as the program opens it.
sorvia_add_ui_test(tests_ui_viewer_window
  SOURCES tests/ui/viewer/viewer_window_test.cpp runner/runner_window.h runner/runner_window.cpp
  LIBS sorvia_ui_viewer sorvia_ui_theme sorvia_assets sorvia_runner_plan sorvia_runner_host)

sorvia_add_screen_renderer(render_viewer_screens
  SOURCES tests/ui/viewer/render_viewer_screens.cpp
  LIBS sorvia_ui_viewer sorvia_ui_shell sorvia_ui_theme sorvia_assets)
# The viewer paging through real previews, with and without loading ahead (run by hand).
add_executable(bench_viewer bench/ui/viewer/bench_viewer.cpp)
target_link_libraries(bench_viewer PRIVATE sorvia_ui_viewer sorvia_ui_theme sorvia_assets sorvia_warnings)
