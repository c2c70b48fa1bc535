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

# The gallery of the editor: its drags (shared with the pages panel), the hover preview, the
# grid's state and its widgets.
add_library(sorvia_ui_editor_gallery STATIC
  ui/editor/editor_drag.h ui/editor/editor_drag.cpp
  ui/editor/gallery_state.h ui/editor/gallery_state.cpp
  ui/editor/gallery_paint.h ui/editor/gallery_paint.cpp
  ui/editor/hover_preview.h ui/editor/hover_preview.cpp
  ui/editor/gallery_widget.h ui/editor/gallery_widget.cpp
)
target_include_directories(sorvia_ui_editor_gallery PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_editor_gallery
  PUBLIC Qt6::Widgets sorvia_ui_editor_controller sorvia_ui_theme sorvia_ui_kit
  PRIVATE sorvia_assets sorvia_warnings)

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
    SOURCES tests/ui/editor/render_gallery_screens.cpp tests/ui/editor/gallery_fixtures.h
    LIBS sorvia_ui_editor_gallery sorvia_ui_workspace_testsupport sorvia_ui_theme sorvia_assets Qt6::Test)

  # The gallery over many photos: first paint, a selection change, a scroll step, a band
  # (run by hand; not a test).
  add_executable(bench_gallery bench/ui/editor/bench_gallery.cpp tests/ui/editor/gallery_fixtures.h)
  target_link_libraries(bench_gallery PRIVATE sorvia_ui_editor_gallery sorvia_ui_workspace_testsupport sorvia_ui_theme
    sorvia_assets sorvia_warnings)
endif()
