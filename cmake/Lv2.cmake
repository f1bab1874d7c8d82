# The LV2 plug-in: the bundle orvalis.lv2/ in the build tree, with the shared
# object and the Turtle files a generator writes from the port table and the
# factory programs. The plain native build makes the bundle and runs it in
# lilv's hosts; the sanitizer builds run the glue linked into the tests.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LV2 REQUIRED IMPORTED_TARGET lv2)

set_target_properties(orvalis_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(orvalis_lv2_glue OBJECT lv2/plugin.cpp lv2/ports.cpp)
set_target_properties(orvalis_lv2_glue PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(orvalis_lv2_glue PUBLIC orvalis_core PkgConfig::LV2)

# LV2_PATH names folders of bundles: this one holds only ours.
set(ORVALIS_LV2_PATH ${CMAKE_BINARY_DIR}/lv2)
set(ORVALIS_LV2_BUNDLE ${ORVALIS_LV2_PATH}/orvalis.lv2)
add_executable(orvalis-lv2-turtle lv2/turtle_main.cpp lv2/ports.cpp)
target_link_libraries(orvalis-lv2-turtle PRIVATE orvalis_core PkgConfig::LV2)

if(NOT ORVALIS_SANITIZE)
  add_library(orvalis_lv2 MODULE $<TARGET_OBJECTS:orvalis_lv2_glue>)
  target_link_libraries(orvalis_lv2 PRIVATE orvalis_core)
  # Only lv2_descriptor leaves the object: the core's symbols stay inside,
  # so two plug-ins built on it cannot bind to each other's copies.
  target_link_options(orvalis_lv2 PRIVATE -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/lv2/exports.map
                      -Wl,--no-undefined -Wl,--gc-sections)
  set_target_properties(orvalis_lv2 PROPERTIES OUTPUT_NAME orvalis PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${ORVALIS_LV2_BUNDLE})

  set(ORVALIS_LV2_TURTLE ${ORVALIS_LV2_BUNDLE}/manifest.ttl ${ORVALIS_LV2_BUNDLE}/orvalis.ttl ${ORVALIS_LV2_BUNDLE}/presets.ttl)
  add_custom_command(OUTPUT ${ORVALIS_LV2_TURTLE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVALIS_LV2_BUNDLE}
    COMMAND orvalis-lv2-turtle ${ORVALIS_LV2_BUNDLE} $<TARGET_FILE_NAME:orvalis_lv2>
    DEPENDS orvalis-lv2-turtle
    COMMENT "Writing the LV2 bundle's Turtle files"
    VERBATIM)
  add_custom_target(orvalis-lv2 ALL DEPENDS orvalis_lv2 ${ORVALIS_LV2_TURTLE})

  # lilv's tools as the host: lv2_validate, lv2info and lv2apply against orvalis-render.
  add_test(NAME lv2_lilv_hosts
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/lv2/lilv_hosts_test.py
            $<TARGET_FILE:orvalis-render> ${ORVALIS_LV2_PATH})
  set_tests_properties(lv2_lilv_hosts PROPERTIES LABELS hosts)

  # cmake --build --preset native --target install-lv2: the bundle into ~/.lv2,
  # where every LV2 host looks. cmake --install puts it under the prefix's lib/lv2.
  add_custom_target(install-lv2
    COMMAND ${CMAKE_COMMAND} -E rm -rf $ENV{HOME}/.lv2/orvalis.lv2
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ORVALIS_LV2_BUNDLE} $ENV{HOME}/.lv2/orvalis.lv2
    DEPENDS orvalis-lv2
    COMMENT "Installing orvalis.lv2 into $ENV{HOME}/.lv2"
    VERBATIM)
  install(DIRECTORY ${ORVALIS_LV2_BUNDLE} DESTINATION lib/lv2)
endif()

# The plug-in through its C interface: the built object in the plain build,
# the glue linked in under the sanitizers.
add_executable(orvalis_lv2_tests tests/lv2/lv2_plugin_test.cpp lv2/ports.cpp)
target_link_libraries(orvalis_lv2_tests PRIVATE orvalis_core PkgConfig::LV2 GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_definitions(orvalis_lv2_tests PRIVATE ORVALIS_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
if(ORVALIS_SANITIZE)
  target_sources(orvalis_lv2_tests PRIVATE lv2/plugin.cpp)
else()
  target_compile_definitions(orvalis_lv2_tests PRIVATE ORVALIS_LV2_BINARY="$<TARGET_FILE:orvalis_lv2>")
  add_dependencies(orvalis_lv2_tests orvalis-lv2)
endif()
gtest_discover_tests(orvalis_lv2_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS hosts)
