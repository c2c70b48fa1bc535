# core/selection: the customer's selection document, its import validator and import store.
add_library(sorvia_selection STATIC
  core/selection/selection_submission.cpp
  core/selection/import_validator.cpp
  core/selection/import_store.cpp
  core/selection/error_type_name.cpp
)
target_include_directories(sorvia_selection PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_selection PUBLIC sorvia_util sorvia_package sorvia_platform PRIVATE sorvia_warnings)

# The validator's invariants, checked by the fuzzer and replayed by the tests.
add_library(sorvia_selection_fuzz_check STATIC fuzz/selection_fuzz_check.cpp)
target_include_directories(sorvia_selection_fuzz_check PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_selection_fuzz_check PUBLIC sorvia_selection PRIVATE sorvia_warnings)

sorvia_add_test(tests_selection
  SOURCES
    tests/selection/selection_submission_test.cpp
    tests/selection/import_validator_test.cpp
    tests/selection/import_store_test.cpp
    tests/selection/fuzz_regression_test.cpp
    tests/selection/selection_end_to_end_test.cpp
  LIBS sorvia_selection sorvia_selection_fuzz_check sorvia_package_testsupport)
if(TARGET tests_selection)
  target_compile_definitions(tests_selection PRIVATE SORVIA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # The end-to-end test runs both programs.
  add_dependencies(tests_selection sorvia-customer devserver)
endif()

# The hostile inputs of the readers, one per run, for measuring from outside (not a test).
if(TARGET sorvia_package_testsupport)
  add_executable(bench_hostile bench/hostile/bench_hostile.cpp)
  target_link_libraries(bench_hostile PRIVATE sorvia_selection sorvia_package_testsupport PkgConfig::WEBP ZLIB::ZLIB sorvia_warnings)
endif()

# The validator's libFuzzer target, built by scripts/fuzz-selection.sh with clang.
option(SORVIA_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(SORVIA_FUZZ)
  add_executable(fuzz_selection_validator fuzz/selection_validator_fuzz.cpp)
  target_compile_options(fuzz_selection_validator PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_selection_validator PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_selection_validator PRIVATE sorvia_selection_fuzz_check sorvia_warnings)
endif()

# tools/customer answers packages with selection documents ("select").
if(TARGET sorvia-customer)
  target_sources(sorvia-customer PRIVATE tools/customer/selection_writer.cpp tools/customer/cmd_select.cpp)
  target_link_libraries(sorvia-customer PRIVATE OpenSSL::Crypto nlohmann_json::nlohmann_json)
endif()
