# The Linux VST 2 plug-in, Orvalis.so: the same shell as the Windows DLL, with
# its own entry points and no editor window. Included by Native.cmake for the
# plain native build only.

# The core goes into a shared object.
set_property(TARGET orvalis_core PROPERTY POSITION_INDEPENDENT_CODE ON)

add_library(OrvalisVst MODULE shell/entry_linux.cpp)
set_target_properties(OrvalisVst PROPERTIES PREFIX "" OUTPUT_NAME Orvalis
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/shell/orvalis_linux.map)
target_link_libraries(OrvalisVst PRIVATE orvalis_core)
# Only the two entry points are exported; -z defs: nothing is left for the
# host to resolve but the C and C++ runtimes.
target_link_options(OrvalisVst PRIVATE
  -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/shell/orvalis_linux.map -Wl,-z,defs)

# The interface suites, driving Orvalis.so loaded with dlopen as a Linux host
# does. Like the DLL's test program it does not link the core.
file(GLOB ORVALIS_INTERFACE_TESTS CONFIGURE_DEPENDS tests/interface/*_test.cpp)
add_executable(orvalis_so_tests tests/hosts/so_test_main.cpp ${ORVALIS_INTERFACE_TESTS}
  tests/support/plugin_fixture.cpp tools/host/plugin_host.cpp tools/host/plugin_library_posix.cpp)
target_include_directories(orvalis_so_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(orvalis_so_tests PRIVATE GTest::gtest ${CMAKE_DL_LIBS})
target_compile_definitions(orvalis_so_tests PRIVATE ORVALIS_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
add_dependencies(orvalis_so_tests OrvalisVst)
gtest_discover_tests(orvalis_so_tests TEST_PREFIX so.
  DISCOVERY_TIMEOUT 60 PROPERTIES LABELS vst)

add_test(NAME so.exports_and_imports
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/hosts/check_so_binary.sh $<TARGET_FILE:OrvalisVst>)
set_tests_properties(so.exports_and_imports PROPERTIES LABELS vst)

# cmake --build --preset native --target install-vst: Orvalis.so into ~/.vst/,
# where Linux VST 2 hosts look by default.
add_custom_target(install-vst
  COMMAND ${CMAKE_COMMAND} -E make_directory "$ENV{HOME}/.vst"
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:OrvalisVst> "$ENV{HOME}/.vst/"
  DEPENDS OrvalisVst
  COMMENT "Installing Orvalis.so into $ENV{HOME}/.vst"
  VERBATIM)
# Both Linux plug-ins: the LV2 bundle into ~/.lv2 and Orvalis.so into ~/.vst.
if(TARGET install-lv2)
  add_custom_target(install-plugins)
  add_dependencies(install-plugins install-lv2 install-vst)
endif()

# Headless Ardour (Debian's ardour: ardour7-lua, ardour7-export and its VST
# scanner) exports sessions through Orvalis.so and the LV2 bundle; the exports
# are compared with orvalis-render's output.
find_program(ORVALIS_ARDOUR_LUA ardour7-lua)
find_program(ORVALIS_ARDOUR_EXPORT ardour7-export)
if(NOT ORVALIS_ARDOUR_LUA OR NOT ORVALIS_ARDOUR_EXPORT)
  message(WARNING "ardour7-lua or ardour7-export not found: the headless Ardour tests are not registered (run scripts/setup.sh)")
  return()
endif()
foreach(case vst lv2 bypass)
  add_test(NAME ardour.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/hosts/ardour_test.py ${case}
            --render $<TARGET_FILE:orvalis-render> --vst-dir $<TARGET_FILE_DIR:OrvalisVst> --lv2-dir ${ORVALIS_LV2_PATH})
  # One at a time: an export on a machine loaded by other tests can stall or
  # crash inside Ardour (seen with three exports on two busy cores).
  set_tests_properties(ardour.${case} PROPERTIES LABELS hosts TIMEOUT 600 RUN_SERIAL TRUE)
endforeach()
