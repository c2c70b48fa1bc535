# ui_account: the sign-in page, the account dialogs and the account area's pages; their tests.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

# The product's web site (config/site_config.h); empty keeps the development default.
set(SORVIA_SITE_URL "" CACHE STRING "Product web site, an https address without a trailing /")
if(SORVIA_SITE_URL)
  target_compile_definitions(sorvia_config INTERFACE SORVIA_SITE_URL="${SORVIA_SITE_URL}")
endif()

# The account pages' building blocks and the web-page opener.
add_library(sorvia_ui_account STATIC
  ui/account/account_blocks.cpp
  ui/account/web_pages.cpp
)
target_include_directories(sorvia_ui_account PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_account
  PUBLIC Qt6::Widgets QCoro6::Core sorvia_ui_kit sorvia_ui_theme sorvia_ui_shell sorvia_assets sorvia_account
  PRIVATE sorvia_config sorvia_warnings)

sorvia_add_ui_test(tests_ui_account_blocks
  SOURCES tests/ui/account/account_blocks_test.cpp
  LIBS sorvia_ui_account)

# The sign-in page
