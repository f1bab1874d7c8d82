#pragma once
// The memory surfaces of one open editor: the wave traces and their masks,
// the display surfaces with their gain-reduction strips, and the output
// meter. Refresh and paint draw into them and copy them to the window.
#include <windows.h>

#include <cstdint>

#include "editor/editor_state.h"

inline HDC dc(void* surface) { return static_cast<HDC>(surface); }

// Creates every surface for the window's device context and fills it with
// what a fresh editor shows.
void createSurfaces(EditorState& st, HDC windowDc);
void deleteSurfaces(EditorState& st);
// True when every surface exists (and the shared background does).
bool surfacesReady(const EditorState& st);
// The bitmap of a display surface: a DIB section, whose corner the glare
// lightens in place.
HBITMAP createDisplaySurfaceBitmap(std::int32_t width, std::int32_t height);
void applyGlare(HDC surface, std::int32_t display);
// The meter surfaces' areas copied to the window, as refresh and paint show them.
void copySurfacesToWindow(const EditorState& st, HDC target);
