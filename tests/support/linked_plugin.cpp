// The native test program drives the plug-in linked into it, through the same
// host code and AEffect record the Windows tests use on the DLL.
#include "shell/plugin_main.h"
#include "tests/support/plugin_fixture.h"

namespace orvalis::plugintest {

const host::PluginLibrary& library() {
  static const host::PluginLibrary linkedIn(orvalisMain);
  return linkedIn;
}

bool pluginHasEditor() { return true; }

}  // namespace orvalis::plugintest
