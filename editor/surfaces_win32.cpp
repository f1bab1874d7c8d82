/*
 * Creates, fills, frees and shows the memory surfaces of one editor, which are addressed through a
 * single running slot number. The shared resources must be acquired before createSurfaces, which
 * copies from the shared background and uses the shared brushes and glare tables. Each display
 * surface holds two pictures side by side: the wave area from x = 0 and the gain-reduction strip
 * from x = kWaveWidth. copySurfacesToWindow later sends the two to separate places in the window.
 */
#include "editor/surfaces_win32.h"

#include "editor/layout.h"
#include "editor/shared_resources_win32.h"

namespace {
// Surfaces in the order the window state keeps their bitmaps.
constexpr std::int32_t kNumSurfaces = 3 * kNumDisplays + 1;

struct SurfaceSize {
  std::int32_t width, height;
};
// Slots run through traces, display surfaces, masks and finally the output meter. With three
// displays, for example, 0 to 2 would be traces, 3 to 5 display surfaces, 6 to 8 masks and 9 the
// meter. surfaceSlot must keep the same ranges.
constexpr SurfaceSize surfaceSize(std::int32_t slot) {
  return slot < kNumDisplays       ? SurfaceSize{kTraceWidth, kTraceHeight}
         : slot < 2 * kNumDisplays ? SurfaceSize{kDisplaySurfaceWidth, kDisplaySurfaceHeight}
         : slot < 3 * kNumDisplays ? SurfaceSize{kTraceWidth, kTraceHeight}
                                   : SurfaceSize{kOutputMeterWidth, kOutputMeterHeight};
}

// Returns a reference, so createSurfaces can store a handle and deleteSurfaces can clear it
// through the same mapping.
void*& surfaceSlot(EditorState& s, std::int32_t slot) {
  if (slot < kNumDisplays) return s.traceSurface[slot];
  if (slot < 2 * kNumDisplays) return s.displaySurface[slot - kNumDisplays];
  if (slot < 3 * kNumDisplays) return s.maskSurface[slot - 2 * kNumDisplays];
  return s.outputMeterSurface;
}

// One row of the glare corner; the three colour bytes of each pixel get the
// same blend, whatever their order.
void glareRow(std::uint8_t* pixels, const GlareTables& g, std::int32_t display, std::int32_t y) {
  // Pixels are four bytes wide; the fourth byte is stepped over and left as it is.
  for (std::int32_t x = 0; x < kGlareWidth; ++x, pixels += 4)
    for (std::int32_t c = 0; c < 3; ++c) pixels[c] = glareComponent(g, display, x, y, pixels[c]);
}
}  // namespace

// Overwrites the handles in st without freeing them, so surfaces from an earlier call must go
// through deleteSurfaces first.
void createSurfaces(EditorState& st, HDC windowDc) {
  SharedEditorResources& s = shared();
  for (std::int32_t slot = 0; slot < kNumSurfaces; ++slot) {
    const SurfaceSize size = surfaceSize(slot);
    HDC surface = CreateCompatibleDC(windowDc);
    // Only the display surfaces get a DIB section, because applyGlare needs direct access to their
    // pixels; the others take the window's own format.
    const bool display = slot >= kNumDisplays && slot < 2 * kNumDisplays;
    HBITMAP bitmap = display ? createDisplaySurfaceBitmap(size.width, size.height)
                             : CreateCompatibleBitmap(windowDc, size.width, size.height);
    surfaceSlot(st, slot) = surface;
    st.surfaceBitmap[slot] = bitmap;
    // The replaced bitmap is kept because deleteSurfaces must select it back before ours can be
    // deleted.
    st.surfaceOldBitmap[slot] = surface ? SelectObject(surface, bitmap) : nullptr;
  }
  const RECT traceRect{0, 0, kTraceWidth, kTraceHeight};
  const PixelRect unlit = kUnlitGainReductionSource;
  for (std::int32_t d = 0; d < kNumDisplays; ++d) {
    FillRect(dc(st.traceSurface[d]), &traceRect, s.blackBrush);
    BitBlt(dc(st.displaySurface[d]), kWaveWidth, 0, unlit.width, unlit.height, s.backgroundSurface, unlit.x, unlit.y,
           SRCCOPY);
  }
  for (std::int32_t d = 0; d < kNumDisplays; ++d) {
    const PixelRect a = kWaveDisplayAreas[static_cast<std::size_t>(d)];
    BitBlt(dc(st.displaySurface[d]), 0, 0, a.width, a.height, s.backgroundSurface, a.x, a.y, SRCCOPY);
  }
  const PixelRect meter = kOutputMeterArea[0];
  BitBlt(dc(st.outputMeterSurface), 0, 0, meter.width, meter.height, s.backgroundSurface, meter.x, meter.y, SRCCOPY);
  // The glare blends with the pixels already there, so it has to follow the background copy, which
  // would otherwise wipe it out.
  for (std::int32_t d = 0; d < kNumDisplays; ++d) applyGlare(dc(st.displaySurface[d]), d);
  for (std::int32_t d = 0; d < kNumDisplays; ++d) FillRect(dc(st.maskSurface[d]), &traceRect, s.whiteBrush);
}

// Each handle is tested before use and cleared afterwards, so partly created surfaces and repeated
// calls are handled.
void deleteSurfaces(EditorState& st) {
  for (std::int32_t slot = 0; slot < kNumSurfaces; ++slot) {
    void*& surface = surfaceSlot(st, slot);
    if (surface) {
      SelectObject(dc(surface), st.surfaceOldBitmap[slot]);
      DeleteDC(dc(surface));
    }
    if (st.surfaceBitmap[slot]) DeleteObject(static_cast<HBITMAP>(st.surfaceBitmap[slot]));
    surface = nullptr;
    st.surfaceBitmap[slot] = nullptr;
    st.surfaceOldBitmap[slot] = nullptr;
  }
}

// Looks at the device contexts, not at the bitmaps selected in them.
bool surfacesReady(const EditorState& st) {
  for (std::int32_t d = 0; d < kNumDisplays; ++d)
    if (!st.traceSurface[d] || !st.maskSurface[d] || !st.displaySurface[d]) return false;
  return st.outputMeterSurface != nullptr && shared().backgroundSurface != nullptr;
}

HBITMAP createDisplaySurfaceBitmap(std::int32_t width, std::int32_t height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows top-down, so row 0 comes first in memory, as applyGlare
  // assumes.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // The pixel pointer is not kept: the memory belongs to the bitmap and goes with it, and
  // applyGlare asks GetObjectA for the address.
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// The display surfaces are 32-bit top-down DIB sections: the glare reads and
// writes their pixels in place, where a GetPixel and SetPixel per pixel would
// each be a full GDI call (several thousand per tick).
void applyGlare(HDC surface, std::int32_t display) {
  HGDIOBJ bitmap = GetCurrentObject(surface, OBJ_BITMAP);
  DIBSECTION ds;
  // GetObjectA fills a whole DIBSECTION only for a DIB section; for an ordinary bitmap it returns
  // the smaller BITMAP size, and the surface is left unchanged. The size tests keep the loops
  // below inside the pixel memory.
  if (!bitmap || GetObjectA(bitmap, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits || ds.dsBm.bmBitsPixel != 32 ||
      ds.dsBm.bmWidth < kGlareWidth || ds.dsBm.bmHeight < kGlareHeight)
    return;
  // GDI may still hold batched drawing calls; they must land before the pixels are read and
  // written directly.
  GdiFlush();
  // Rows top-down, as createDisplaySurfaceBitmap makes them (GetObject
  // reports the height as positive either way).
  auto* bits = static_cast<std::uint8_t*>(ds.dsBm.bmBits);
  // Each pass takes the current pixels as input, so a second pass without a fresh background would
  // blend the glare in again.
  const GlareTables& g = shared().glare;
  for (std::int32_t y = 0; y < kGlareHeight; ++y)
    glareRow(bits + static_cast<std::ptrdiff_t>(y) * ds.dsBm.bmWidthBytes, g, display, y);
}

void copySurfacesToWindow(const EditorState& st, HDC target) {
  for (std::int32_t d = 0; d < kNumDisplays; ++d) {
    const PixelRect a = kWaveDisplayAreas[static_cast<std::size_t>(d)];
    const PixelRect g = kGainReductionStrips[static_cast<std::size_t>(d)];
    BitBlt(target, a.x, a.y, a.width, a.height, dc(st.displaySurface[d]), 0, 0, SRCCOPY);
    // The strip is read from beside the wave area, at the same x offset where createSurfaces put
    // it.
    BitBlt(target, g.x, g.y, g.width, g.height, dc(st.displaySurface[d]), kWaveWidth, 0, SRCCOPY);
  }
  const PixelRect m = kOutputMeterArea[0];
  BitBlt(target, m.x, m.y, m.width, m.height, dc(st.outputMeterSurface), 0, 0, SRCCOPY);
}
