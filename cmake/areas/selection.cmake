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

# The invariants of every reader's fuzz target (fuzz/fuzz_checks.h). They live here, in the
# highest area the fuzz build configures, as they reach into all the areas below it.
add_library(sorvia_fuzz_checks STATIC
  fuzz/fuzz_targets.cpp
  fuzz/json_fuzz_check.cpp
  fuzz/package_fuzz_check.cpp
  fuzz/customer_fuzz_check.cpp
  fuzz/image_fuzz_check.cpp
  fuzz/record_fuzz_check.cpp
  fuzz/scratch_file.cpp
)
target_include_directories(sorvia_fuzz_checks PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_fuzz_checks
  PUBLIC sorvia_selection_fuzz_check sorvia_selection sorvia_package sorvia_photos sorvia_customer_tool
  PRIVATE sorvia_warnings)

sorvia_add_test(tests_selection
  SOURCES
    tests/selection/selection_submission_test.cpp
    tests/selection/import_validator_test.cpp
    tests/selection/import_store_test.cpp
    tests/selection/fuzz_regression_test.cpp
    tests/selection/selection_end_to_end_test.cpp
    tests/selection/import_store_power_loss_test.cpp
  LIBS sorvia_selection sorvia_selection_fuzz_check sorvia_package_testsupport
  # Cross-compiled, the power-loss sweeps run in parts beside the rest.
  SWEEPS "ImportStorePowerLoss.*" PARTS 2 COST 100)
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

# The seeds, made by the builder; the photo encoders of the tests make their sources.
add_library(sorvia_fuzz_seeds STATIC fuzz/fuzz_seeds.cpp tests/photos/image_fixtures.cpp tools/customer/selection_writer.cpp)
target_include_directories(sorvia_fuzz_seeds PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(sorvia_fuzz_seeds PRIVATE SORVIA_PHOTO_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures/photos")
target_link_libraries(sorvia_fuzz_seeds
  PUBLIC sorvia_fuzz_checks
  PRIVATE sorvia_devkey libjpeg-turbo::turbojpeg PkgConfig::PNG PkgConfig::WEBP PkgConfig::LCMS2 OpenSSL::Crypto
          nlohmann_json::nlohmann_json sorvia_warnings)

sorvia_add_test(tests_fuzz_regressions SOURCES tests/fuzz/fuzz_regression_test.cpp LIBS sorvia_fuzz_seeds)
if(TARGET tests_fuzz_regressions)
  target_compile_definitions(tests_fuzz_regressions PRIVATE SORVIA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

# The libFuzzer targets, one per reader, and the maker of their seeds; scripts/fuzz.sh builds
# them with clang.
option(SORVIA_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(SORVIA_FUZZ)
  set(_fuzz_executables json package customer image records selection_validator)
  foreach(name ${_fuzz_executables})
    string(REPLACE "_validator" "" check ${name})
    add_executable(fuzz_${name} fuzz/fuzz_target.cpp)
    target_compile_definitions(fuzz_${name} PRIVATE SORVIA_FUZZ_TARGET="${check}")
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE sorvia_fuzz_checks sorvia_warnings)
  endforeach()

  add_executable(fuzz_make_seeds fuzz/make_seeds.cpp)
  target_link_libraries(fuzz_make_seeds PRIVATE sorvia_fuzz_seeds sorvia_warnings)
endif()

# tools/customer answers packages with selection documents ("select").
if(TARGET sorvia-customer)
  target_sources(sorvia-customer PRIVATE tools/customer/selection_writer.cpp tools/customer/cmd_select.cpp)
  target_link_libraries(sorvia-customer PRIVATE OpenSSL::Crypto nlohmann_json::nlohmann_json)
endif()
