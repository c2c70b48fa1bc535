# Packages: deployment settings, the HTTP transport, the package core (access code, cipher,
# signing, builder, verification, issued records, backfill), the development server, the
# customer tool, their tests and the package bench.

# Deployment settings (config/). Empty values keep the development defaults of the headers.
set(SORVIA_API_BASE_URL "" CACHE STRING "Account server API base (https, ending in /api/v1)")
set(SORVIA_DEV_SIGNING_URL "" CACHE STRING "Development signing service used without a session")
set(SORVIA_TRUSTED_KEY_ID "" CACHE STRING "Key id of the trusted manifest signing key (k_ + 16 hex)")
set(SORVIA_TRUSTED_KEY_BASE64 "" CACHE STRING "Trusted Ed25519 public key, base64 of its 32 bytes")

add_library(sorvia_config INTERFACE)
target_include_directories(sorvia_config INTERFACE ${CMAKE_SOURCE_DIR})
foreach(setting SORVIA_API_BASE_URL SORVIA_DEV_SIGNING_URL)
  if(${setting})
    target_compile_definitions(sorvia_config INTERFACE ${setting}="${${setting}}")
  endif()
endforeach()
if(SORVIA_TRUSTED_KEY_ID OR SORVIA_TRUSTED_KEY_BASE64)
  if(NOT (SORVIA_TRUSTED_KEY_ID AND SORVIA_TRUSTED_KEY_BASE64))
    message(FATAL_ERROR "SORVIA_TRUSTED_KEY_ID and SORVIA_TRUSTED_KEY_BASE64 go together")
  endif()
  target_compile_definitions(sorvia_config INTERFACE
    SORVIA_TRUSTED_KEY_ID="${SORVIA_TRUSTED_KEY_ID}"
    SORVIA_TRUSTED_KEY_BASE64="${SORVIA_TRUSTED_KEY_BASE64}")
endif()

# One HTTP exchange over libcurl, shared by the signing and the account clients.
add_library(sorvia_http STATIC core/net/http_transport.cpp)
target_include_directories(sorvia_http PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_http PUBLIC sorvia_util PRIVATE CURL::libcurl sorvia_warnings)

# The development server. Modules register themselves statically, so their sources go
# straight into the executable (other areas add theirs with target_sources).
add_library(sorvia_devkey STATIC tools/devserver/dev_signing_key.cpp)
target_include_directories(sorvia_devkey PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_devkey PRIVATE OpenSSL::Crypto sorvia_warnings)

add_executable(devserver
  tools/devserver/main.cpp
  tools/devserver/devserver.cpp
  tools/devserver/signing_module.cpp
)
target_include_directories(devserver PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(devserver PRIVATE
  sorvia_devkey sorvia_util nlohmann_json::nlohmann_json PkgConfig::HTTPLIB Threads::Threads sorvia_warnings)
set_target_properties(devserver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(SORVIA_BUILD_TESTS)
  # Starts tools/devserver as a child process on free loopback ports.
  add_library(sorvia_devserver_client STATIC tests/support/devserver_process.cpp)
  target_include_directories(sorvia_devserver_client PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(sorvia_devserver_client
    PUBLIC sorvia_testsupport sorvia_http
    PRIVATE sorvia_util sorvia_warnings)
  add_dependencies(sorvia_devserver_client devserver)
endif()

# The package core.
add_library(sorvia_package STATIC
  core/crypto/access_code.cpp
  core/crypto/package_cipher.cpp
  core/signing.cpp
  core/package_zip.cpp
  core/package_verification.cpp
  core/issued_packages.cpp
  core/package.cpp
  core/legacy_backfill.cpp
)
target_include_directories(sorvia_package PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_package
  PUBLIC sorvia_util sorvia_http sorvia_config sorvia_photos sorvia_platform libzip::zip Threads::Threads
  PRIVATE OpenSSL::Crypto PkgConfig::SODIUM PkgConfig::DEFLATE ICU::uc sorvia_warnings)

# The customer's side: opens packages from the contract alone (tools/customer).
add_library(sorvia_customer_tool STATIC tools/customer/qvet_reader.cpp tools/customer/customer_package.cpp)
target_include_directories(sorvia_customer_tool PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_customer_tool
  PUBLIC sorvia_config
  PRIVATE OpenSSL::Crypto PkgConfig::SODIUM libzip::zip nlohmann_json::nlohmann_json sorvia_warnings)

# Subcommands register themselves statically, so their sources go into the executable; later
# areas add theirs with target_sources(sorvia-customer ...).
add_executable(sorvia-customer tools/customer/main.cpp tools/customer/cmd_list.cpp tools/customer/cmd_extract.cpp)
target_link_libraries(sorvia-customer PRIVATE sorvia_customer_tool sorvia_warnings)
set_target_properties(sorvia-customer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

sorvia_add_test(tests_package
  SOURCES
    tests/package/http_transport_test.cpp
    tests/package/access_code_test.cpp
    tests/package/package_cipher_test.cpp
    tests/package/signing_test.cpp
    tests/package/session_helper.cpp
    tests/package/package_fixture.cpp
    tests/package/package_verification_test.cpp
    tests/package/issued_packages_test.cpp
    tests/package/package_builder_test.cpp
    tests/package/legacy_backfill_test.cpp
    tests/package/customer_end_to_end_test.cpp
    tests/package/package_zip_test.cpp
  LIBS sorvia_package sorvia_customer_tool sorvia_http sorvia_devserver_client sorvia_devkey sorvia_util
    OpenSSL::Crypto)
if(TARGET tests_package)
  add_dependencies(tests_package sorvia-customer)
endif()

# Package build against reading and hashing its files (run by hand; not a test).
add_executable(bench_package bench/package/bench_package.cpp)
target_link_libraries(bench_package PRIVATE sorvia_package sorvia_photos sorvia_devkey sorvia_util sorvia_warnings)
