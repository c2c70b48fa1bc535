# The package core (access code, cipher, signing, builder, verification, issued records,
# backfill), the customer tool that opens packages from the contract alone, their tests and
# the package bench.

add_library(sorvia_package STATIC
  core/package/crypto/access_code.cpp
  core/package/crypto/package_cipher.cpp
  core/package/signing.cpp
  core/package/package_zip.cpp
  core/package/package_verification.cpp
  core/package/issued_packages.cpp
  core/package/package.cpp
  core/package/legacy_backfill.cpp
  core/package/unfinished_work.cpp
)
target_include_directories(sorvia_package PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_package
  PUBLIC sorvia_util sorvia_http sorvia_config sorvia_photos sorvia_platform libzip::zip Threads::Threads
  PRIVATE OpenSSL::Crypto PkgConfig::SODIUM PkgConfig::DEFLATE ZLIB::ZLIB ICU::uc sorvia_warnings)

add_library(sorvia_customer_tool STATIC tools/customer/qvet_reader.cpp tools/customer/customer_package.cpp)
target_include_directories(sorvia_customer_tool PUBLIC ${CMAKE_SOURCE_DIR})
# Its JSON goes through the toolkit's strict reader; everything else it does from the contract.
target_link_libraries(sorvia_customer_tool
  PUBLIC sorvia_config
  PRIVATE sorvia_util OpenSSL::Crypto PkgConfig::SODIUM libzip::zip sorvia_warnings)

# Subcommands register themselves statically, so their sources go into the executable; later
# areas add theirs with target_sources(sorvia-customer ...).
add_executable(sorvia-customer tools/customer/main.cpp tools/customer/cmd_list.cpp tools/customer/cmd_extract.cpp)
target_link_libraries(sorvia-customer PRIVATE sorvia_customer_tool sorvia_warnings)
set_target_properties(sorvia-customer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(SORVIA_BUILD_TESTS)
  # Projects with previews and signing sessions against the development server.
  add_library(sorvia_package_testsupport STATIC
    tests/package/package_fixture.cpp tests/package/session_helper.cpp tests/package/zip_forge.cpp)
  target_include_directories(sorvia_package_testsupport PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(sorvia_package_testsupport
    PUBLIC sorvia_package sorvia_testsupport sorvia_devserver_client sorvia_devkey
    PRIVATE GTest::gtest ZLIB::ZLIB sorvia_warnings)

  sorvia_add_test(tests_package
    SOURCES
      tests/package/access_code_test.cpp
      tests/package/package_cipher_test.cpp
      tests/package/signing_test.cpp
      tests/package/package_verification_test.cpp
      tests/package/issued_packages_test.cpp
      tests/package/package_builder_test.cpp
      tests/package/legacy_backfill_test.cpp
      tests/package/customer_end_to_end_test.cpp
      tests/package/customer_tool_test.cpp
      tests/package/package_zip_test.cpp
      tests/package/package_power_loss_test.cpp
    LIBS sorvia_package_testsupport sorvia_customer_tool sorvia_http sorvia_util OpenSSL::Crypto
    # Cross-compiled, the 70,000 entries' archive and the power-loss sweeps run beside the rest.
    ALONE "PackageZip.ManyEntriesUseZip64Records"
    SWEEPS "PackagePowerLoss.*" PARTS 2 COST 150)
  add_dependencies(tests_package sorvia-customer)
endif()

# Package build against reading and hashing its files (run by hand; not a test).
add_executable(bench_package bench/package/bench_package.cpp)
target_link_libraries(bench_package PRIVATE sorvia_package sorvia_photos sorvia_devkey sorvia_util sorvia_warnings)

# The allocation counter replaces the global operator new; the optimised Windows build inlines
# its delete into gtest's new and takes the pair for a mismatch.
if(WIN32 AND SORVIA_BUILD_TESTS)
  set_source_files_properties(tests/package/package_verification_test.cpp
    PROPERTIES COMPILE_OPTIONS -Wno-mismatched-new-delete)
endif()
