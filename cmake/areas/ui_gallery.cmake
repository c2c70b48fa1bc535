# ui_gallery: the editor's gallery grid (selection, drag and drop, menus, hover preview,
# painting) and the pages panel; their tests.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

# The gallery of the editor: its drags (shared with the pages panel), the hover preview, the
# grid's state and its widgets.
add_library(sorvia_ui_gallery STATIC
  ui/gallery/editor_drag.h ui/gallery/editor_drag.cpp
  ui/gallery/gallery_state.h ui/gallery/gallery_state.cpp
  ui/gallery/gallery_paint.h ui/gallery/gallery_paint.cpp
  ui/gallery/hover_preview.h ui/gallery/hover_preview.cpp
  ui/gallery/gallery_widget.h ui/gallery/gallery_widget.cpp
  ui/gallery/gallery_accessible.h ui/gallery/gallery_accessible.cpp
)
target_include_directories(sorvia_ui_gallery PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_gallery
  PUBLIC Qt6::Widgets sorvia_ui_editor_controller sorvia_ui_theme sorvia_ui_kit
  PRIVATE sorvia_assets sorvia_warnings)

# The pages panel: its rows, cards and strips decided without widgets, then the widgets.
add_library(sorvia_ui_gallery_pages_state STATIC
  ui/gallery/pages_panel_state.h ui/gallery/pages_panel_state.cpp
)
target_include_directories(sorvia_ui_gallery_pages_state PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_gallery_pages_state
  PUBLIC sorvia_ui_editor_state sorvia_ui_gallery
  PRIVATE sorvia_warnings)

sorvia_add_ui_test(tests_ui_gallery_pages_panel_state
  SOURCES tests/ui/gallery/pages_panel_state_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_gallery_pages_state Qt6::Core)

add_library(sorvia_ui_gallery_pages STATIC
  ui/gallery/pages_panel.h ui/gallery/pages_panel.cpp
  ui/gallery/pages_panel_parts.h ui/gallery/pages_panel_cards.cpp ui/gallery/pages_panel_list.cpp
  ui/gallery/pages_panel_drag.cpp ui/gallery/pages_panel_menus.cpp ui/gallery/pages_panel_accessible.cpp
  ui/gallery/pages_panel_dialogs.h ui/gallery/pages_panel_dialogs.cpp
  ui/gallery/pages_panel_icons.qrc
)
target_include_directories(sorvia_ui_gallery_pages PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_gallery_pages
  PUBLIC Qt6::Widgets QCoro6::Core sorvia_ui_gallery_pages_state sorvia_ui_editor_controller sorvia_ui_kit
  PRIVATE sorvia_ui_theme sorvia_ui_projects sorvia_assets sorvia_warnings)

sorvia_add_ui_test(tests_ui_gallery_pages_panel
  SOURCES tests/ui/gallery/pages_panel_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_gallery_pages sorvia_ui_workspace_testsupport sorvia_ui_theme sorvia_assets)

sorvia_add_ui_test(tests_ui_gallery_drag
  SOURCES tests/ui/gallery/gallery_drag_test.cpp tests/ui/gallery/gallery_fixtures.h
  LIBS sorvia_ui_gallery sorvia_ui_workspace_testsupport)

sorvia_add_ui_test(tests_ui_gallery_state
  SOURCES tests/ui/gallery/gallery_state_test.cpp tests/ui/editor/editor_fixtures.h
  LIBS sorvia_ui_gallery)

sorvia_add_ui_test(tests_ui_gallery_widgets
  SOURCES tests/ui/gallery/gallery_widget_test.cpp tests/ui/gallery/gallery_fixtures.h
  LIBS sorvia_ui_gallery sorvia_ui_workspace_testsupport)

if(TARGET sorvia_ui_workspace_testsupport)
  # The gallery over many photos: first paint, a selection change, a scroll step, a band
  # (run by hand; not a test).
  add_executable(bench_gallery bench/ui/gallery/bench_gallery.cpp bench/ui/bench_support.h
    bench/ui/bench_screens.h tests/ui/gallery/gallery_fixtures.h)
  target_link_libraries(bench_gallery PRIVATE sorvia_ui_gallery sorvia_ui_workspace_testsupport sorvia_ui_theme
    sorvia_assets sorvia_warnings)

  # The pages panel over a long draft: opening, a selection change, an edit, the edge
  # auto-scroll through the whole list (run by hand; not a test).
  add_executable(bench_pages_panel bench/ui/gallery/bench_pages_panel.cpp bench/ui/bench_support.h
    bench/ui/bench_screens.h tests/ui/gallery/gallery_fixtures.h)
  target_link_libraries(bench_pages_panel PRIVATE sorvia_ui_gallery_pages sorvia_ui_workspace_testsupport
    sorvia_ui_theme sorvia_assets sorvia_warnings)
endif()
