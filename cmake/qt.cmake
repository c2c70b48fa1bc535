# Qt 6 Widgets and QCoro for the screens, found once by the first area that needs them.
include_guard(GLOBAL)

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg Concurrent DBus)
find_package(QCoro6 REQUIRED COMPONENTS Core)
if(SORVIA_BUILD_TESTS)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
endif()
# QCoro's headers need coroutines switched on for GCC 12.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fcoroutines>)
endif()

# Adds a Qt Test executable, run offscreen in UTC as one ctest test. Every test function of the
# executable runs; a single one is `<exe> <function>`.
function(sorvia_add_ui_test name)
  cmake_parse_arguments(T "" "LAUNCHER" "SOURCES;LIBS" ${ARGN})
  if(NOT SORVIA_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test sorvia_warnings)
  # LAUNCHER: a program that runs the test inside an environment it prepares.
  add_test(NAME ${name} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;TZ=UTC;LC_ALL=C.UTF-8;SORVIA_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# Adds a program that renders screens from fixture data into PNG files in the folder it is given,
# over the render harness (scripts/screenshots.sh runs every one of them); not a test.
function(sorvia_add_screen_renderer name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT SORVIA_BUILD_TESTS)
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
