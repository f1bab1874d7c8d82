// The Linux VST 2 library's entry points. Hosts look for VSTPluginMain first
// and fall back to main; a C++ function cannot be called main, so the second
// one takes its symbol name from an assembler label. The version script
// (orvalis_linux.map) keeps every other symbol of the library local.
#include "shell/plugin_main.h"

extern "C" {
__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster);
__attribute__((visibility("default"))) AEffect* orvalisLegacyMain(audioMasterCallback audioMaster) __asm__("main");
}

AEffect* VSTPluginMain(audioMasterCallback audioMaster) { return orvalisMainWithoutEditor(audioMaster); }
AEffect* orvalisLegacyMain(audioMasterCallback audioMaster) { return orvalisMainWithoutEditor(audioMaster); }
