# ui_workspace: a project's workspace page, its service records, view state and panels; their
# tests.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)
