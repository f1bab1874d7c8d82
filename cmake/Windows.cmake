# Windows build (mingw-w64): the plug-in DLL, the project's test host and the
enable_language(RC)
# tests that drive the real DLL under Wine.
set(ORVALIS_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

file(GLOB ORVALIS_WIN32_SOURCES CONFIGURE_DEPENDS shell/*_win32.cpp editor/*_win32.cpp)
file(GLOB ORVALIS_RESOURCES CONFIGURE_DEPENDS resources/*.rc)
add_library(Orvalis SHARED ${ORVALIS_WIN32_SOURCES} ${ORVALIS_RESOURCES} shell/orvalis.def)
set_target_properties(Orvalis PROPERTIES PREFIX "" OUTPUT_NAME Orvalis)
target_link_libraries(Orvalis PRIVATE orvalis_core gdi32 user32 comdlg32 advapi32)
target_link_options(Orvalis PRIVATE ${ORVALIS_STATIC_RUNTIME} -Wl,--no-insert-timestamp)

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/WindowsExtras.cmake)
  include(cmake/WindowsExtras.cmake)
endif()
