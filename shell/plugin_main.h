#pragma once
#include "shell/vst2abi.h"

// Creates one instance for a host and answers its AEffect record, or null
// when the host gives no callback, answers 0 to the version request, or
// memory runs out. Exported from the DLL under the name `main`.
extern "C" AEffect* orvalisMain(audioMasterCallback audioMaster);

// The same, for a platform where the plug-in has no editor window yet.
AEffect* orvalisMainWithoutEditor(audioMasterCallback audioMaster);
