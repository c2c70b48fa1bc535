# core/arrange: finish drafts and their store, arrangement naming, the plan and its preflight.
add_library(sorvia_arrange STATIC
  core/arrange/naming.cpp
  core/arrange/finish_draft.cpp
)
target_include_directories(sorvia_arrange PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_arrange
  PUBLIC sorvia_util sorvia_platform
  PRIVATE ICU::uc sorvia_warnings)

sorvia_add_test(tests_arrange
  SOURCES
    tests/arrange/naming_test.cpp
    tests/arrange/finish_draft_test.cpp
  LIBS sorvia_arrange)
