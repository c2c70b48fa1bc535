# ui_editor: the finish editor of a received selection (its model, controller, frame, gallery,
# pages panel and photo viewer); their tests.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)
