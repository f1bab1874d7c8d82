/*
 * Hands the tests the plug-in's linked-in entry function.
 */
#include "shell/plugin_main.h"
#include "tests/support/test_host.h"

PluginEntryProc pluginEntry() { return orvalisMain; }
