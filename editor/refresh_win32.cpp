// The refresh tick: the output fader's follow-up of the normalizer, the RMS
// readout, the gain-reduction and output meters and the four scrolling wave
// displays, drawn in the memory surfaces and copied to the window at the end.
// The arithmetic lives in meter_math; this file only reads the published
// values, draws and resets.
#include <windows.h>

#include <bit>
#include <cstddef>

#include "core/units.h"
#include "editor/editor_win32.h"
#include "editor/meter_math.h"
#include "editor/widgets_win32.h"
#include "dsp/normalizer.h"
#include "dsp/publish.h"
#include "shell/multiband_effect.h"

namespace {
HDC dc(void* p) { return static_cast<HDC>(p); }

constexpr std::int32_t kZoomParam[kNumDisplays] = {kZoomH, kZoomM, kZoomL, kZoomMaster};

// Each capture is taken and cleared in one step, so that an extreme published
// while the displays are drawn waits for the next tick instead of being lost.
CaptureValues takeCaptureValues(SignalState& s, std::int32_t d) {
  const dsp::CaptureReading c = dsp::takeCaptures(s, d);
  return {c.maxLeft,       c.minLeft,       c.maxRight,       c.minRight,
          c.gainAtMaxLeft, c.gainAtMinLeft, c.gainAtMaxRight, c.gainAtMinRight};
}

void line(HDC target, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  MoveToEx(target, x0, y0, nullptr);
  LineTo(target, x1, y1);
}

void drawBitmap(HDC target, HBITMAP bitmap, std::int32_t x, std::int32_t y) {
  DrawStateA(target, nullptr, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, x, y, 0, 0, DST_BITMAP | DSS_NORMAL);
}

// While Normalize is on, the Output fader shows the gain the normalizer has
// settled on; the host hears nothing of it.
// One host change, so that a program loaded meanwhile is not given the old
// program's level.
void followNormalizer(MultibandEffect& effect) {
  bool moved = false;
  std::int32_t output = 0;
  effect.asOneHostChange([&] {
    if (effect.live.normalize.get() == 0) return;
    const float gain = effect.signal.outputGain.get();
    // Compared as bits, so that a NaN gain is taken over once, not every tick.
    if (std::bit_cast<std::uint32_t>(gain) == std::bit_cast<std::uint32_t>(effect.shownOutputGain.get())) return;
    output = units::outputWorkingFromGain(gain);
    effect.live.output.set(output);
    effect.shownOutputGain.set(gain);
    moved = true;
  });
  if (!moved) return;
  if (ValueFader* f = effect.editorState.widgets[kWidgetOutput].fader) f->setValue(static_cast<float>(output));
}

void drawGainReductionMeter(EditorState& st, std::int32_t d, const DisplayPeaks& peaks, bool bypass) {
  SharedEditorResources& s = shared();
  MeterState& m = st.meter;
  HDC surface = dc(st.displaySurface[d]);
  const std::int32_t shown = peaks.shownChannel;
  const std::int32_t depth = gainReductionDepth(peaks.rawPeak[shown], peaks.outputPeak[shown]);
  m.grLevel[d] = static_cast<std::int16_t>(meterBallistics(m.grLevel[d], depth, bypass));
  const std::int32_t level = m.grLevel[d];

  const PixelRect unlit = kUnlitGainReductionSource;
  const std::int32_t top = unlit.height - unlitGainReductionRows(level);
  BitBlt(surface, kWaveWidth, top, unlit.width, unlitGainReductionRows(level), s.backgroundSurface, unlit.x,
         unlit.y + top, SRCCOPY);

  const std::int32_t holdY =
      gainReductionHold(m.grHoldPos[d], m.grHoldCount[d], level, st.displaySettings.peakHoldTicks);
  if (holdY >= 0) {
    HGDIOBJ old = SelectObject(surface, s.bluePen);
    line(surface, kWaveWidth, holdY, kWaveWidth + unlit.width, holdY);
    SelectObject(surface, old);
  }
  ExcludeClipRect(surface, kWaveWidth, top, kWaveWidth + unlit.width, unlit.height);
  drawBitmap(surface, s.bitmaps[kBitmapGainReductionLit], kWaveWidth, 0);
}

void drawOutputMeter(MultibandEffect& effect, const DisplayPeaks& master, float outputGain, bool normalizeOn,
                     bool bypass) {
  SharedEditorResources& s = shared();
  EditorState& st = effect.editorState;
  MeterState& m = st.meter;
  HDC surface = dc(st.outputMeterSurface);
  bool clampOnce = dsp::takeMeterClamp(effect.signal);
  for (int c = 0; c < 2; ++c) {
    const std::int32_t target =
        outputMeterLevel(master.outputPeak[c], outputGain, normalizeOn, clampOnce) + kOutputLevelOffset;
    m.outLevel[c] = static_cast<std::int16_t>(meterBallistics(m.outLevel[c], target, bypass));
  }

  const PixelRect area = kOutputMeterArea[0];
  const std::int32_t lower = m.outLevel[0] < m.outLevel[1] ? m.outLevel[0] : m.outLevel[1];
  BitBlt(surface, 0, 0, area.width, unlitOutputRows(lower), s.backgroundSurface, area.x, area.y, SRCCOPY);

  const OutputHoldLines holds = outputHolds(m.outHoldPos, m.outHoldCount, m.outLevel, st.displaySettings.peakHoldTicks);
  constexpr std::int32_t kColumnX[2] = {0, 16};
  for (int c = 0; c < 2; ++c) {
    if (holds.channel[c].y < 0) continue;
    HGDIOBJ old = SelectObject(surface, holds.channel[c].red ? s.redPen : s.greenPen);
    line(surface, kColumnX[c], holds.channel[c].y, kColumnX[c] + 15, holds.channel[c].y);
    SelectObject(surface, old);
  }
  for (int c = 0; c < 2; ++c) {
    ExcludeClipRect(surface, kColumnX[c], 0, kColumnX[c] + 15, unlitOutputRows(m.outLevel[c]));
    drawBitmap(surface, s.bitmaps[kBitmapOutputMeterLit], kColumnX[c], 0);
  }
}

// One new column at x = 122, just right of the visible width; it scrolls in
// at the next tick.
void drawWaveColumn(EditorState& st, std::int32_t d, const DisplayPeaks& p, std::int32_t zoom, bool bypass) {
  SharedEditorResources& s = shared();
  MeterState& m = st.meter;
  HDC trace = dc(st.traceSurface[d]);
  HDC mask = dc(st.maskSurface[d]);
  BitBlt(trace, 0, 0, kWaveWidth, kTraceHeight, trace, 1, 0, SRCCOPY);
  BitBlt(mask, 0, 0, kWaveWidth, kTraceHeight, mask, 1, 0, SRCCOPY);
  const RECT column{kWaveWidth, 0, kWaveWidth + 1, kTraceHeight};
  FillRect(mask, &column, s.whiteBrush);
  FillRect(trace, &column, s.blackBrush);

  const std::int32_t k = m.ringPos % kHistoryLength;
  if (bypass) {
    m.ringInMax[d][k] = m.ringInMin[d][k] = m.ringOutMax[d][k] = m.ringOutMin[d][k] = 0;
    return;
  }
  const ColumnSpan in = envelopeSpan(p.inMax, p.inMin, zoom);
  const ColumnSpan out = envelopeSpan(p.outMax, p.outMin, zoom);
  HGDIOBJ oldTracePen = SelectObject(trace, static_cast<HPEN>(st.displayPens[d][0]));
  line(trace, kWaveWidth, in.fromY, kWaveWidth, in.toY);
  HGDIOBJ oldMaskPen = SelectObject(mask, s.blackPen);
  line(mask, kWaveWidth, in.fromY, kWaveWidth, in.toY);
  SelectObject(trace, static_cast<HPEN>(st.displayPens[d][1]));
  line(trace, kWaveWidth, out.fromY, kWaveWidth, out.toY);
  SelectObject(trace, oldTracePen);
  SelectObject(mask, oldMaskPen);
  m.ringInMax[d][k] = p.inMax;
  m.ringInMin[d][k] = p.inMin;
  m.ringOutMax[d][k] = p.outMax;
  m.ringOutMin[d][k] = p.outMin;
}

void composeDisplay(EditorState& st, std::int32_t d, float threshold, std::int32_t zoom) {
  HDC surface = dc(st.displaySurface[d]);
  BitBlt(surface, 0, 0, kWaveWidth, kTraceHeight, dc(st.maskSurface[d]), 0, 0, SRCAND);
  BitBlt(surface, 0, 0, kWaveWidth, kTraceHeight, dc(st.traceSurface[d]), 0, 0, SRCPAINT);
  const ThresholdLines t = thresholdLines(threshold, zoom);
  if (!t.shown) return;
  HGDIOBJ old = SelectObject(surface, static_cast<HPEN>(st.displayPens[d][2]));
  line(surface, 0, t.upperY, kWaveWidth, t.upperY);
  line(surface, 0, t.lowerY, kWaveWidth, t.lowerY);
  SelectObject(surface, old);
}

// One row of the glare corner; the three colour bytes of each pixel get the
// same blend, whatever their order.
void glareRow(std::uint8_t* pixels, const GlareTables& g, std::int32_t display, std::int32_t y) {
  for (std::int32_t x = 0; x < kGlareWidth; ++x, pixels += 4)
    for (std::int32_t c = 0; c < 3; ++c) pixels[c] = glareComponent(g, display, x, y, pixels[c]);
}

bool surfacesReady(const EditorState& st) {
  for (std::int32_t d = 0; d < kNumDisplays; ++d)
    if (!st.traceSurface[d] || !st.maskSurface[d] || !st.displaySurface[d]) return false;
  return st.outputMeterSurface != nullptr && shared().backgroundSurface != nullptr;
}
}  // namespace

HBITMAP createDisplaySurfaceBitmap(std::int32_t width, std::int32_t height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// The display surfaces are 32-bit top-down DIB sections: the glare reads and
// writes their pixels in place, where a GetPixel and SetPixel per pixel would
// each be a full GDI call (several thousand per tick).
void applyGlare(HDC surface, std::int32_t display) {
  HGDIOBJ bitmap = GetCurrentObject(surface, OBJ_BITMAP);
  DIBSECTION ds;
  if (!bitmap || GetObjectA(bitmap, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits || ds.dsBm.bmBitsPixel != 32 ||
      ds.dsBm.bmWidth < kGlareWidth || ds.dsBm.bmHeight < kGlareHeight)
    return;
  GdiFlush();
  // Rows top-down, as createDisplaySurfaceBitmap makes them (GetObject
  // reports the height as positive either way).
  auto* bits = static_cast<std::uint8_t*>(ds.dsBm.bmBits);
  const GlareTables& g = shared().glare;
  for (std::int32_t y = 0; y < kGlareHeight; ++y)
    glareRow(bits + static_cast<std::ptrdiff_t>(y) * ds.dsBm.bmWidthBytes, g, display, y);
}

void refreshDisplays(MultibandEffect& effect) {
  EditorState& st = effect.editorState;
  // The next timer tick may post again.
  st.refreshQueued = false;
  HWND window = static_cast<HWND>(st.window);
  if (!window || !surfacesReady(st)) return;
  followNormalizer(effect);

  HDC target = GetDC(window);
  if (!target) return;
  SetBkMode(target, TRANSPARENT);
  SetTextColor(target, RGB(255, 255, 255));
  HGDIOBJ oldFont = SelectObject(target, shared().valueFont);

  MeterState& m = st.meter;
  SignalState& signal = effect.signal;
  if (m.rmsTick == 0) drawRmsReadout(effect, target, kRmsRefreshFloor, true);
  m.rmsTick = static_cast<std::uint8_t>((m.rmsTick + 1) % 12);

  const float outputGain = signal.outputGain.get();
  const bool bypass = effect.live.bypass.get() != 0;
  const bool normalizeOn = effect.live.normalize.get() != 0;

  DisplayPeaks peaks[kNumDisplays];
  for (std::int32_t d = 0; d < kNumDisplays; ++d) {
    peaks[d] = displayPeaks(takeCaptureValues(signal, d));
    drawGainReductionMeter(st, d, peaks[d], bypass);
  }
  drawOutputMeter(effect, peaks[kMasterDisplay], outputGain, normalizeOn, bypass);

  std::int32_t zoom[kNumDisplays];
  float threshold[kNumDisplays];
  bool shown[kNumDisplays];
  for (std::int32_t d = 0; d < kNumDisplays; ++d) {
    zoom[d] = effect.live.int32Field(kZoomParam[d])->get();
    threshold[d] = d < kNumBands ? units::thresholdGainForDisplay(effect.live.threshold[d].get()) : signal.limiterThresholdGain.get();
    shown[d] = displayShown(d, d < kNumBands ? effect.live.bandOn[d].get() : 1.0f, bypass);
  }
  for (std::int32_t d = 0; d < kNumDisplays; ++d) {
    const PixelRect a = kWaveDisplayAreas[static_cast<std::size_t>(d)];
    BitBlt(dc(st.displaySurface[d]), 0, 0, a.width, a.height, shared().backgroundSurface, a.x, a.y, SRCCOPY);
  }
  for (std::int32_t d = 0; d < kNumDisplays; ++d) {
    drawWaveColumn(st, d, peaks[d], zoom[d], bypass);
    if (shown[d]) composeDisplay(st, d, threshold[d], zoom[d]);
    applyGlare(dc(st.displaySurface[d]), d);
    SelectClipRgn(dc(st.displaySurface[d]), nullptr);
  }
  m.ringPos = static_cast<std::uint8_t>((m.ringPos + 1) % kHistoryLength);

  SelectClipRgn(dc(st.outputMeterSurface), nullptr);
  copySurfacesToWindow(st, target);
  SelectObject(target, oldFont);
  ReleaseDC(window, target);
}
