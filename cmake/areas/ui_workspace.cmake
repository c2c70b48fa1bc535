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
