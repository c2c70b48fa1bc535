# ui_workspace: a project's workspace page, its service records, view state and panels; their
# tests.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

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
