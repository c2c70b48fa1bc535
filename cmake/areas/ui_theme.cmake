# ui_theme: the theme tables, the style sheet, the system colour scheme and the theme
# controller; the bundled fonts, icons and pictures (sorvia_assets).
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

add_library(sorvia_assets STATIC assets/assets.cpp assets/assets.qrc)
target_include_directories(sorvia_assets PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_assets PUBLIC Qt6::Core PRIVATE sorvia_warnings)

add_library(sorvia_ui_theme STATIC
  ui/theme/theme.cpp
  ui/theme/style_sheet.cpp
  ui/theme/timestamp.cpp
  ui/theme/thread_relay.cpp
  ui/theme/system_scheme.cpp
  ui/theme/theme_controller.cpp
  ui/theme/app_font.cpp
)
target_include_directories(sorvia_ui_theme PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_ui_theme
  PUBLIC Qt6::Widgets Qt6::DBus sorvia_project sorvia_util sorvia_assets
  PRIVATE sorvia_warnings)

sorvia_add_ui_test(tests_ui_theme
  SOURCES tests/ui/theme/theme_test.cpp
  LIBS sorvia_ui_theme)

sorvia_add_ui_test(tests_ui_theme_controller
  SOURCES tests/ui/theme/theme_controller_test.cpp
  LIBS sorvia_ui_theme)

sorvia_add_ui_test(tests_ui_assets
  SOURCES tests/ui/theme/assets_test.cpp
  LIBS sorvia_ui_theme Qt6::Svg)
