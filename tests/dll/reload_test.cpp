// Plug-in scanners load and unload the library many times in one process:
// nothing may leak per load, and every instance must still behave as the
// first one did.
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "params/parameters.h"
#include "tests/dll/dll_fixture.h"

namespace orvalis::dlltest {
namespace {

std::string loadedLibraryPath() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(library().entry()), &module);
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  return std::string(path, length);
}

// How many TLS indices the process can still take; all are given back.
std::size_t freeTlsIndices() {
  std::vector<DWORD> taken;
  for (DWORD index; (index = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(index);
  for (DWORD index : taken) TlsFree(index);
  return taken.size();
}

StereoBuffer renderOnNewThread(const host::Instance& instance, const StereoBuffer& input) {
  StereoBuffer output(0);
  std::thread([&] { output = renderInBlocks(instance, input, {512}); }).join();
  return output;
}

TEST(Reload, TwoHundredLoadsLeakNothingAndDitherStaysPerThread) {
  // A copy under its own name is a module of its own, unloaded by each
  // FreeLibrary while the test program keeps the original loaded.
  const std::string original = loadedLibraryPath();
  const std::string copy = original.substr(0, original.size() - 4) + "-reload.dll";
  ASSERT_TRUE(CopyFileA(original.c_str(), copy.c_str(), FALSE)) << copy;

  const std::size_t indicesBefore = freeTlsIndices();
  const StereoBuffer input = testSignal(2048);
  for (int cycle = 0; cycle < 200; ++cycle) {
    host::PluginLibrary reloaded(copy);
    ASSERT_TRUE(reloaded.loaded()) << reloaded.error();
    host::Instance fx(reloaded.create());
    ASSERT_TRUE(fx);
    fx.setParameter(kDither, 1.0f);
    renderInBlocks(fx, input, {512});
  }
  EXPECT_EQ(freeTlsIndices(), indicesBefore);

  // Both instances are made first; each then runs on a thread of its own. A
  // new thread's dither starts at the generator's initial state, so both
  // outputs are the same; a state shared between threads would carry the
  // first thread's sequence into the second.
  host::PluginLibrary reloaded(copy);
  ASSERT_TRUE(reloaded.loaded()) << reloaded.error();
  host::Instance first(reloaded.create());
  host::Instance second(reloaded.create());
  ASSERT_TRUE(first && second);
  first.setParameter(kDither, 1.0f);
  second.setParameter(kDither, 1.0f);
  const StereoBuffer a = renderOnNewThread(first, input);
  const StereoBuffer b = renderOnNewThread(second, input);
  EXPECT_TRUE(sameBits(a, b));

  host::Instance plain(reloaded.create());
  EXPECT_FALSE(sameBits(a, renderOnNewThread(plain, input))) << "the dither must change the output";
}

}  // namespace
}  // namespace orvalis::dlltest
