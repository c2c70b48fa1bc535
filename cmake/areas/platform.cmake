# platform/: the operating-system seam. Linux builds the POSIX implementation; the Windows
# sources under platform/win32/ are compiled by scripts/check-win32.sh.
add_library(sorvia_platform STATIC platform/file_system.cpp platform/posix/platform_posix.cpp platform/posix/file_system_posix.cpp)
target_include_directories(sorvia_platform PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_platform PRIVATE Threads::Threads sorvia_warnings)

