# What a Windows program with screens loads beside it: Qt's DLLs, the plugins it loads (the
# platform and the image readers of the Linux build's set but SVG) and the MinGW runtime that
# the Qt DLLs link. Copied beside the build's programs, so that they run under Wine as they are
# and as the packaged folder holds them (scripts/package-windows.sh reads the list written
# here: source, place in the folder, and "ship" or "test" for what only the tests load; and
# windows-prefixes.txt, the folders of the libraries and of Qt).
include_guard(GLOBAL)

set(_qt_bin ${SORVIA_WIN64_QT}/bin)
set(_qt_plugins ${SORVIA_WIN64_QT}/plugins)
set(_runtime
  "${_qt_bin}/Qt6Core.dll|.|ship"
  "${_qt_bin}/Qt6Gui.dll|.|ship"
  "${_qt_bin}/Qt6Widgets.dll|.|ship"
  "${_qt_bin}/Qt6DBus.dll|.|ship"
  "${_qt_bin}/Qt6Test.dll|.|test"
  "${_qt_plugins}/platforms/qwindows.dll|platforms|ship"
  "${_qt_plugins}/platforms/qoffscreen.dll|platforms|test"
  "${_qt_plugins}/imageformats/qjpeg.dll|imageformats|ship"
  "${_qt_plugins}/imageformats/qgif.dll|imageformats|ship"
  "${_qt_plugins}/imageformats/qico.dll|imageformats|ship")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(_path "${_path}" REALPATH)
  list(APPEND _runtime "${_path}|.|ship")
endforeach()

set(_list "")
foreach(entry ${_runtime})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 source)
  list(GET parts 1 place)
  list(GET parts 2 use)
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "${source} is missing: run scripts/windows-deps.sh")
  endif()
  file(COPY "${source}" DESTINATION "${CMAKE_BINARY_DIR}/${place}")
  string(APPEND _list "${source}\t${place}\t${use}\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/windows-runtime.txt "${_list}")
# Where the licences of what it ships are found.
file(WRITE ${CMAKE_BINARY_DIR}/windows-prefixes.txt "deps=${SORVIA_WIN64_DEPS}\nqt=${SORVIA_WIN64_QT}\n")
