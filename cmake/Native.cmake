# Native Linux build: the core with its unit tests, benchmarks and tools.
file(GLOB ORVALIS_NATIVE_ONLY CONFIGURE_DEPENDS shell/*_native.cpp editor/*_native.cpp)
target_sources(orvalis_core PRIVATE ${ORVALIS_NATIVE_ONLY})

if(NOT ORVALIS_LINUX_I686)
  find_package(GTest REQUIRED)
endif()
find_package(Threads REQUIRED)
include(GoogleTest)

# tests/interface runs here against the linked-in plug-in and under Wine
# against the DLL, through the same host code.
file(GLOB ORVALIS_TEST_SOURCES CONFIGURE_DEPENDS tests/*_test.cpp tests/interface/*_test.cpp tests/support/*.cpp)
add_executable(orvalis_tests ${ORVALIS_TEST_SOURCES} tools/host/plugin_host.cpp)
target_link_libraries(orvalis_tests PRIVATE orvalis_core GTest::gtest GTest::gtest_main Threads::Threads)
gtest_discover_tests(orvalis_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS native)
# The suites that pin every output bit, once more on the baseline code where
# the processor would run the copies built for its wider instruction sets.
add_test(NAME isa_baseline.bit_exact COMMAND orvalis_tests
  --gtest_filter=Golden.*:RandomBlocks.*:BlockTermsCache.*:LookAheadRamp.*:HostThreads.*)
set_tests_properties(isa_baseline.bit_exact PROPERTIES ENVIRONMENT ORVALIS_ISA=baseline LABELS native)

if(NOT ORVALIS_LINUX_I686)
  include(cmake/Render.cmake)
  include(cmake/Lv2.cmake)
endif()
if(NOT ORVALIS_LINUX_I686 AND NOT ORVALIS_SANITIZE)
  include(cmake/LinuxVst.cmake)
endif()

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/NativeExtras.cmake)
  include(cmake/NativeExtras.cmake)
endif()

# The committed bitmaps must be what the generator draws from the layout.
if(NOT ORVALIS_LINUX_I686 AND NOT ORVALIS_SANITIZE)
  add_test(NAME artwork_up_to_date COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/artwork/check_artwork.sh)
  set_tests_properties(artwork_up_to_date PROPERTIES LABELS artwork)
  add_test(NAME layers_import_downward COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_layers.sh)
  add_test(NAME sources_formatted COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_format.sh)
  set_tests_properties(layers_import_downward sources_formatted PROPERTIES LABELS source)
endif()
