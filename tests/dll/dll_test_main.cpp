// Test program for the real plug-in DLL: orvalis_dll_tests.exe [--dll PATH]
// [GoogleTest options]. The default DLL is Orvalis.dll beside the program.
#include <windows.h>

#include <cstring>
#include <memory>

#include "tests/support/plugin_fixture.h"

namespace orvalis::plugintest {
namespace {
// main fills this before the tests run, because library() dereferences it without a check.
std::unique_ptr<host::PluginLibrary> gLibrary;

std::string besideThisProgram(const char* fileName) {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, length);
  const std::size_t slash = dir.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : dir.substr(0, slash + 1)) + fileName;
}
}  // namespace

const host::PluginLibrary& library() { return *gLibrary; }
bool pluginHasEditor() { return true; }

}  // namespace orvalis::plugintest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string dll = orvalis::plugintest::besideThisProgram("Orvalis.dll");
  // Stops one short of the end so that argv[i + 1] is an argument: a trailing --dll without a path
  // is ignored, and the last complete pair wins.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--dll") == 0) dll = argv[i + 1];
  orvalis::plugintest::gLibrary = std::make_unique<orvalis::host::PluginLibrary>(dll);
  if (!orvalis::plugintest::gLibrary->loaded()) {
    std::fprintf(stderr, "%s\n", orvalis::plugintest::gLibrary->error().c_str());
    return 1;
  }
  std::printf("Testing %s\n", dll.c_str());
  const int status = RUN_ALL_TESTS();
  // Released while main still runs, not during static destruction.
  orvalis::plugintest::gLibrary.reset();
  return status;
}
