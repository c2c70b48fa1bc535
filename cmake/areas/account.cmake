# Account: the server client, the account session, the credential store, the browser launcher
# and the update policy; the account part of the development server; their tests.

add_library(sorvia_account STATIC
  core/account/app_version.cpp
  core/account/sorvia_exception.cpp
  core/account/sorvia_records.cpp
  core/account/http_sorvia_api.cpp
  core/account/installation_id.cpp
  core/account/account_service.cpp
  core/account/drive_auth_exception.cpp
  core/account/browser_launcher.cpp
  core/account/update_policy.cpp
)
target_include_directories(sorvia_account PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_account
  PUBLIC sorvia_util Threads::Threads
  PRIVATE sorvia_http sorvia_config sorvia_platform sorvia_warnings)
if(WIN32)
  target_sources(sorvia_account PRIVATE core/account/win32/credential_store_win32.cpp)
else()
  target_sources(sorvia_account PRIVATE core/account/libsecret_credential_store.cpp)
  target_link_libraries(sorvia_account PRIVATE PkgConfig::SECRET)
endif()

# The account server's API in the development server, in memory.
target_sources(devserver PRIVATE ${CMAKE_SOURCE_DIR}/tools/devserver/account_module.cpp)

if(SORVIA_BUILD_TESTS)
  # Credential-store and server doubles shared by the account and relay tests.
  add_library(sorvia_account_testsupport STATIC tests/account/account_test_support.cpp)
  target_include_directories(sorvia_account_testsupport PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(sorvia_account_testsupport
    PUBLIC sorvia_account sorvia_testsupport sorvia_devserver_client
    PRIVATE GTest::gtest sorvia_warnings)

  sorvia_add_test(tests_account
    SOURCES
      tests/account/app_version_test.cpp
      tests/account/records_test.cpp
      tests/account/http_sorvia_api_test.cpp
      tests/account/account_service_test.cpp
      tests/account/update_policy_test.cpp
      tests/account/browser_launcher_test.cpp
      tests/account/installation_id_test.cpp
    LIBS sorvia_account_testsupport sorvia_util)

  # The real Secret Service, inside a D-Bus session and keyring of its own.
  if(WIN32)
    sorvia_add_test(tests_platform_win32 SOURCES tests/platform/platform_win32_test.cpp
      LIBS sorvia_account sorvia_platform sorvia_util)
    sorvia_skip_test(account.libsecret_keyring
      "Windows keeps credentials in the Credential Manager, tested by tests_platform_win32")
  else()
    add_executable(tests_account_keyring tests/account/libsecret_store_test.cpp)
    target_link_libraries(tests_account_keyring PRIVATE sorvia_account sorvia_testsupport PkgConfig::SECRET GTest::gtest_main sorvia_warnings)
    add_test(NAME account.libsecret_keyring
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-keyring.sh $<TARGET_FILE:tests_account_keyring>)
  endif()
endif()
