# ui_account: the sign-in page, the account dialogs and the account area's pages; their tests.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)
