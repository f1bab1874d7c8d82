// Test program for the Linux VST 2 library: orvalis_so_tests [--so PATH]
// [GoogleTest options]. The default library is Orvalis.so beside the program.
// It is loaded with dlopen, as a Linux host does.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tests/support/plugin_fixture.h"

namespace orvalis::plugintest {
namespace {
std::unique_ptr<host::PluginLibrary> gLibrary;

std::string besideThisProgram(const char* fileName) {
  char path[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string dir(path, length > 0 ? static_cast<std::size_t>(length) : 0);
  const std::size_t slash = dir.find_last_of('/');
  return (slash == std::string::npos ? std::string() : dir.substr(0, slash + 1)) + fileName;
}
}  // namespace

const host::PluginLibrary& library() { return *gLibrary; }
bool pluginHasEditor() { return false; }

}  // namespace orvalis::plugintest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string path = orvalis::plugintest::besideThisProgram("Orvalis.so");
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--so") == 0) path = argv[i + 1];
  orvalis::plugintest::gLibrary = std::make_unique<orvalis::host::PluginLibrary>(path);
  if (!orvalis::plugintest::gLibrary->loaded()) {
    std::fprintf(stderr, "%s\n", orvalis::plugintest::gLibrary->error().c_str());
    return 1;
  }
  const int status = RUN_ALL_TESTS();
  orvalis::plugintest::gLibrary.reset();
  return status;
}
