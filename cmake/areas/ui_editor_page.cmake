# ui_editor_page: the editor's page on the screen stack, its frame furnished with the gallery,
# the pages panel, the viewer and the rounds; the tests and renderers of the whole editor. Its
# sources live in ui/editor_page: here the editor meets the gallery and the viewer, so nothing
# under ui/editor includes either of them.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

# The editor's page on the screen stack, with its frame furnished: gallery, pages panel, viewer,
# correction rounds, the keys and the pointer guards.
add_library(sorvia_ui_editor_page STATIC
  ui/editor_page/editor_keys.h ui/editor_page/editor_keys.cpp
  ui/editor_page/finish_editor_page.h ui/editor_page/finish_editor_page.cpp
)
target_include_directories(sorvia_ui_editor_page PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_editor_page
  PUBLIC Qt6::Widgets QCoro6::Core sorvia_ui_editor_frame
  PRIVATE sorvia_ui_editor_rounds sorvia_ui_gallery sorvia_ui_gallery_pages sorvia_ui_viewer sorvia_ui_kit
          sorvia_warnings)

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

# The painted views through the accessibility interfaces alone.
sorvia_add_ui_test(tests_ui_editor_accessible
  SOURCES tests/ui/editor/editor_accessible_test.cpp tests/ui/gallery/gallery_fixtures.h tests/ui/accessibility_walk.h
  LIBS sorvia_ui_gallery_pages sorvia_ui_gallery sorvia_ui_viewer sorvia_ui_workspace_testsupport sorvia_ui_theme
       sorvia_assets)

sorvia_add_screen_renderer(render_pages_panel_screens
  SOURCES tests/ui/gallery/render_pages_panel_screens.cpp tests/ui/editor/editor_page_scene.h
  LIBS sorvia_ui_editor_page sorvia_ui_workspace_testsupport sorvia_ui_theme sorvia_assets Qt6::Test)

# The workspace page with the editor open inline over its content.
sorvia_add_screen_renderer(render_inline_editor_screens
  SOURCES tests/ui/editor/render_inline_editor_screens.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_editor_page sorvia_ui_workspace_page sorvia_ui_workspace_testsupport sorvia_ui_theme sorvia_assets)

sorvia_add_ui_test(tests_ui_editor_keys
  SOURCES tests/ui/editor_page/editor_keys_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_editor_page sorvia_ui_gallery sorvia_ui_viewer sorvia_ui_workspace_testsupport sorvia_assets)

if(TARGET sorvia_ui_workspace_testsupport)
  sorvia_add_screen_renderer(render_gallery_screens
    SOURCES tests/ui/gallery/render_gallery_screens.cpp tests/ui/editor/editor_page_scene.h
    LIBS sorvia_ui_editor_page sorvia_ui_workspace_testsupport sorvia_ui_theme sorvia_assets Qt6::Test)

  # The furnished editor over many photos: opening, edits, undo and redo, select all plus
  # delete with the frame repainting, the memory of the history (run by hand; not a test).
  add_executable(bench_editor_frame bench/ui/editor/bench_editor_frame.cpp bench/ui/bench_support.h
    bench/ui/bench_screens.h tests/ui/editor/editor_fixtures.h)
  target_link_libraries(bench_editor_frame PRIVATE sorvia_ui_editor_page sorvia_ui_editor_frame
    sorvia_ui_workspace_testsupport sorvia_ui_theme sorvia_assets sorvia_warnings)
endif()
