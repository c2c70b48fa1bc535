# app: the program `sorvia` (runner/) and its start-up and root view (ui/app/); their tests.
include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)

# The runner's decisions, free of Qt and of the operating system.
add_library(sorvia_runner_plan STATIC runner/runner_plan.cpp)
target_include_directories(sorvia_runner_plan PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_runner_plan PRIVATE sorvia_util sorvia_warnings)

# The runner's calls to the operating system.
if(WIN32)
  add_library(sorvia_runner_host STATIC platform/win32/runner_host_win32.cpp)
  target_link_libraries(sorvia_runner_host PUBLIC dwmapi ole32 shell32)
else()
  add_library(sorvia_runner_host STATIC platform/posix/runner_host_posix.cpp)
endif()
target_include_directories(sorvia_runner_host PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_runner_host PRIVATE Qt6::Gui sorvia_warnings)

add_library(sorvia_app STATIC
  ui/app/startup_passes.cpp
  ui/app/core_startup.cpp
  ui/app/gate_switch.cpp
  ui/app/update_required_page.cpp
  ui/app/update_gate.cpp
  ui/app/account_gate.cpp
  ui/app/lumorra.cpp
  ui/app/startup_view.cpp
  ui/app/app_main.cpp
)
target_include_directories(sorvia_app PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_app
  PUBLIC Qt6::Widgets QCoro6::Core sorvia_ui_kit sorvia_ui_theme sorvia_ui_shell sorvia_ui_account sorvia_ui_account_auth sorvia_ui_projects sorvia_ui_workspace_page sorvia_ui_editor_page sorvia_account sorvia_project sorvia_arrange
         sorvia_platform
  PRIVATE sorvia_runner_plan sorvia_customer sorvia_ui_viewer sorvia_warnings)

add_executable(sorvia runner/main.cpp runner/runner_window.cpp runner/program_icon.cpp)
target_link_libraries(sorvia PRIVATE sorvia_app sorvia_runner_plan sorvia_runner_host Qt6::Widgets sorvia_warnings)
set_target_properties(sorvia PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
if(WIN32)
  # A GUI program (no console of its own), with its icon, manifest and version block.
  target_sources(sorvia PRIVATE runner/win32/sorvia.rc)
  # MinGW's start-up calls main() in a GUI program too; Qt's WinMain would rename it, and with
  # it the application's own main().
  set_target_properties(sorvia PROPERTIES WIN32_EXECUTABLE ON qt_no_entrypoint ON)
  include(${CMAKE_SOURCE_DIR}/cmake/windows_runtime.cmake)
else()
  # Elsewhere the icon comes from the program's resources.
  target_sources(sorvia PRIVATE runner/runner.qrc)
endif()

sorvia_add_test(tests_runner SOURCES tests/runner/runner_plan_test.cpp LIBS sorvia_runner_plan)

# The icon as the program's windows get it: from the program file's resources on Windows.
if(WIN32)
  set(_icon_resource runner/win32/sorvia.rc)
else()
  set(_icon_resource runner/runner.qrc)
endif()
sorvia_add_ui_test(tests_runner_program_icon WINDOWS
  SOURCES tests/runner/program_icon_test.cpp runner/program_icon.cpp ${_icon_resource}
  LIBS Qt6::Gui)
if(TARGET tests_runner_program_icon)
  target_include_directories(tests_runner_program_icon PRIVATE ${CMAKE_SOURCE_DIR})
endif()

if(SORVIA_BUILD_TESTS)
  add_library(sorvia_app_testsupport STATIC tests/ui/app/offline_services.cpp)
  target_include_directories(sorvia_app_testsupport PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(sorvia_app_testsupport PUBLIC sorvia_app PRIVATE sorvia_account_testsupport sorvia_warnings)

  # What every screen renderer shares: the program's window around a screen, the themes and
  # sizes, the layout check of each picture.
  add_library(sorvia_render_harness STATIC
    tests/ui/render_harness.cpp tests/ui/layout_check.cpp tests/ui/known_layout_faults.cpp)
  target_include_directories(sorvia_render_harness PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(sorvia_render_harness PUBLIC sorvia_app_testsupport sorvia_app sorvia_assets
    PRIVATE sorvia_selection sorvia_warnings)

  sorvia_add_ui_test(tests_ui_layout_check SOURCES tests/ui/layout_check_test.cpp LIBS sorvia_render_harness)

  sorvia_add_ui_test(tests_ui_app_startup
    SOURCES tests/ui/app/startup_test.cpp
    LIBS sorvia_app_testsupport sorvia_testsupport)

  sorvia_add_ui_test(tests_ui_app_close_guard
    SOURCES tests/ui/app/close_guard_test.cpp tests/ui/editor/editor_fixtures.h
    LIBS sorvia_app sorvia_ui_workspace_testsupport)

  # Runs the built program twice over one data folder.
  sorvia_add_ui_test(tests_ui_app_single_copy
    SOURCES tests/ui/app/single_copy_test.cpp
    LIBS sorvia_app sorvia_testsupport)
  add_dependencies(tests_ui_app_single_copy sorvia)

  sorvia_add_ui_test(tests_ui_app_gates
    SOURCES tests/ui/app/gates_test.cpp
    LIBS sorvia_app sorvia_ui_auth_testsupport sorvia_testsupport)

  sorvia_add_ui_test(tests_ui_app_root_gates
    SOURCES tests/ui/app/root_gates_test.cpp
    LIBS sorvia_app sorvia_ui_auth_testsupport sorvia_testsupport)

  # The signed-in window over a project on disk, through its pointer input and its
  # accessibility tree.
  sorvia_add_ui_test(tests_ui_app_shell_window
    SOURCES tests/ui/app/shell_window_test.cpp
    LIBS sorvia_app sorvia_ui_auth_testsupport sorvia_testsupport)

  # A theme change with each screen open.
  sorvia_add_ui_test(tests_ui_app_theme_switch
    SOURCES tests/ui/app/theme_switch_test.cpp tests/ui/editor/inline_editor_scene.h
    LIBS sorvia_app sorvia_ui_viewer sorvia_ui_workspace_testsupport sorvia_ui_auth_testsupport sorvia_assets)

  # Over loopback against tools/devserver.
  sorvia_add_ui_test(tests_ui_app_gates_devserver
    SOURCES tests/ui/app/gates_devserver_test.cpp
    LIBS sorvia_app sorvia_account_testsupport sorvia_testsupport)
endif()

# The assembled program walked through its window over the development server and the customer's
# program; its credential store is the real Secret Service in a D-Bus session of its own. Under
# Wine its server is the Linux one (scripts/with-host-devserver.sh).
if(SORVIA_BUILD_TESTS AND TARGET arrange_crash_child)
  if(WIN32)
    set(_road_launcher ${CMAKE_SOURCE_DIR}/scripts/with-host-devserver.sh)
  else()
    set(_road_launcher ${CMAKE_SOURCE_DIR}/scripts/with-keyring.sh)
  endif()
  sorvia_add_ui_test(tests_app_main_road WINDOWS
    SOURCES tests/app/main_road_test.cpp
    LIBS sorvia_app sorvia_ui_workspace_page sorvia_account_testsupport sorvia_photos
    LAUNCHER ${_road_launcher})
  add_dependencies(tests_app_main_road sorvia-customer devserver arrange_crash_child)
  target_compile_definitions(tests_app_main_road PRIVATE SORVIA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SORVIA_ARRANGE_CRASH_CHILD="$<TARGET_FILE:arrange_crash_child>")
  # The steps share one window, so a step is one test function; the road takes long under the sanitizers.
  set_tests_properties(tests_app_main_road PROPERTIES TIMEOUT 3600)
  set_property(TEST tests_app_main_road APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=1800000")
endif()

# Renders the screens from fixture data into PNG files (scripts/screenshots.sh); not a test.
sorvia_add_screen_renderer(render_screens
  SOURCES tests/ui/app/render_screens.cpp
  LIBS sorvia_app_testsupport sorvia_arrange_testsupport sorvia_photos)

# The pages the gates show: the sign-in page's steps and the update-required page.
sorvia_add_screen_renderer(render_gate_screens
  SOURCES tests/ui/app/render_gate_screens.cpp
  LIBS sorvia_app sorvia_ui_auth_testsupport sorvia_testsupport Qt6::Test)
