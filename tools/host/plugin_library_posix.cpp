#include <dlfcn.h>

#include "tools/host/plugin_host.h"

namespace orvalis::host {
namespace {
void closeLibrary(void* handle) { dlclose(handle); }
}  // namespace

// Looks for the entry points in the order Linux hosts do: VSTPluginMain, then main.
PluginLibrary::PluginLibrary(const std::string& path) {
  // RTLD_LOCAL: the plug-in's symbols must not resolve anyone else's, as in a host.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    error_ = "dlopen failed for " + path + ": " + (why ? why : "unknown error");
    return;
  }
  module_ = handle;
  unload_ = closeLibrary;
  void* symbol = dlsym(handle, "VSTPluginMain");
  if (symbol == nullptr) symbol = dlsym(handle, "main");
  if (symbol == nullptr) {
    error_ = "neither VSTPluginMain nor main is exported by " + path;
    return;
  }
  entry_ = reinterpret_cast<PluginEntry>(symbol);
}

}  // namespace orvalis::host
