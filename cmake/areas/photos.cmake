# Photos: the scanner, the codec pipeline, preview derivatives, the processor and the local
# manifest; the derivative bench (not run by ctest).
add_library(sorvia_photos STATIC
  core/photos/photo_record.cpp
  core/photos/manifest.cpp
  core/photos/scanner.cpp
  core/photos/image/decode.cpp
  core/photos/image/transform.cpp
  core/photos/derivatives.cpp
  core/photos/processor.cpp
)
target_include_directories(sorvia_photos PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvia_photos
  PUBLIC sorvia_util sorvia_platform sorvia_project Threads::Threads
  PRIVATE libjpeg-turbo::turbojpeg libjpeg-turbo::jpeg PkgConfig::PNG PkgConfig::WEBP PkgConfig::LCMS2 sorvia_warnings)

sorvia_add_test(tests_photos
  SOURCES
    tests/photos/image_fixtures.cpp
    tests/photos/manifest_test.cpp
    tests/photos/scanner_test.cpp
    tests/photos/image_pipeline_test.cpp
    tests/photos/derivatives_test.cpp
    tests/photos/processor_test.cpp
  LIBS sorvia_photos libjpeg-turbo::turbojpeg PkgConfig::PNG PkgConfig::WEBP PkgConfig::LCMS2 ZLIB::ZLIB)

add_executable(bench_derivatives bench/derivatives/bench_derivatives.cpp)
target_link_libraries(bench_derivatives PRIVATE sorvia_photos libjpeg-turbo::turbojpeg sorvia_warnings)
if(TARGET tests_photos)
  target_compile_definitions(tests_photos PRIVATE SORVIA_PHOTO_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures/photos")
endif()
