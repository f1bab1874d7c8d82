# Native extras of the signal path: test settings, the static 32-bit build's
# GoogleTest, and the benchmarks.

# The golden test reads its cases from the source tree.
target_compile_definitions(orvalis_tests PRIVATE ORVALIS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# The allocation check replaces the C allocator's entry points; the
# sanitizers bring their own allocators and a static C library cannot be
# replaced, so it is only built into the plain native tests.
if(NOT ORVALIS_SANITIZE AND NOT ORVALIS_LINUX_I686)
  target_compile_definitions(orvalis_tests PRIVATE ORVALIS_COUNT_ALLOCATIONS=1)
endif()

if(ORVALIS_LINUX_I686)
  # Debian ships GoogleTest's libraries for the host architecture only; build
  # them from its sources with this build's -m32 flags and link them statically.
  set(ORVALIS_GTEST_SOURCE /usr/src/googletest/googletest)
  if(NOT TARGET orvalis_gtest_i686)
    add_library(orvalis_gtest_i686 STATIC ${ORVALIS_GTEST_SOURCE}/src/gtest-all.cc ${ORVALIS_GTEST_SOURCE}/src/gtest_main.cc)
    target_include_directories(orvalis_gtest_i686 PRIVATE ${ORVALIS_GTEST_SOURCE})
    target_include_directories(orvalis_gtest_i686 SYSTEM PUBLIC ${ORVALIS_GTEST_SOURCE}/include)
    target_link_libraries(orvalis_gtest_i686 PUBLIC Threads::Threads)
    # GoogleTest's own sources are not held to this project's warning flags.
    target_compile_options(orvalis_gtest_i686 PRIVATE -w -Wno-error)
  endif()
  set_property(TARGET orvalis_tests PROPERTY LINK_LIBRARIES orvalis_core orvalis_gtest_i686 Threads::Threads)
  find_program(ORVALIS_QEMU_I386 qemu-i386 REQUIRED)
  set_property(TARGET orvalis_tests PROPERTY CROSSCOMPILING_EMULATOR ${ORVALIS_QEMU_I386})
endif()

# Speed of the signal path, measured with Google Benchmark (natively only).
if(NOT ORVALIS_LINUX_I686 AND NOT ORVALIS_SANITIZE)
  find_package(benchmark QUIET)
  file(GLOB ORVALIS_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  if(benchmark_FOUND AND ORVALIS_BENCH_SOURCES)
    add_executable(orvalis_bench ${ORVALIS_BENCH_SOURCES})
    target_link_libraries(orvalis_bench PRIVATE orvalis_core benchmark::benchmark Threads::Threads)
  endif()
  # The driver bench/callgrind.sh counts instructions per frame with.
  add_executable(orvalis_frame_cost bench/callgrind/frame_cost.cpp)
  target_link_libraries(orvalis_frame_cost PRIVATE orvalis_core)
  add_test(NAME frame_cost_driver_runs COMMAND orvalis_frame_cost --program 6 --block 32 --seconds 0.1)
  set_tests_properties(frame_cost_driver_runs PROPERTIES LABELS native PASS_REGULAR_EXPRESSION "^frames 4410")

  # The host bench/yardstick.sh times LV2 plug-ins with, a reference limiter
  # and our own bundle alike.
  add_executable(orvalis_lv2_yardstick bench/yardstick/lv2_yardstick.cpp)
  target_include_directories(orvalis_lv2_yardstick PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(orvalis_lv2_yardstick PRIVATE CLI11::CLI11 PkgConfig::LV2 ${CMAKE_DL_LIBS})
  # The test runs the bundle, which ctest does not build.
  add_dependencies(orvalis_lv2_yardstick orvalis-lv2)
  # Every control port connected, the inputs at the bundle's defaults.
  set(ORVALIS_LV2_DEFAULTS 1 1 1 -10 -10 -10 3 3 3 0 0 0 -4.5 0 1 0 0 1 0 0 0 0 0 0 0)
  set(ORVALIS_LV2_CONTROLS)
  set(port 4)
  foreach(value IN LISTS ORVALIS_LV2_DEFAULTS)
    list(APPEND ORVALIS_LV2_CONTROLS --control ${port}=${value})
    math(EXPR port "${port} + 1")
  endforeach()
  add_test(NAME lv2_yardstick_runs_bundle
    COMMAND orvalis_lv2_yardstick $<TARGET_FILE:orvalis_lv2> urn:orvalis:lv2:orvalis --in 0,1 --out 2,3
            ${ORVALIS_LV2_CONTROLS} --seconds 0.1 --passes 1)
  set_tests_properties(lv2_yardstick_runs_bundle PROPERTIES LABELS native PASS_REGULAR_EXPRESSION "\nframes 4410\n")
endif()
