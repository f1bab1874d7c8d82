// The refresh tick: the output fader's follow-up of the normalizer, the RMS
// readout, the gain-reduction and output meters and the four scrolling wave
// displays, drawn in the memory surfaces and copied to the window at the end.
// The arithmetic lives in meter_math; this file only reads the published
// values, draws and resets.
#include "editor/refresh_win32.h"

#include <windows.h>

#include <cstddef>

#include "core/units.h"
#include "editor/effect_link.h"
#include "editor/meter_math.h"
#include "editor/multiband_editor.h"
#include "editor/shared_resources_win32.h"
#include "editor/surfaces_win32.h"
#include "editor/widgets_win32.h"

namespace {
// Indexed by display number: the bands come first and the master last, the order refreshDisplays
// relies on when it compares d with kNumBands.
constexpr std::int32_t kZoomParam[kNumDisplays] = {kZoomH, kZoomM, kZoomL, kZoomMaster};

// LineTo leaves out the end point, so a line from x to x + n covers exactly n pixels.
void line(HDC target, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  MoveToEx(target, x0, y0, nullptr);
  LineTo(target, x1, y1);
}

// While Normalize is on, the Output fader shows the gain the normalizer has
// settled on; the host hears nothing of it.
void followNormalizer(MultibandEditor& editor) {
  std::int32_t output = 0;
  // On false the fader keeps its value and is not redrawn from here.
  if (!editor.link().followNormalizer(output)) return;
  if (ValueFader* f = editor.state().widgets[kWidgetOutput].fader) f->setValue(static_cast<float>(output));
}

// Draws the strip to the right of the wave area in three layers: the unlit part below the level,
// the hold line, then the lit part from the top.
void drawGainReductionMeter(EditorState& st, std::int32_t d, const DisplayPeaks& peaks, bool bypass) {
  SharedEditorResources& s = shared();
  MeterState& m = st.meter;
  HDC surface = dc(st.displaySurface[d]);
  const std::int32_t shown = peaks.shownChannel;
  const std::int32_t depth = gainReductionDepth(peaks.rawPeak[shown], peaks.outputPeak[shown]);
  // A rise is taken at once, a fall in steps: from 40 towards 10 the level goes to 40 - (30 / 2 +
  // 1) = 24, then to 16.
  m.grLevel[d] = static_cast<std::int16_t>(meterBallistics(m.grLevel[d], depth, bypass));
  const std::int32_t level = m.grLevel[d];

  const PixelRect unlit = kUnlitGainReductionSource;
  // The bar grows downwards from row 0. With a source as high as the 125-row strip, level 40
  // leaves 85 unlit rows, starting at row 40.
  const std::int32_t top = unlit.height - unlitGainReductionRows(level);
  BitBlt(surface, kWaveWidth, top, unlit.width, unlitGainReductionRows(level), s.backgroundSurface, unlit.x,
         unlit.y + top, SRCCOPY);

  // Called once per display and tick, because each call also advances the hold counter. When the
  // counter wraps to 0, the next call drops the line to the current level.
  const std::int32_t holdY =
      gainReductionHold(m.grHoldPos[d], m.grHoldCount[d], level, st.displaySettings.peakHoldTicks);
  if (holdY >= 0) {
    HGDIOBJ old = SelectObject(surface, s.bluePen);
    line(surface, kWaveWidth, holdY, kWaveWidth + unlit.width, holdY);
    SelectObject(surface, old);
  }
  // The lit rows above the level go over the hold line.
  BitBlt(surface, kWaveWidth, 0, unlit.width, top, s.gainReductionLitSurface, 0, 0, SRCCOPY);
}

void drawOutputMeter(EditorState& st, const DisplayPeaks& master, float outputGain, bool clampOnce, bool normalizeOn,
                     bool bypass) {
  SharedEditorResources& s = shared();
  MeterState& m = st.meter;
  HDC surface = dc(st.outputMeterSurface);
  for (int c = 0; c < 2; ++c) {
    // The offset moves the range -32..256 to 0..288 lit rows. A peak of 1.0 at gain 1.0 gives 193
    // and so 225 rows, without Normalize or the one-shot clamp.
    const std::int32_t target =
        outputMeterLevel(master.outputPeak[c], outputGain, normalizeOn, clampOnce) + kOutputLevelOffset;
    m.outLevel[c] = static_cast<std::int16_t>(meterBallistics(m.outLevel[c], target, bypass));
  }

  const PixelRect area = kOutputMeterArea[0];
  // The background is restored down to the top of the lower column across the full width. The
  // higher column's lit rows are painted again further down.
  const std::int32_t lower = m.outLevel[0] < m.outLevel[1] ? m.outLevel[0] : m.outLevel[1];
  BitBlt(surface, 0, 0, area.width, unlitOutputRows(lower), s.backgroundSurface, area.x, area.y, SRCCOPY);

  // Both markers share one counter: a new peak in either channel restarts it for both.
  const OutputHoldLines holds = outputHolds(m.outHoldPos, m.outHoldCount, m.outLevel, st.displaySettings.peakHoldTicks);
  // Two columns of 15 pixels with one pixel between them.
  constexpr std::int32_t kColumnX[2] = {0, 16};
  for (int c = 0; c < 2; ++c) {
    if (holds.channel[c].y < 0) continue;
    HGDIOBJ old = SelectObject(surface, holds.channel[c].red ? s.redPen : s.greenPen);
    line(surface, kColumnX[c], holds.channel[c].y, kColumnX[c] + 15, holds.channel[c].y);
    SelectObject(surface, old);
  }
  for (int c = 0; c < 2; ++c) {
    const std::int32_t lit = unlitOutputRows(m.outLevel[c]);
    // Both columns copy from the left edge of the lit picture, at the same row as the target, so a
    // given height looks the same in either channel.
    BitBlt(surface, kColumnX[c], lit, 15, kOutputMeterHeight - lit, s.outputMeterLitSurface, 0, lit, SRCCOPY);
  }
}

// One new column at x = 122, just right of the visible width; it scrolls in
// at the next tick.
void drawWaveColumn(EditorState& st, std::int32_t d, const DisplayPeaks& p, std::int32_t zoom, bool bypass) {
  SharedEditorResources& s = shared();
  MeterState& m = st.meter;
  HDC trace = dc(st.traceSurface[d]);
  HDC mask = dc(st.maskSurface[d]);
  // Trace and mask scroll left together by one pixel, which brings the column drawn last time into
  // view at x = 121. They must stay in step, or the mask would cut the background in the wrong
  // place.
  BitBlt(trace, 0, 0, kWaveWidth, kTraceHeight, trace, 1, 0, SRCCOPY);
  BitBlt(mask, 0, 0, kWaveWidth, kTraceHeight, mask, 1, 0, SRCCOPY);
  const RECT column{kWaveWidth, 0, kWaveWidth + 1, kTraceHeight};
  // White in the mask and black in the trace leave the background unchanged when composeDisplay
  // combines them, so this column starts out empty.
  FillRect(mask, &column, s.whiteBrush);
  FillRect(trace, &column, s.blackBrush);

  // ringPos moves on only after all displays have drawn, so they write the same slot within a
  // tick.
  const std::int32_t k = m.ringPos % kHistoryLength;
  if (bypass) {
    // The column stays blank, and zeros replace the old history in this slot so that a later
    // redraw does not bring back earlier peaks.
    m.ringInMax[d][k] = m.ringInMin[d][k] = m.ringOutMax[d][k] = m.ringOutMin[d][k] = 0;
    return;
  }
  const ColumnSpan in = envelopeSpan(p.inMax, p.inMin, zoom);
  const ColumnSpan out = envelopeSpan(p.outMax, p.outMin, zoom);
  HGDIOBJ oldTracePen = SelectObject(trace, static_cast<HPEN>(st.displayPens[d][0]));
  line(trace, kWaveWidth, in.fromY, kWaveWidth, in.toY);
  HGDIOBJ oldMaskPen = SelectObject(mask, s.blackPen);
  // The mask is blackened only along the input span. The output span is drawn in the trace alone,
  // on top of the input.
  line(mask, kWaveWidth, in.fromY, kWaveWidth, in.toY);
  SelectObject(trace, static_cast<HPEN>(st.displayPens[d][1]));
  line(trace, kWaveWidth, out.fromY, kWaveWidth, out.toY);
  SelectObject(trace, oldTracePen);
  SelectObject(mask, oldMaskPen);
  // The history keeps sample values, not pixel rows, so redrawTracesFromHistory can apply a
  // different zoom to them.
  m.ringInMax[d][k] = p.inMax;
  m.ringInMin[d][k] = p.inMin;
  m.ringOutMax[d][k] = p.outMax;
  m.ringOutMin[d][k] = p.outMin;
}

void composeDisplay(EditorState& st, std::int32_t d, float threshold, std::int32_t zoom) {
  HDC surface = dc(st.displaySurface[d]);
  // AND with the mask blackens the background where the trace runs and keeps it elsewhere; OR then
  // puts the trace colours into the blackened pixels. The order matters: OR first would have its
  // colours wiped by the mask.
  BitBlt(surface, 0, 0, kWaveWidth, kTraceHeight, dc(st.maskSurface[d]), 0, 0, SRCAND);
  BitBlt(surface, 0, 0, kWaveWidth, kTraceHeight, dc(st.traceSurface[d]), 0, 0, SRCPAINT);
  // The two rows lie symmetrically about the middle: threshold 0.5 at zoom 2 gives t = 0.5 x 32 x
  // 2 - 1 = 31, rows 32 and 95.
  const ThresholdLines t = thresholdLines(threshold, zoom);
  if (!t.shown) return;
  HGDIOBJ old = SelectObject(surface, static_cast<HPEN>(st.displayPens[d][2]));
  line(surface, 0, t.upperY, kWaveWidth, t.upperY);
  line(surface, 0, t.lowerY, kWaveWidth, t.lowerY);
  SelectObject(surface, old);
}
}  // namespace

void refreshDisplays(MultibandEditor& editor) {
  EditorState& st = editor.state();
  // The next timer tick may post again.
  st.refreshQueued = false;
  HWND window = static_cast<HWND>(st.window);
  if (!window || !surfacesReady(st)) return;
  followNormalizer(editor);

  HDC target = GetDC(window);
  if (!target) return;
  SetBkMode(target, TRANSPARENT);
  SetTextColor(target, RGB(255, 255, 255));
  HGDIOBJ oldFont = SelectObject(target, shared().valueFont);

  MeterState& m = st.meter;
  EffectLink& link = editor.link();
  const LiveValues& live = link.live();
  // The readout is written straight to the window, not to a surface, and needs the font, text
  // colour and transparent mode set above. It changes once in kRmsReadoutTicks refreshes.
  if (m.rmsTick == 0) drawRmsReadout(editor, target, kRmsRefreshFloor, true);
  m.rmsTick = static_cast<std::uint8_t>((m.rmsTick + 1) % kRmsReadoutTicks);

  // Taken once per tick, so the meters and the wave columns all show the same captures.
  const MeterSnapshot meters = link.takeMeterSnapshot();
  const bool bypass = live.bypass.get() != 0;
  const bool normalizeOn = live.normalize.get() != 0;

  DisplayPeaks peaks[kNumDisplays];
  for (std::int32_t d = 0; d < kNumDisplays; ++d) {
    peaks[d] = displayPeaks(meters.captures[d]);
    drawGainReductionMeter(st, d, peaks[d], bypass);
  }
  drawOutputMeter(st, peaks[kMasterDisplay], meters.outputGain, meters.meterClamp, normalizeOn, bypass);

  std::int32_t zoom[kNumDisplays];
  float threshold[kNumDisplays];
  bool shown[kNumDisplays];
  for (std::int32_t d = 0; d < kNumDisplays; ++d) {
    // Read once and kept, so a display's new column and its threshold lines use the same zoom
    // within the tick.
    zoom[d] = live.int32Field(kZoomParam[d])->get();
    threshold[d] =
        d < kNumBands ? units::thresholdGainForDisplay(live.threshold[d].get()) : link.limiterThresholdGain();
    shown[d] = displayShown(d, d < kNumBands ? live.bandOn[d].get() : 1.0f, bypass);
  }
  for (std::int32_t d = 0; d < kNumDisplays; ++d) {
    const PixelRect a = kWaveDisplayAreas[static_cast<std::size_t>(d)];
    // Wipes the composed picture of the previous tick; the traces themselves survive in their own
    // surfaces.
    BitBlt(dc(st.displaySurface[d]), 0, 0, a.width, a.height, shared().backgroundSurface, a.x, a.y, SRCCOPY);
  }
  for (std::int32_t d = 0; d < kNumDisplays; ++d) {
    // Runs for hidden displays too: their traces and history keep scrolling, and a band switched
    // on again shows its recent past at once.
    drawWaveColumn(st, d, peaks[d], zoom[d], bypass);
    if (shown[d]) composeDisplay(st, d, threshold[d], zoom[d]);
    // The glare comes last so that it lies over the traces and threshold lines, and a hidden
    // display gets it as well.
    applyGlare(dc(st.displaySurface[d]), d);
  }
  // Now points at the oldest slot, the one the next tick overwrites.
  m.ringPos = static_cast<std::uint8_t>((m.ringPos + 1) % kHistoryLength);

  copySurfacesToWindow(st, target);
  SelectObject(target, oldFont);
  ReleaseDC(window, target);
}

// The caller prepares the target's font, text colour and background mode; this function sets none
// of them.
void drawRmsReadout(MultibandEditor& editor, HDC target, float floorDb, bool reset) {
  char text[16];
  const RmsSums rms = editor.link().readRms(reset);
  rmsReadoutText(rms.sumLeft, rms.sumRight, rms.frames, floorDb, text);
  const PixelRect box = kRmsBox[0];
  // Text drawn in transparent mode does not erase what is under it, so the old digits are covered
  // with background first.
  BitBlt(target, box.x, box.y, box.width, box.height, shared().backgroundSurface, box.x, box.y, SRCCOPY);
  RECT r{box.x, box.y + 1, box.x + box.width, box.y + box.height};
  DrawTextA(target, text, -1, &r, DT_CENTER);
}

// Rebuilds the traces and masks from the ring at the current zoom. The display surfaces are left
// alone, so the result appears with the next refresh.
void redrawTracesFromHistory(MultibandEditor& editor) {
  EditorState& st = editor.state();
  const MeterState& m = st.meter;
  const RECT all{0, 0, kTraceWidth, kTraceHeight};
  for (std::int32_t d = 0; d < kNumDisplays; ++d) {
    HDC trace = dc(st.traceSurface[d]);
    HDC mask = dc(st.maskSurface[d]);
    // update may run with surfaces that could not be created; such a display is skipped.
    if (!trace || !mask) continue;
    FillRect(trace, &all, shared().blackBrush);
    FillRect(mask, &all, shared().whiteBrush);
    const std::int32_t z = editor.link().live().int32Field(kZoomParam[d])->get();
    HGDIOBJ oldTracePen = SelectObject(trace, static_cast<HPEN>(st.displayPens[d][0]));
    HGDIOBJ oldMaskPen = SelectObject(mask, shared().blackPen);
    for (std::int32_t x = 1; x <= kWaveWidth; ++x) {
      // x = 1 reads slot ringPos, the oldest, and each step to the right is one tick newer. Column
      // 0 stays blank, and the next scroll pushes it out.
      const std::int32_t k = (m.ringPos + x - 1) % kHistoryLength;
      const ColumnSpan in = envelopeSpan(m.ringInMax[d][k], m.ringInMin[d][k], z);
      MoveToEx(trace, x, in.fromY, nullptr);
      LineTo(trace, x, in.toY);
      MoveToEx(mask, x, in.fromY, nullptr);
      LineTo(mask, x, in.toY);
    }
    // A second pass draws the output spans over the input spans, the same layering as in
    // drawWaveColumn.
    SelectObject(trace, static_cast<HPEN>(st.displayPens[d][1]));
    for (std::int32_t x = 1; x <= kWaveWidth; ++x) {
      const std::int32_t k = (m.ringPos + x - 1) % kHistoryLength;
      const ColumnSpan out = envelopeSpan(m.ringOutMax[d][k], m.ringOutMin[d][k], z);
      MoveToEx(trace, x, out.fromY, nullptr);
      LineTo(trace, x, out.toY);
    }
    // The display pens must not stay selected, or they could not be deleted later.
    SelectObject(trace, oldTracePen);
    SelectObject(mask, oldMaskPen);
  }
}
