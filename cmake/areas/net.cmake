# Deployment settings (config/), the HTTP transport over libcurl shared by the signing and the
# account clients, and the development server that tests talk to over loopback.

set(SORVIA_API_BASE_URL "" CACHE STRING "Account server API base (https, ending in /api/v1)")
set(SORVIA_DEV_SIGNING_URL "" CACHE STRING "Development signing service used without a session")
set(SORVIA_TRUSTED_KEY_ID "" CACHE STRING "Key id of the trusted manifest signing key (k_ + 16 hex)")
set(SORVIA_TRUSTED_KEY_BASE64 "" CACHE STRING "Trusted Ed25519 public key, base64 of its 32 bytes")

# Empty values keep the development defaults of the headers.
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

add_library(sorvia_http STATIC core/net/http_transport.cpp)
target_include_directories(sorvia_http PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_http PUBLIC sorvia_util PRIVATE CURL::libcurl sorvia_warnings)

# The development server. Modules register themselves statically, so their sources go
# straight into the executable: the areas that own them add theirs with target_sources.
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

  if(WIN32)
    sorvia_add_test(tests_net SOURCES tests/net/http_transport_test.cpp tests/support/unlistened_port_win32.cpp
      LIBS sorvia_http sorvia_devserver_client ws2_32)
  else()
    sorvia_add_test(tests_net SOURCES tests/net/http_transport_test.cpp tests/support/unlistened_port_posix.cpp
      LIBS sorvia_http sorvia_devserver_client)
  endif()
endif()
