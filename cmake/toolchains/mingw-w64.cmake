# Cross build for 64-bit Windows with MinGW-w64 (the POSIX thread model, which std::thread
# needs with GCC 12), over the static libraries of scripts/windows-deps.sh and its shared Qt.
# Programs link the C and C++ runtimes statically; those with screens load Qt's DLLs (and
# through them the MinGW runtime's), which the build copies beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The cache folder as scripts/windows-deps.sh chooses it.
if(NOT SORVIA_WIN64_DEPS)
  if(NOT "$ENV{SORVIA_WIN64_CACHE}" STREQUAL "")
    set(SORVIA_WIN64_DEPS "$ENV{SORVIA_WIN64_CACHE}/current")
  elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(SORVIA_WIN64_DEPS "$ENV{XDG_CACHE_HOME}/sorvia-win64/current")
  else()
    set(SORVIA_WIN64_DEPS "$ENV{HOME}/.cache/sorvia-win64/current")
  endif()
endif()
# Qt, shared, in the entry of its own beside them.
if(NOT SORVIA_WIN64_QT)
  get_filename_component(SORVIA_WIN64_QT "${SORVIA_WIN64_DEPS}/../qt-current" ABSOLUTE)
endif()
# Kept for try_compile, which loads this file again in a project of its own.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SORVIA_WIN64_DEPS SORVIA_WIN64_QT)
get_filename_component(SORVIA_WIN64_DEPS "${SORVIA_WIN64_DEPS}" REALPATH)
get_filename_component(SORVIA_WIN64_QT "${SORVIA_WIN64_QT}" REALPATH)

set(CMAKE_FIND_ROOT_PATH "${SORVIA_WIN64_DEPS}" "${SORVIA_WIN64_QT}")
set(CMAKE_PREFIX_PATH "${SORVIA_WIN64_DEPS}" "${SORVIA_WIN64_QT}")
# Qt's tools (moc, rcc, uic) are the build host's, of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${SORVIA_WIN64_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ICU_ROOT "${SORVIA_WIN64_DEPS}")
# The headers of the static ICU and curl otherwise declare their functions as DLL imports.
set(CMAKE_C_FLAGS_INIT "-DU_STATIC_IMPLEMENTATION -DCURL_STATICLIB")
set(CMAKE_CXX_FLAGS_INIT "-DU_STATIC_IMPLEMENTATION -DCURL_STATICLIB")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
