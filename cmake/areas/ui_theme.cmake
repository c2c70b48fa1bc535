# ui_theme: the theme tables, the style sheet, the system colour scheme and the theme
# controller; the bundled fonts, icons and pictures (sorvia_assets).
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

if(SORVIA_PRERENDERED_ICONS)
  include(${CMAKE_SOURCE_DIR}/cmake/prerendered_icons.cmake)
  add_library(sorvia_assets STATIC assets/assets.cpp)
  sorvia_add_prerendered_assets(sorvia_assets)
else()
  add_library(sorvia_assets STATIC assets/assets.cpp assets/assets.qrc)
endif()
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
  PRIVATE sorvia_ui_kit sorvia_warnings)

sorvia_add_ui_test(tests_ui_theme
  SOURCES tests/ui/theme/theme_test.cpp
  LIBS sorvia_ui_theme)

sorvia_add_ui_test(tests_ui_theme_controller
  SOURCES tests/ui/theme/theme_controller_test.cpp
  LIBS sorvia_ui_theme)

# Reads the icons with Qt's SVG module, which the Windows build lacks.
if(NOT SORVIA_PRERENDERED_ICONS)
  sorvia_add_ui_test(tests_ui_assets
    SOURCES tests/ui/theme/assets_test.cpp
    LIBS sorvia_ui_theme Qt6::Svg)
endif()

# The desktop portal side of the system scheme, on a session bus of the test's own.
if(SORVIA_BUILD_TESTS AND NOT WIN32)
  add_executable(tests_ui_theme_portal tests/ui/theme/portal_test.cpp)
  target_link_libraries(tests_ui_theme_portal PRIVATE sorvia_ui_theme Qt6::Test sorvia_warnings)
  add_test(NAME tests_ui_theme_portal COMMAND dbus-run-session -- $<TARGET_FILE:tests_ui_theme_portal>)
  set_tests_properties(tests_ui_theme_portal PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC;LC_ALL=C.UTF-8")
endif()
