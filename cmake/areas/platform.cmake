# platform/: the operating-system seam. Linux builds the POSIX implementation, the windows
# preset the one under platform/win32/.
if(WIN32)
  add_library(sorvia_platform STATIC platform/file_system.cpp platform/win32/platform_win32.cpp
    platform/win32/file_system_win32.cpp platform/win32/credentials_win32.cpp platform/win32/child_process_win32.cpp
    platform/win32/system_theme_win32.cpp platform/system_theme.cpp)
else()
  add_library(sorvia_platform STATIC platform/file_system.cpp platform/posix/platform_posix.cpp platform/posix/file_system_posix.cpp
    platform/posix/child_process_posix.cpp platform/system_theme.cpp)
endif()
target_include_directories(sorvia_platform PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_platform PRIVATE Threads::Threads sorvia_warnings)
if(WIN32)
  target_link_libraries(sorvia_platform PRIVATE shell32)
endif()

