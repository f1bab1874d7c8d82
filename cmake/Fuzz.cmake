# The hostile-host fuzzer: the core built with clang's coverage hooks and the
# address and undefined-behaviour sanitizers, driven by libFuzzer through the
# plug-in's entry point. CI runs it for a bounded time; see the README for
# longer runs.
file(GLOB ORVALIS_NATIVE_ONLY CONFIGURE_DEPENDS shell/*_native.cpp editor/*_native.cpp)
target_sources(orvalis_core PRIVATE ${ORVALIS_NATIVE_ONLY})
target_compile_options(orvalis_core PRIVATE -fsanitize=fuzzer-no-link)

add_executable(orvalis_fuzz tests/fuzz/host_fuzzer.cpp)
target_link_libraries(orvalis_fuzz PRIVATE orvalis_core)
target_compile_options(orvalis_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(orvalis_fuzz PRIVATE -fsanitize=fuzzer)

set(ORVALIS_FUZZ_SECONDS 120 CACHE STRING "How long the fuzz test runs")
set(ORVALIS_FUZZ_SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/corpus)
# New inputs go to the build tree; the seed corpus in the sources is only read.
# -len_control=0 lets long call sequences through from the start: faults of
# state need many calls to show.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-corpus ${CMAKE_BINARY_DIR}/fuzz-findings)
add_test(NAME fuzz_hostile_host
  COMMAND orvalis_fuzz -max_total_time=${ORVALIS_FUZZ_SECONDS} -len_control=0 -timeout=60 -print_final_stats=1
          -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-findings/ ${CMAKE_BINARY_DIR}/fuzz-corpus ${ORVALIS_FUZZ_SEEDS})
set_tests_properties(fuzz_hostile_host PROPERTIES LABELS fuzz TIMEOUT 600)
