# core/selection: the customer's selection document, its import validator and import store.
add_library(sorvia_selection STATIC
  core/selection/selection_submission.cpp
)
target_include_directories(sorvia_selection PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_selection PUBLIC sorvia_util PRIVATE sorvia_warnings)

sorvia_add_test(tests_selection
  SOURCES
    tests/selection/selection_submission_test.cpp
  LIBS sorvia_selection)
