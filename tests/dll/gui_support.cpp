/*
 * Gives the editor tests a host-like frame window, time-bounded message dispatch and pixel
 * pictures to compare. Both resourceBitmap and expectedTextBox select a bitmap into a memory DC
 * and end in readDc, so their pixels come out in one common format. Messages go to the thread that
 * created a window, so pump must run on the thread that called makeFrame.
 */
#include "tests/dll/gui_support.h"

namespace orvalis::dlltest {

HWND makeFrame(int x, int y, const char* title, bool visible, bool topmost) {
  // A class name can be registered only once per module, so later frames reuse the first
  // registration.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "OrvalisTestFrame";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassA(&wc);
    registered = true;
  }
  return CreateWindowExA(topmost ? WS_EX_TOPMOST : 0, "OrvalisTestFrame", title, WS_POPUP | (visible ? WS_VISIBLE : 0),
                         x, y, kFrameWidth, kFrameHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Unsigned subtraction keeps the elapsed time right when the tick count wraps. With 0 it
// dispatches nothing and sleeps once.
void pump(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  do {
    MSG msg;
    while (GetTickCount() - start < milliseconds && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(2);
  } while (GetTickCount() - start < milliseconds);
}

Picture readDc(HDC source, int x, int y, int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<std::size_t>(width) * height);
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  // A negative height makes the rows top-down, so row 0 comes first, as Picture::at expects.
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(source, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
  // GDI may batch the blit; it must finish before the bits are read directly.
  GdiFlush();
  const auto* bgrx = static_cast<const std::uint8_t*>(bits);
  // Rows of 32-bit pixels have no padding, so one index covers the picture. Bytes 10, 20, 30
  // become RGB(30, 20, 10).
  for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = RGB(bgrx[4 * i + 2], bgrx[4 * i + 1], bgrx[4 * i]);
  SelectObject(memory, old);
  DeleteObject(dib);
  DeleteDC(memory);
  return p;
}

Picture resourceBitmap(int id) {
  HBITMAP bitmap = LoadBitmapA(GetModuleHandleA("Orvalis.dll"), MAKEINTRESOURCEA(id));
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  Picture p = readDc(memory, 0, 0, info.bmWidth, info.bmHeight);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
  return p;
}

Picture expectedTextBox(const Picture& background, int x, int y, int width, int height, const char* text, RECT textArea,
                        COLORREF colour) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) SetPixel(memory, i, j, background.at(x + i, y + j));
  HFONT font = CreateFontA(14, 5, 0, 0, 0, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ oldFont = SelectObject(memory, font);
  // Opaque mode would fill the text's cells and cover the background pixels just copied.
  SetBkMode(memory, TRANSPARENT);
  SetTextColor(memory, colour);
  DrawTextA(memory, text, -1, &textArea, DT_CENTER);
  Picture p = readDc(memory, 0, 0, width, height);
  SelectObject(memory, oldFont);
  DeleteObject(font);
  SelectObject(memory, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return p;
}

}  // namespace orvalis::dlltest
