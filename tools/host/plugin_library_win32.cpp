/*
 * Windows loading for PluginLibrary: it opens the DLL and looks up its main export, leaving a
 * message in error_ if either step fails.
 */
#include <windows.h>

#include "tools/host/plugin_host.h"

namespace orvalis::host {
namespace {
void freeModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }
}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    error_ = "LoadLibrary failed for " + path + " (error " + std::to_string(GetLastError()) + ")";
    return;
  }
  // Stored before the lookup so the destructor frees the DLL even when main is missing.
  module_ = module;
  unload_ = freeModule;
  FARPROC proc = GetProcAddress(module, "main");
  if (proc == nullptr) {
    error_ = "no export named main in " + path;
    return;
  }
  entry_ = reinterpret_cast<PluginEntry>(reinterpret_cast<void*>(proc));
}

}  // namespace orvalis::host
