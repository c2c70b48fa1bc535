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
add_executable(bench_editor_model bench/ui/editor/bench_editor_model.cpp bench/ui/editor/bench_support.h)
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

sorvia_add_ui_test(tests_ui_editor_frame
  SOURCES tests/ui/editor/editor_frame_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_editor_page sorvia_ui_workspace_testsupport sorvia_assets)

if(SORVIA_BUILD_TESTS)
  # Over the real records and a temporary project with an imported selection.
  sorvia_add_ui_test(tests_ui_editor_real_run
    SOURCES tests/ui/editor/editor_real_run_test.cpp
    LIBS sorvia_ui_editor_page sorvia_ui_workspace_page sorvia_arrange_testsupport sorvia_assets sorvia_util)
endif()

sorvia_add_screen_renderer(render_editor_screens
  SOURCES tests/ui/editor/render_editor_screens.cpp tests/ui/editor/editor_page_scene.h
  LIBS sorvia_ui_editor_page sorvia_ui_workspace_testsupport sorvia_ui_theme sorvia_assets)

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
  ui/editor/key_modifiers.h
  ui/editor/viewer_overlay.h ui/editor/viewer_overlay.cpp
  ui/editor/viewer_accessible.cpp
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

# With the runner's window, as the program opens it.
sorvia_add_ui_test(tests_ui_viewer_window
  SOURCES tests/ui/editor/viewer_window_test.cpp runner/runner_window.h runner/runner_window.cpp
  LIBS sorvia_ui_viewer sorvia_ui_theme sorvia_assets sorvia_runner_plan sorvia_runner_host)

sorvia_add_screen_renderer(render_viewer_screens
  SOURCES tests/ui/editor/render_viewer_screens.cpp
  LIBS sorvia_ui_viewer sorvia_ui_shell sorvia_ui_theme sorvia_assets)

# The gallery of the editor: its drags (shared with the pages panel), the hover preview, the
# grid's state and its widgets.
add_library(sorvia_ui_editor_gallery STATIC
  ui/editor/editor_drag.h ui/editor/editor_drag.cpp
  ui/editor/gallery_state.h ui/editor/gallery_state.cpp
  ui/editor/gallery_paint.h ui/editor/gallery_paint.cpp
  ui/editor/hover_preview.h ui/editor/hover_preview.cpp
  ui/editor/gallery_widget.h ui/editor/gallery_widget.cpp
  ui/editor/gallery_accessible.h ui/editor/gallery_accessible.cpp
)
target_include_directories(sorvia_ui_editor_gallery PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_editor_gallery
  PUBLIC Qt6::Widgets sorvia_ui_editor_controller sorvia_ui_theme sorvia_ui_kit
  PRIVATE sorvia_assets sorvia_warnings)

# The pages panel: its rows, cards and strips decided without widgets, then the widgets.
add_library(sorvia_ui_editor_pages_state STATIC
  ui/editor/pages_panel_state.h ui/editor/pages_panel_state.cpp
)
target_include_directories(sorvia_ui_editor_pages_state PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_editor_pages_state
  PUBLIC sorvia_ui_editor_state sorvia_ui_editor_gallery
  PRIVATE sorvia_warnings)

sorvia_add_ui_test(tests_ui_editor_pages_panel_state
  SOURCES tests/ui/editor/pages_panel_state_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_editor_pages_state Qt6::Core)

add_library(sorvia_ui_editor_pages STATIC
  ui/editor/pages_panel.h ui/editor/pages_panel.cpp
  ui/editor/pages_panel_dialogs.h ui/editor/pages_panel_dialogs.cpp
  ui/editor/pages_panel_icons.qrc
)
target_include_directories(sorvia_ui_editor_pages PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_editor_pages
  PUBLIC Qt6::Widgets QCoro6::Core sorvia_ui_editor_pages_state sorvia_ui_editor_controller sorvia_ui_kit
  PRIVATE sorvia_ui_theme sorvia_ui_projects sorvia_assets sorvia_warnings)

sorvia_add_ui_test(tests_ui_editor_pages_panel
  SOURCES tests/ui/editor/pages_panel_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_editor_pages sorvia_ui_workspace_testsupport sorvia_ui_theme sorvia_assets)

# The painted views through the accessibility interfaces alone.
sorvia_add_ui_test(tests_ui_editor_accessible
  SOURCES tests/ui/editor/editor_accessible_test.cpp tests/ui/editor/gallery_fixtures.h tests/ui/accessibility_walk.h
  LIBS sorvia_ui_editor_pages sorvia_ui_editor_gallery sorvia_ui_viewer sorvia_ui_workspace_testsupport sorvia_ui_theme
       sorvia_assets)

sorvia_add_screen_renderer(render_pages_panel_screens
  SOURCES tests/ui/editor/render_pages_panel_screens.cpp tests/ui/editor/editor_page_scene.h
  LIBS sorvia_ui_editor_page sorvia_ui_workspace_testsupport sorvia_ui_theme sorvia_assets Qt6::Test)

sorvia_add_ui_test(tests_ui_editor_gallery_drag
  SOURCES tests/ui/editor/gallery_drag_test.cpp tests/ui/editor/gallery_fixtures.h
  LIBS sorvia_ui_editor_gallery sorvia_ui_workspace_testsupport)

sorvia_add_ui_test(tests_ui_editor_gallery_state
  SOURCES tests/ui/editor/gallery_state_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_editor_gallery)

sorvia_add_ui_test(tests_ui_editor_gallery_widgets
  SOURCES tests/ui/editor/gallery_widget_test.cpp tests/ui/editor/gallery_fixtures.h
  LIBS sorvia_ui_editor_gallery sorvia_ui_workspace_testsupport)

if(TARGET sorvia_ui_workspace_testsupport)
  sorvia_add_screen_renderer(render_gallery_screens
    SOURCES tests/ui/editor/render_gallery_screens.cpp tests/ui/editor/editor_page_scene.h
    LIBS sorvia_ui_editor_page sorvia_ui_workspace_testsupport sorvia_ui_theme sorvia_assets Qt6::Test)

  # The gallery over many photos: first paint, a selection change, a scroll step, a band
  # (run by hand; not a test).
  add_executable(bench_gallery bench/ui/editor/bench_gallery.cpp bench/ui/editor/bench_support.h
    bench/ui/editor/bench_screens.h tests/ui/editor/gallery_fixtures.h)
  target_link_libraries(bench_gallery PRIVATE sorvia_ui_editor_gallery sorvia_ui_workspace_testsupport sorvia_ui_theme
    sorvia_assets sorvia_warnings)

  # The pages panel over a long draft: opening, a selection change, an edit, the edge
  # auto-scroll through the whole list (run by hand; not a test).
  add_executable(bench_pages_panel bench/ui/editor/bench_pages_panel.cpp bench/ui/editor/bench_support.h
    bench/ui/editor/bench_screens.h tests/ui/editor/gallery_fixtures.h)
  target_link_libraries(bench_pages_panel PRIVATE sorvia_ui_editor_pages sorvia_ui_workspace_testsupport
    sorvia_ui_theme sorvia_assets sorvia_warnings)
endif()

# The viewer paging through real previews, with and without loading ahead (run by hand).
add_executable(bench_viewer bench/ui/editor/bench_viewer.cpp)
target_link_libraries(bench_viewer PRIVATE sorvia_ui_viewer sorvia_ui_theme sorvia_assets sorvia_warnings)

# The editor's page on the screen stack, with its frame furnished: gallery, pages panel, viewer,
# correction rounds, the keys and the pointer guards.
add_library(sorvia_ui_editor_page STATIC
  ui/editor/editor_keys.h ui/editor/editor_keys.cpp
  ui/editor/finish_editor_page.h ui/editor/finish_editor_page.cpp
)
target_include_directories(sorvia_ui_editor_page PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_editor_page
  PUBLIC Qt6::Widgets QCoro6::Core sorvia_ui_editor_frame
  PRIVATE sorvia_ui_editor_rounds sorvia_ui_editor_gallery sorvia_ui_editor_pages sorvia_ui_viewer sorvia_ui_kit
          sorvia_warnings)

# The workspace page with the editor open inline over its content.
sorvia_add_screen_renderer(render_inline_editor_screens
  SOURCES tests/ui/editor/render_inline_editor_screens.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_editor_page sorvia_ui_workspace_page sorvia_ui_workspace_testsupport sorvia_ui_theme sorvia_assets)

sorvia_add_ui_test(tests_ui_editor_keys
  SOURCES tests/ui/editor/editor_keys_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_editor_page sorvia_ui_editor_gallery sorvia_ui_viewer sorvia_ui_workspace_testsupport sorvia_assets)

if(TARGET sorvia_ui_workspace_testsupport)
  # The furnished editor over many photos: opening, edits, undo and redo, select all plus
  # delete with the frame repainting, the memory of the history (run by hand; not a test).
  add_executable(bench_editor_frame bench/ui/editor/bench_editor_frame.cpp bench/ui/editor/bench_support.h
    bench/ui/editor/bench_screens.h tests/ui/editor/editor_fixtures.h)
  target_link_libraries(bench_editor_frame PRIVATE sorvia_ui_editor_page sorvia_ui_editor_frame
    sorvia_ui_workspace_testsupport sorvia_ui_theme sorvia_assets sorvia_warnings)
endif()
