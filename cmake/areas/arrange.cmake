# core/arrange: finish drafts and their store, arrangement naming, the plan and its preflight,
# the records and journals, the guarded file operations and the executor.
add_library(sorvia_arrange STATIC
  core/arrange/naming.cpp
  core/arrange/finish_draft.cpp
  core/arrange/finish_draft_validation.cpp
  core/arrange/finish_draft_store.cpp
  core/arrange/arrange_environment.cpp
  core/arrange/original_access.cpp
  core/arrange/arrange_plan.cpp
  core/arrange/preflight.cpp
  core/arrange/arrange_file_ops.cpp
  core/arrange/arrange_records.cpp
  core/arrange/arrange_executor.cpp
  core/arrange/arrange_settings.cpp
  core/arrange/undo.cpp
  core/arrange/catalog.cpp
  core/arrange/startup_recovery.cpp
)
target_include_directories(sorvia_arrange PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_arrange
  PUBLIC sorvia_selection sorvia_package sorvia_util sorvia_platform
  PRIVATE ICU::uc sorvia_warnings)

if(SORVIA_BUILD_TESTS)
  # The test world (a project with an imported selection) and the recovery helpers.
  add_library(sorvia_arrange_testsupport STATIC tests/arrange/world.cpp tests/arrange/arrange_recovery_support.cpp)
  target_include_directories(sorvia_arrange_testsupport PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(sorvia_arrange_testsupport
    PUBLIC sorvia_arrange sorvia_project sorvia_testsupport PRIVATE GTest::gtest sorvia_warnings)
endif()

sorvia_add_test(tests_arrange
  SOURCES
    tests/arrange/naming_test.cpp
    tests/arrange/finish_draft_test.cpp
    tests/arrange/finish_draft_validation_test.cpp
    tests/arrange/finish_draft_store_test.cpp
    tests/arrange/finish_draft_store_power_loss_test.cpp
    tests/arrange/original_access_test.cpp
    tests/arrange/preflight_test.cpp
  LIBS sorvia_arrange_testsupport
  # Cross-compiled, the power-loss sweeps run in parts beside the rest.
  SWEEPS "FinishDraftStorePowerLoss.*" PARTS 2 COST 100)

sorvia_add_test(tests_arrange_execution
  SOURCES
    tests/arrange/arrange_file_ops_test.cpp
    tests/arrange/arrange_records_test.cpp
    tests/arrange/arrange_executor_test.cpp
  LIBS sorvia_arrange_testsupport
  # Cross-compiled, the 20,000 files of the snapshot's limit are made beside the rest.
  ALONE "RecordsTest.SnapshotTreeStopsAtTwentyThousandEntries" COST 300)

# The copy bench builds the same world as the tests, so it needs the test helpers.
if(TARGET sorvia_arrange_testsupport)
  add_executable(bench_arrange bench/arrange/bench_arrange.cpp)
  target_link_libraries(bench_arrange PRIVATE sorvia_arrange_testsupport sorvia_warnings)
endif()

# Cross-compiled, the power-loss sweeps run in parts beside the rest.
sorvia_add_test(tests_arrange_recovery
  SOURCES
    tests/arrange/arrange_recovery_test.cpp
    tests/arrange/arrange_undo_test.cpp
    tests/arrange/arrange_power_loss_test.cpp
  LIBS sorvia_arrange_testsupport
  SWEEPS "ArrangePowerLoss.*" PARTS 6 COST 300)

# The SIGKILL crash test runs and kills a child that arranges and undoes for real; cross-compiled,
# its kills run in parts side by side.
sorvia_add_test(tests_arrange_sigkill
  SOURCES
    tests/arrange/arrange_sigkill_test.cpp
  LIBS sorvia_arrange_testsupport
  SWEEPS "ArrangeSigkill.KilledAtRandomMomentsAndRecoveredInAFreshProcess" PARTS 6 COST 300)
if(TARGET tests_arrange_sigkill)
  add_executable(arrange_crash_child tests/arrange/arrange_crash_child.cpp)
  target_link_libraries(arrange_crash_child PRIVATE sorvia_arrange sorvia_project sorvia_warnings)
  add_dependencies(tests_arrange_sigkill arrange_crash_child)
  target_compile_definitions(tests_arrange_sigkill
    PRIVATE SORVIA_ARRANGE_CRASH_CHILD="$<TARGET_FILE:arrange_crash_child>")
endif()
