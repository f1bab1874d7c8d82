# The offline renderer: a native command-line program built on the core.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
find_package(PNG REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

add_library(orvalis_render_lib STATIC tools/render/render_options.cpp tools/render/report_png.cpp)
target_link_libraries(orvalis_render_lib PUBLIC orvalis_core PNG::PNG)

add_executable(orvalis-render tools/render/render_main.cpp)
target_link_libraries(orvalis-render PRIVATE orvalis_render_lib PkgConfig::SNDFILE PkgConfig::EBUR128)

add_executable(orvalis_render_tests tests/render/render_options_test.cpp)
target_link_libraries(orvalis_render_tests PRIVATE orvalis_render_lib GTest::gtest GTest::gtest_main)
gtest_discover_tests(orvalis_render_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS render)

add_test(NAME render_command_line
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/render/render_cli_test.py $<TARGET_FILE:orvalis-render>)
set_tests_properties(render_command_line PROPERTIES LABELS render)
