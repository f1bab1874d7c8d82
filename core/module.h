#pragma once
// The loaded library's module handle, stored by the platform's entry point;
// the editor loads its bitmaps and menu from it. Null in a native build.
extern void* moduleInstance;
