# ui_account: the sign-in page, the account dialogs and the account area's pages; their tests.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

# The sign-in page
add_library(sorvia_ui_account_auth STATIC
  ui/account/auth_page_state.cpp
  ui/account/auth_controller.cpp
  ui/account/auth_page_parts.cpp
  ui/account/auth_page.cpp
)
target_include_directories(sorvia_ui_account_auth PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_account_auth
  PUBLIC sorvia_ui_shell sorvia_account Qt6::Widgets QCoro6::Core
  PRIVATE sorvia_assets sorvia_util sorvia_warnings)

if(SORVIA_BUILD_TESTS)
  # A scripted account server for the sign-in page's and the gates' tests.
  add_library(sorvia_ui_auth_testsupport STATIC tests/ui/account/auth_test_support.cpp)
  target_include_directories(sorvia_ui_auth_testsupport PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(sorvia_ui_auth_testsupport PUBLIC sorvia_account_testsupport PRIVATE sorvia_warnings)

  sorvia_add_ui_test(tests_ui_auth_state
    SOURCES tests/ui/account/auth_state_test.cpp
    LIBS sorvia_ui_account_auth)
  sorvia_add_ui_test(tests_ui_auth_controller
    SOURCES tests/ui/account/auth_controller_test.cpp
    LIBS sorvia_ui_account_auth sorvia_ui_auth_testsupport)
  sorvia_add_ui_test(tests_ui_auth_page
    SOURCES tests/ui/account/auth_page_test.cpp
    LIBS sorvia_ui_account_auth sorvia_ui_auth_testsupport)
endif()
