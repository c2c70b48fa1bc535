# For a Qt without its SVG module (the Windows build's): the bundled files of assets/assets.qrc
# with each icon "<name>.svg" as the folder "<name>.svg" of PNG files at the sizes below,
# rendered by tools/icon_prerender, which is built with the build host's own Qt.
include_guard(GLOBAL)
include(ExternalProject)

# Every size a screen draws an icon at, at the usual scale factors, so that most are drawn
# unscaled; others are scaled down from the next larger one.
set(SORVIA_PRERENDERED_ICON_SIZES 16 18 20 24 26 27 30 32 36 39 40 48 52 60 64 72 96 128)

ExternalProject_Add(icon_prerender
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/icon_prerender
  BINARY_DIR ${CMAKE_BINARY_DIR}/host/icon_prerender
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/host/icon_prerender/icon_prerender)

# Adds the bundled files to target, whose sources do not list assets/assets.qrc.
function(sorvia_add_prerendered_assets target)
  set(out ${CMAKE_BINARY_DIR}/prerendered_assets)
  file(READ ${CMAKE_SOURCE_DIR}/assets/assets.qrc qrc)
  string(REGEX MATCHALL "<file>[^<]+</file>" entries "${qrc}")
  set(files "")
  set(svgs "")
  set(pngs "")
  foreach(entry ${entries})
    string(REGEX REPLACE "<file>([^<]+)</file>" "\\1" path "${entry}")
    if(path MATCHES "^icons/.*\\.svg$")
      list(APPEND svgs ${CMAKE_SOURCE_DIR}/assets/${path})
      foreach(size ${SORVIA_PRERENDERED_ICON_SIZES})
        list(APPEND pngs ${out}/${path}/${size}.png)
      endforeach()
    else()
      configure_file(${CMAKE_SOURCE_DIR}/assets/${path} ${out}/${path} COPYONLY)
      list(APPEND files ${out}/${path})
    endif()
  endforeach()
  list(JOIN SORVIA_PRERENDERED_ICON_SIZES "," sizes)
  add_custom_command(OUTPUT ${pngs}
    COMMAND ${CMAKE_BINARY_DIR}/host/icon_prerender/icon_prerender ${out}/icons ${sizes} ${svgs}
    DEPENDS icon_prerender ${svgs}
    COMMENT "Rendering the icons into PNG files"
    VERBATIM)
  qt_add_resources(${target} assets PREFIX /assets BASE ${out} FILES ${files} ${pngs})
endfunction()
