# Qt 6 Widgets and QCoro for the screens, found once by the first area that needs them.
include_guard(GLOBAL)

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
if(WIN32)
  # The Windows Qt (scripts/windows-qt.sh) has no SVG module: the icons are PNG files rendered
  # on the build host (cmake/prerendered_icons.cmake).
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Concurrent DBus)
  set(SORVIA_PRERENDERED_ICONS ON)
  # The screens use QCoro's coroutine task alone, which is all in its headers: those of the
  # build host's QCoro package, as no Windows build of it is at hand.
  find_path(SORVIA_QCORO_INCLUDE_DIR qcoro/qcorotask.h PATHS /usr/include/qcoro6
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  add_library(QCoro6::Core INTERFACE IMPORTED)
  target_include_directories(QCoro6::Core SYSTEM INTERFACE ${SORVIA_QCORO_INCLUDE_DIR}
    ${SORVIA_QCORO_INCLUDE_DIR}/qcoro ${SORVIA_QCORO_INCLUDE_DIR}/QCoro)
  target_link_libraries(QCoro6::Core INTERFACE Qt6::Core)
else()
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg Concurrent DBus)
  find_package(QCoro6 REQUIRED COMPONENTS Core)
  set(SORVIA_PRERENDERED_ICONS OFF)
endif()
if(SORVIA_BUILD_TESTS)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
endif()
# QCoro's headers need coroutines switched on for GCC 12.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fcoroutines>)
endif()

# Adds a Qt Test executable, run offscreen in UTC as one ctest test. Every test function of the
# executable runs; a single one is `<exe> <function>`.
# The Windows build builds and runs (under Wine) only those marked WINDOWS: the screens' own
# tests would take longer there than all the rest, and they draw the same under both systems.
function(sorvia_add_ui_test name)
  cmake_parse_arguments(T "WINDOWS" "LAUNCHER" "SOURCES;LIBS" ${ARGN})
  if(NOT SORVIA_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test sorvia_warnings)
  if(WIN32 AND NOT T_WINDOWS)
    # A target all the same, for what the area's file sets on it, but neither built nor run.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    if(NOT TEST tests_ui_screens)
      sorvia_skip_test(tests_ui_screens "the screens' own tests run in the Linux build; under Wine only the assembled program's")
    endif()
    return()
  endif()
  set(environment "QT_QPA_PLATFORM=offscreen;TZ=UTC;LC_ALL=C.UTF-8;SORVIA_BUILD_DIR=${CMAKE_BINARY_DIR}")
  if(CMAKE_CROSSCOMPILING)
    if(T_LAUNCHER)
      # LAUNCHER: a program that prepares an environment and starts the emulator in it.
      add_test(NAME ${name} COMMAND ${T_LAUNCHER} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
    else()
      # By its target's name, so that ctest starts it under the emulator, in a Wine prefix of its own.
      add_test(NAME ${name} COMMAND ${name})
    endif()
    # Without a console Qt Test writes to the debugger's log instead of the output.
    string(APPEND environment ";SORVIA_WINE_PREFIX_NAME=${name};QT_FORCE_STDERR_LOGGING=1")
  else()
    # LAUNCHER: a program that runs the test inside an environment it prepares.
    add_test(NAME ${name} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${name}>)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
endfunction()

# Adds a program that renders screens from fixture data into PNG files in the folder it is given,
# over the render harness (scripts/screenshots.sh runs every one of them); not a test.
function(sorvia_add_screen_renderer name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  # The pictures are the Linux build's.
  if(NOT SORVIA_BUILD_TESTS OR WIN32)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} sorvia_render_harness sorvia_warnings)
  if(NOT TARGET screen_renderers)
    add_custom_target(screen_renderers)
    file(WRITE ${CMAKE_BINARY_DIR}/screen_renderers.txt "")
  endif()
  add_dependencies(screen_renderers ${name})
  file(APPEND ${CMAKE_BINARY_DIR}/screen_renderers.txt "${name}\n")
endfunction()
