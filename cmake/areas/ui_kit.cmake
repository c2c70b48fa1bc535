# ui_kit: filled as the area is built.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)
