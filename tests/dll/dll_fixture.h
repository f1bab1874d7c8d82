#pragma once
// The tests of the real DLL share the fixture of the tests that run against
// both the linked-in plug-in and the DLL.
#include "tests/support/plugin_fixture.h"

namespace orvalis::dlltest {
using namespace orvalis::plugintest;
using DllTest = plugintest::PluginTest;
}  // namespace orvalis::dlltest
