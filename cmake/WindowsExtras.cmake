# The project's test host, the tests that drive the real DLL under Wine, and
# the checks on the built binaries. Included by Windows.cmake after the
# Orvalis target exists.

# Host code shared by orvalis-host.exe and the DLL tests. It does not link the
# plug-in: it loads whatever DLL it is given, as a DAW does.
add_library(orvalis_host_lib STATIC tools/host/plugin_host.cpp tools/host/plugin_library_win32.cpp)
target_include_directories(orvalis_host_lib PUBLIC ${CMAKE_SOURCE_DIR})

add_executable(orvalis-host tools/host/orvalis_host.cpp)
target_link_libraries(orvalis-host PRIVATE orvalis_host_lib gdi32 user32)
target_link_options(orvalis-host PRIVATE ${ORVALIS_STATIC_RUNTIME})

# --- checks on the built files, run natively -------------------------------
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set(ORVALIS_PE_MACHINE x86-64)
  set(ORVALIS_OBJDUMP x86_64-w64-mingw32-objdump)
else()
  set(ORVALIS_PE_MACHINE i386)
  set(ORVALIS_OBJDUMP i686-w64-mingw32-objdump)
endif()
find_program(ORVALIS_OBJDUMP_PATH ${ORVALIS_OBJDUMP} REQUIRED)

add_test(NAME binary.exports_imports_machine
  COMMAND ${CMAKE_SOURCE_DIR}/tests/dll/check_dll_binary.sh
          ${ORVALIS_OBJDUMP_PATH} ${ORVALIS_PE_MACHINE} $<TARGET_FILE:Orvalis>)
# The project's own code is the core library and the DLL's own objects; the
# static C and C++ runtimes linked into the DLL are not ours to check.
add_test(NAME binary.no_x87_in_own_code
  COMMAND ${CMAKE_SOURCE_DIR}/tests/dll/check_no_x87.sh
          ${ORVALIS_OBJDUMP_PATH} $<TARGET_FILE:orvalis_core> "$<TARGET_OBJECTS:Orvalis>")
add_test(NAME binary.avx_only_in_the_wide_copies
  COMMAND ${CMAKE_SOURCE_DIR}/tests/dll/check_baseline_isa.sh
          ${ORVALIS_OBJDUMP_PATH} $<TARGET_FILE:orvalis_core> "$<TARGET_OBJECTS:Orvalis>")
set_tests_properties(binary.exports_imports_machine binary.no_x87_in_own_code binary.avx_only_in_the_wide_copies
  PROPERTIES LABELS binary)

# Only the x64 DLL can run here (no 32-bit execution on these machines).
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  return()
endif()

# --- GoogleTest, built from Debian's sources for Windows --------------------
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(ORVALIS_GTEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest sources")
add_subdirectory(${ORVALIS_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -Wno-error)

file(GLOB ORVALIS_DLL_TEST_SOURCES CONFIGURE_DEPENDS tests/dll/*.cpp tests/interface/*_test.cpp)
list(APPEND ORVALIS_DLL_TEST_SOURCES ${CMAKE_SOURCE_DIR}/tests/support/plugin_fixture.cpp)
add_executable(orvalis_dll_tests ${ORVALIS_DLL_TEST_SOURCES})
target_link_libraries(orvalis_dll_tests PRIVATE orvalis_host_lib gtest user32)
target_link_options(orvalis_dll_tests PRIVATE ${ORVALIS_STATIC_RUNTIME})
# The golden cases are read from the source tree (Wine maps / to drive Z:).
target_compile_definitions(orvalis_dll_tests PRIVATE ORVALIS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# --- Wine and Xvfb: one prefix and one X server per test run ---------------
find_program(ORVALIS_WINE wine)
find_program(ORVALIS_XVFB Xvfb)
if(NOT ORVALIS_WINE OR NOT ORVALIS_XVFB)
  message(WARNING "wine or Xvfb not found: the tests of the DLL under Wine are not registered (run scripts/setup.sh)")
  return()
endif()

set(ORVALIS_WINE_SESSION ${CMAKE_BINARY_DIR}/wine-session)
set(ORVALIS_RUN_IN_WINE ${CMAKE_SOURCE_DIR}/tests/wine/run-in-wine.sh ${ORVALIS_WINE_SESSION})

add_test(NAME wine.start_xvfb COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/start-xvfb.sh ${ORVALIS_WINE_SESSION})
add_test(NAME wine.make_prefix COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/make-prefix.sh ${ORVALIS_WINE_SESSION})
add_test(NAME wine.stop COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/stop-session.sh ${ORVALIS_WINE_SESSION})
set_tests_properties(wine.start_xvfb PROPERTIES FIXTURES_SETUP wine_display LABELS wine)
set_tests_properties(wine.make_prefix PROPERTIES FIXTURES_SETUP wine_prefix FIXTURES_REQUIRED wine_display
  LABELS wine TIMEOUT 120)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP "wine_prefix;wine_display" LABELS wine)

# Runs a Windows program of this build under the session's Wine and display.
function(orvalis_add_wine_test name)
  add_test(NAME ${name} COMMAND ${ORVALIS_RUN_IN_WINE} ${ARGN} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "wine_prefix;wine_display" LABELS wine TIMEOUT 300)
endfunction()

orvalis_add_wine_test(dll.tests $<TARGET_FILE:orvalis_dll_tests> --dll $<TARGET_FILE:Orvalis>
  --gtest_filter=-EditorSoakTest.*)
# The DLL's golden hashes once more on its baseline code, where this
# processor would run the copies built for its wider instruction sets.
orvalis_add_wine_test(dll.golden_isa_baseline $<TARGET_FILE:orvalis_dll_tests> --dll $<TARGET_FILE:Orvalis>
  --gtest_filter=Golden.*)
set_tests_properties(dll.golden_isa_baseline PROPERTIES ENVIRONMENT ORVALIS_ISA=baseline)
# The editor's soak (about a minute under Wine) runs on its own, with its own
# time limit.
orvalis_add_wine_test(dll.soak $<TARGET_FILE:orvalis_dll_tests> --dll $<TARGET_FILE:Orvalis>
  --gtest_filter=EditorSoakTest.*)

# The host program's own commands, on the real DLL.
foreach(command info render)
  add_test(NAME dll.host_${command}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/dll/check_host_${command}.sh ${ORVALIS_WINE_SESSION}
            $<TARGET_FILE:orvalis-host> $<TARGET_FILE:Orvalis>)
  set_tests_properties(dll.host_${command} PROPERTIES
    FIXTURES_REQUIRED "wine_prefix;wine_display" LABELS wine TIMEOUT 120)
endforeach()

foreach(order editor-first window-first)
  add_test(NAME dll.host_editor_${order}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/dll/check_host_editor.sh ${ORVALIS_WINE_SESSION}
            $<TARGET_FILE:orvalis-host> $<TARGET_FILE:Orvalis> ${order})
  set_tests_properties(dll.host_editor_${order} PROPERTIES
    FIXTURES_REQUIRED "wine_prefix;wine_display" LABELS wine TIMEOUT 120)
endforeach()

# A fader dragged with the real X pointer (xdotool) in the DLL test program.
find_program(ORVALIS_XDOTOOL xdotool)
if(ORVALIS_XDOTOOL)
  add_test(NAME dll.pointer_drag
    COMMAND ${CMAKE_SOURCE_DIR}/tests/dll/check_pointer_drag.sh ${ORVALIS_WINE_SESSION}
            $<TARGET_FILE:orvalis_dll_tests> $<TARGET_FILE:Orvalis>)
  set_tests_properties(dll.pointer_drag PROPERTIES
    FIXTURES_REQUIRED "wine_prefix;wine_display" LABELS wine TIMEOUT 180 RUN_SERIAL TRUE)  # other tests' windows would take the pointer
else()
  message(WARNING "xdotool not found: the real-pointer test of the editor is not registered (run scripts/setup.sh)")
endif()
