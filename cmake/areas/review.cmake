# Review rounds and the relay: correction files, the round store and own choice, the relay
# mailbox client and secret, the relay part of the development server, the customer tool's
# relay subcommands; their tests.

# The relay label every party mixes into the relay secret's salt (config/relay_config.h).
set(SORVIA_RELAY_LABEL "" CACHE STRING "Relay label: 14 ASCII characters ending in |")
add_library(sorvia_relay_config INTERFACE)
target_include_directories(sorvia_relay_config INTERFACE ${CMAKE_SOURCE_DIR})
if(SORVIA_RELAY_LABEL)
  target_compile_definitions(sorvia_relay_config INTERFACE SORVIA_RELAY_LABEL="${SORVIA_RELAY_LABEL}")
endif()

add_library(sorvia_review STATIC
  core/review/review_round_file.cpp
  core/review/review_round_store.cpp
)
target_include_directories(sorvia_review PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_review PUBLIC sorvia_util sorvia_selection sorvia_package PRIVATE sorvia_warnings)

# The relay secret alone, shared with the customer's side.
add_library(sorvia_relay_secret STATIC core/relay/relay_secret.cpp)
target_include_directories(sorvia_relay_secret PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_relay_secret PUBLIC sorvia_relay_config PRIVATE sorvia_util PkgConfig::SODIUM sorvia_warnings)

add_library(sorvia_relay STATIC core/relay/selection_relay.cpp)
target_include_directories(sorvia_relay PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_relay
  PUBLIC sorvia_account sorvia_project sorvia_relay_secret Threads::Threads
  PRIVATE sorvia_package sorvia_warnings)

if(SORVIA_BUILD_TESTS)
  sorvia_add_test(tests_review
    SOURCES
      tests/review/review_round_file_test.cpp
      tests/review/review_round_store_test.cpp
      tests/relay/relay_secret_test.cpp
      tests/relay/selection_relay_test.cpp
      tests/relay/devserver_relay_test.cpp
      tests/relay/relay_end_to_end_test.cpp
    LIBS sorvia_review sorvia_relay sorvia_relay_secret sorvia_selection sorvia_package_testsupport
         sorvia_account_testsupport sorvia_http sorvia_util)
  if(TARGET tests_review)
    add_dependencies(tests_review sorvia-customer devserver)
  endif()
endif()

# The customer's side of the relay in the development server.
if(TARGET devserver)
  target_sources(devserver PRIVATE ${CMAKE_SOURCE_DIR}/tools/devserver/relay_module.cpp)
endif()

# The customer tool's relay subcommands.
if(TARGET sorvia-customer)
  target_sources(sorvia-customer PRIVATE ${CMAKE_SOURCE_DIR}/tools/customer/cmd_relay.cpp)
  target_link_libraries(sorvia-customer PRIVATE sorvia_relay_secret sorvia_http sorvia_util)
endif()
