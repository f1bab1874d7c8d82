#pragma once
// The library's module handle, stored by the loader's entry point; the editor
// loads its bitmaps and menu from it. Null in a native build.
extern void* moduleInstance;
