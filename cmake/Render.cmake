# The offline renderer: a native command-line program built on the core.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo fontconfig)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
find_package(CLI11 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

add_library(orvalis_render_lib STATIC
  tools/render/render_options.cpp tools/render/audio_format.cpp tools/render/render_pass.cpp
  tools/render/mastering.cpp tools/render/render_batch.cpp tools/render/report.cpp)
target_link_libraries(orvalis_render_lib PUBLIC orvalis_core PkgConfig::SNDFILE PkgConfig::EBUR128 PkgConfig::CAIRO PkgConfig::SOXR
  CLI11::CLI11 nlohmann_json::nlohmann_json Threads::Threads)

add_executable(orvalis-render tools/render/render_main.cpp)
target_link_libraries(orvalis-render PRIVATE orvalis_render_lib)

add_executable(orvalis_render_tests tests/render/render_options_test.cpp tests/render/mastering_test.cpp)
target_link_libraries(orvalis_render_tests PRIVATE orvalis_render_lib GTest::gtest GTest::gtest_main)
gtest_discover_tests(orvalis_render_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS render)

add_test(NAME render_command_line
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/render/render_cli_test.py $<TARGET_FILE:orvalis-render>)
set_tests_properties(render_command_line PROPERTIES LABELS render)

# The throughput of an album master, built here and run briefly by the
# tests; run it by hand for the full album (see bench/batch/batch_bench.cpp).
add_executable(orvalis_batch_bench bench/batch/batch_bench.cpp)
target_link_libraries(orvalis_batch_bench PRIVATE orvalis_render_lib)
target_include_directories(orvalis_batch_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_test(NAME render_batch_bench_smoke COMMAND orvalis_batch_bench --seconds 2 --tracks 2)
set_tests_properties(render_batch_bench_smoke PROPERTIES LABELS render)

# The README's album example and its picture: cmake --build --preset native --target render-demo
add_custom_target(render-demo
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/render/album_demo.sh $<TARGET_FILE:orvalis-render>
          ${CMAKE_BINARY_DIR}/render-demo ${CMAKE_CURRENT_SOURCE_DIR}/docs/render-album.png
  DEPENDS orvalis-render
  COMMENT "Mastering the demo album and drawing docs/render-album.png"
  VERBATIM)
