# core/util: the shared toolkit (text, time, ids, hashes, base64, durable files, JSON, the
# scheduler, the worker helpers).
add_library(sorvia_util STATIC
  core/util/text.cpp
  core/util/time.cpp
  core/util/ids.cpp
  core/util/hash.cpp
  core/util/base64.cpp
  core/util/winpath.cpp
  core/util/files.cpp
  core/util/json.cpp
  core/util/canonical_json.cpp
  core/util/scheduler.cpp
  core/util/parallel.cpp
  core/util/zip_archive_file.cpp
)
target_include_directories(sorvia_util PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_util
  PUBLIC nlohmann_json::nlohmann_json Threads::Threads libzip::zip
  PRIVATE sorvia_platform OpenSSL::Crypto PkgConfig::SODIUM ICU::uc sorvia_warnings)

if(SORVIA_BUILD_TESTS)
  # Shared test helpers: temporary folders, small fixtures and the power-loss double of the
  # file system seam.
  add_library(sorvia_testsupport STATIC tests/support/temp_dir.cpp tests/support/power_loss_file_system.cpp
    tests/support/test_shard.cpp tests/support/built_program.cpp tests/support/scoped_environment.cpp)
  target_include_directories(sorvia_testsupport PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(sorvia_testsupport PUBLIC sorvia_util sorvia_platform GTest::gtest PRIVATE sorvia_warnings)

  sorvia_add_test(tests_util
    SOURCES
      tests/util/text_test.cpp
      tests/util/time_test.cpp
      tests/util/ids_hash_base64_test.cpp
      tests/util/winpath_test.cpp
      tests/util/files_test.cpp
      tests/util/json_test.cpp
      tests/util/canonical_json_test.cpp
      tests/util/scheduler_test.cpp
      tests/util/parallel_test.cpp
      tests/util/power_loss_file_system_test.cpp
      tests/util/zip_archive_file_test.cpp
    LIBS sorvia_util sorvia_platform)

  # The platform seam's tests use the toolkit's temporary folders, so they live here.
  sorvia_add_test(tests_platform SOURCES tests/platform/platform_test.cpp LIBS sorvia_platform sorvia_util)
endif()
