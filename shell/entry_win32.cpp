#include <windows.h>

#include "dsp/output_stage.h"
#include "core/module.h"
#include "shell/plugin_main.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  moduleInstance = instance;
  // Runs on the thread that ends: its per-thread dither state goes back.
  if (reason == DLL_THREAD_DETACH) dsp::releaseDitherState();
  return TRUE;
}
