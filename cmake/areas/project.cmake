# core/project (project record, repository, validation, retention), the preferences and the
# folder opener.
add_library(sorvia_project STATIC
  core/project/project.cpp
  core/project/project_validation.cpp
  core/project/project_repository.cpp
  core/project/retention.cpp
  core/project/preferences.cpp
  core/project/folder_opener.cpp
)
target_include_directories(sorvia_project PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_project PUBLIC sorvia_util sorvia_platform PRIVATE sorvia_warnings)

sorvia_add_test(tests_project
  SOURCES
    tests/project/project_validation_test.cpp
    tests/project/project_record_test.cpp
    tests/project/project_repository_test.cpp
    tests/project/retention_test.cpp
    tests/project/preferences_test.cpp
    tests/project/folder_opener_test.cpp
  LIBS sorvia_project)
