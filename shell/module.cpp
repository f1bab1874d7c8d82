/*
 * Holds the module handle, null until DllMain stores it.
 */
#include "shell/module.h"

void* moduleInstance = nullptr;
