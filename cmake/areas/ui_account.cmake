# ui_account: the sign-in page, the account dialogs and the account area's pages; their tests.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

# The product's web site (config/site_config.h); empty keeps the development default.
set(SORVIA_SITE_URL "" CACHE STRING "Product web site, an https address without a trailing /")
if(SORVIA_SITE_URL)
  target_compile_definitions(sorvia_config INTERFACE SORVIA_SITE_URL="${SORVIA_SITE_URL}")
endif()

# The account pages' building blocks, the web-page opener, the account dialogs and pages.
add_library(sorvia_ui_account STATIC
  ui/account/account_blocks.cpp
  ui/account/web_pages.cpp
  ui/account/busy_button.cpp
  ui/account/account_forms.cpp
  ui/account/account_dialog_controllers.cpp
  ui/account/account_dialogs.cpp
  ui/account/dialog_frame.cpp
  ui/account/account_area_state.cpp
  ui/account/account_area_controllers.cpp
  ui/account/page_parts.cpp
  ui/account/settings_page.cpp
  ui/account/profile_page.cpp
  ui/account/updates_page.cpp
  ui/account/account_page.cpp
  ui/account/account_pages.h
)
target_include_directories(sorvia_ui_account PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_account
  PUBLIC Qt6::Widgets QCoro6::Core sorvia_ui_kit sorvia_ui_theme sorvia_ui_shell sorvia_assets sorvia_account
  PRIVATE sorvia_config sorvia_warnings)

sorvia_add_ui_test(tests_ui_account_blocks
  SOURCES tests/ui/account/account_blocks_test.cpp
  LIBS sorvia_ui_account)

sorvia_add_ui_test(tests_ui_account_forms
  SOURCES tests/ui/account/account_forms_test.cpp
  LIBS sorvia_ui_account)

if(SORVIA_BUILD_TESTS)
  # A server client that answers from the test's fields and can hold a call back.
  add_library(sorvia_ui_account_testsupport STATIC tests/ui/account/scripted_api.cpp)
  target_include_directories(sorvia_ui_account_testsupport PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(sorvia_ui_account_testsupport
    PUBLIC sorvia_account sorvia_account_testsupport
    PRIVATE sorvia_warnings)
endif()

sorvia_add_ui_test(tests_ui_account_dialogs
  SOURCES tests/ui/account/account_dialogs_test.cpp
  LIBS sorvia_ui_account sorvia_ui_account_testsupport)

sorvia_add_ui_test(tests_ui_account_area_state
  SOURCES tests/ui/account/account_area_state_test.cpp
  LIBS sorvia_ui_account)

sorvia_add_ui_test(tests_ui_account_pages
  SOURCES tests/ui/account/account_pages_test.cpp
  LIBS sorvia_ui_account sorvia_ui_account_testsupport)

# The account screens against tools/devserver over loopback.
sorvia_add_ui_test(tests_ui_account_end_to_end
  SOURCES tests/ui/account/account_end_to_end_test.cpp
  LIBS sorvia_ui_account sorvia_account_testsupport)

# The account area and dialogs as pictures (scripts/screenshots.sh).
sorvia_add_screen_renderer(render_account_screens
  SOURCES tests/ui/account/render_account_screens.cpp
  LIBS sorvia_ui_account sorvia_ui_account_testsupport)

# The sign-in page
add_library(sorvia_ui_account_auth STATIC
  ui/account/auth_page_state.cpp
  ui/account/auth_controller.cpp
  ui/account/auth_page_parts.cpp
  ui/account/auth_page.cpp
)
target_include_directories(sorvia_ui_account_auth PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_account_auth
  PUBLIC sorvia_ui_account sorvia_ui_shell sorvia_account Qt6::Widgets QCoro6::Core
  PRIVATE sorvia_assets sorvia_util sorvia_warnings)

if(SORVIA_BUILD_TESTS)
  # A scripted account server for the sign-in page's and the gates' tests.
  add_library(sorvia_ui_auth_testsupport STATIC tests/ui/account/auth_test_support.cpp)
  target_include_directories(sorvia_ui_auth_testsupport PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(sorvia_ui_auth_testsupport PUBLIC sorvia_ui_account_testsupport PRIVATE sorvia_warnings)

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
