#pragma once
// What the editor tests share: a frame window standing in for the host's,
// a bounded message pump, and pixels read back from device contexts.
#include <windows.h>

#include <cstdint>
#include <vector>

namespace orvalis::dlltest {

constexpr int kFrameWidth = 654;
constexpr int kFrameHeight = 431;

// A borderless top-level window of the editor's size. Topmost where real
// pointer events or screen captures must reach it first.
HWND makeFrame(int x = 0, int y = 0, const char* title = "frame", bool visible = true, bool topmost = true);

// Dispatches messages for about the given time. Bounded inside too: with many
// editors open, their timers refill the queue as fast as it empties.
void pump(DWORD milliseconds);

// 24-bit pixels, top-down, as COLORREF-style 0x00BBGGRR.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Picture readDc(HDC source, int x, int y, int width, int height);
// One of the plug-in DLL's bitmaps, read back as a picture.
Picture resourceBitmap(int id);

// A text box as the editor should draw it: the background's pixels at
// (x, y, width, height) with the text drawn by GDI here into textArea (box
// coordinates), centred, in the editor's value font and the given colour.
Picture expectedTextBox(const Picture& background, int x, int y, int width, int height, const char* text, RECT textArea,
                        COLORREF colour);

}  // namespace orvalis::dlltest
