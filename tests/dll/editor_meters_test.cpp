// The refresh tick of the real DLL in a real window (Wine and Xvfb): meters,
// holds, wave displays and the RMS readout as they reach the screen. Ticks
// are sent as the refresh message, so each test knows exactly how many ran;
// expected pixels come from the DLL's own bitmaps. Where a test needs an
// exact level it puts the captures into the effect object directly, as the
// audio thread publishes them.
#include <windows.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "editor/layout.h"
#include "shell/multiband_effect.h"
#include "tests/dll/dll_fixture.h"
#include "tests/dll/gui_support.h"

namespace orvalis::dlltest {
namespace {

constexpr int kWidth = 654;
constexpr int kHeight = 431;






constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kGreen = RGB(0, 160, 0);
constexpr COLORREF kBlue = RGB(110, 131, 241);

// A bar's lit length, fitted to the pixels: the length whose picture (unlit
// background on one side, the lit bitmap on the other) differs least from
// the screen. Rows that are a hold line are left out.
struct Bar {
  int lit = -1;
  int mismatches = 0;
  int holdRow = -1;
  COLORREF holdColour = 0;
};

// Output columns: lit from the bottom; x0 is 0 (left) or 16 (right).
Bar outputColumn(const Picture& shot, const Picture& background, const Picture& lit, int x0) {
  const PixelRect m = kOutputMeterArea[0];
  Bar best;
  for (int level = 0; level <= m.height; ++level) {
    int bad = 0;
    int holdRow = -1;
    for (int y = 0; y < m.height; ++y) {
      bool line = true;
      for (int x = 0; x < 15; ++x)
        line = line && (shot.at(m.x + x0 + x, m.y + y) == kRed || shot.at(m.x + x0 + x, m.y + y) == kGreen);
      if (line) {
        holdRow = y;
        continue;
      }
      for (int x = 0; x < 15; ++x) {
        const std::uint32_t want = y >= m.height - level ? lit.at(x, y) : background.at(m.x + x0 + x, m.y + y);
        if (shot.at(m.x + x0 + x, m.y + y) != want) ++bad;
      }
    }
    if (best.lit < 0 || bad < best.mismatches) {
      best = {level, bad, holdRow, holdRow >= 0 ? static_cast<COLORREF>(shot.at(m.x + x0, m.y + holdRow)) : 0};
    }
  }
  return best;
}

// Gain-reduction strips: lit from the top.
Bar gainReductionStrip(const Picture& shot, const Picture& background, const Picture& lit, int d) {
  const PixelRect g = kGainReductionStrips[static_cast<std::size_t>(d)];
  const PixelRect u = kUnlitGainReductionSource;
  Bar best;
  for (int level = 0; level <= g.height; ++level) {
    int bad = 0;
    int holdRow = -1;
    for (int y = 0; y < g.height; ++y) {
      bool line = true;
      for (int x = 0; x < g.width; ++x) line = line && shot.at(g.x + x, g.y + y) == kBlue;
      if (line) {
        holdRow = y;
        continue;
      }
      for (int x = 0; x < g.width; ++x) {
        const std::uint32_t want = y < level ? lit.at(x, y) : background.at(u.x + x, u.y + y);
        if (shot.at(g.x + x, g.y + y) != want) ++bad;
      }
    }
    if (best.lit < 0 || bad < best.mismatches) best = {level, bad, holdRow, holdRow >= 0 ? kBlue : 0};
  }
  return best;
}

// The background of a wave display with the glare of its display applied,
// computed here from the glare bitmap as a screen blend.
Picture idleDisplay(const Picture& background, const Picture& glare, int d) {
  static constexpr float kFactor[4] = {1.0f, 0.9f, 0.8f, 1.0f};
  const PixelRect a = kWaveDisplayAreas[static_cast<std::size_t>(d)];
  Picture p;
  p.width = a.width;
  p.height = a.height;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      std::uint32_t c = background.at(a.x + x, a.y + y);
      if (x < 42 && y < 16) {
        const float add = static_cast<float>(GetRValue(glare.at(x, y))) * kFactor[d];
        const float keep = (255.0f - add) / 255.0f;
        auto lift = [&](int v) { return static_cast<int>(static_cast<float>(v) * keep + add); };
        c = RGB(lift(GetRValue(c)), lift(GetGValue(c)), lift(GetBValue(c)));
      }
      p.pixels.push_back(c);
    }
  return p;
}

int displayMismatches(const Picture& shot, const Picture& expected, int d) {
  const PixelRect a = kWaveDisplayAreas[static_cast<std::size_t>(d)];
  int bad = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (shot.at(a.x + x, a.y + y) != expected.at(x, y)) ++bad;
  return bad;
}

// The RMS box as the editor should draw it, text rendered by GDI here.
Picture expectedRmsBox(const Picture& background, const char* text) {
  const PixelRect box = kRmsBox[0];
  return expectedTextBox(background, box.x, box.y, box.width, box.height, text, RECT{0, 1, box.width, box.height},
                         RGB(255, 255, 255));
}

int rmsBoxMismatches(const Picture& shot, const Picture& expected) {
  const PixelRect box = kRmsBox[0];
  int bad = 0;
  for (int j = 0; j < box.height; ++j)
    for (int i = 0; i < box.width; ++i)
      if (shot.at(box.x + i, box.y + j) != expected.at(i, j)) ++bad;
  return bad;
}

class EditorMetersTest : public DllTest {
 protected:
  void SetUp() override {
    DllTest::SetUp();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KelmarPlugIns");
    background = resourceBitmap(IDB_BACKGROUND);
    outputLit = resourceBitmap(IDB_OUTPUT_METER_LIT);
    grLit = resourceBitmap(IDB_GR_METER_LIT);
    glare = resourceBitmap(IDB_GLARE);
    fx.setParameter(kDither, 0.0f);
    frame = makeFrame();
    ASSERT_EQ(fx.dispatch(effEditOpen, 0, 0, frame), 1);
    child = FindWindowExA(frame, nullptr, "Orvalis", nullptr);
    ASSERT_NE(child, nullptr);
    // Long enough to paint, shorter than the fastest timer: every tick below
    // is one this test sends.
    pump(40);
  }
  void TearDown() override {
    fx.dispatch(effEditClose);
    DestroyWindow(frame);
    pump(20);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KelmarPlugIns");
  }

  MultibandEffect& effect() { return *static_cast<MultibandEffect*>(static_cast<AudioEffect*>(fx.get()->object)); }
  void tick() { SendMessageA(child, kRefreshMessage, 0, 0); }
  Picture shot() {
    HDC dc = GetDC(child);
    Picture p = readDc(dc, 0, 0, kWidth, kHeight);
    ReleaseDC(child, dc);
    return p;
  }
  void process(StereoBuffer buffer) {
    StereoBuffer out(buffer.frames());
    fx.get()->processReplacing(fx.get(), buffer.pointers(), out.pointers(), static_cast<std::int32_t>(buffer.frames()));
  }
  // The master's captures as a block whose output peak is `peak` on both channels.
  void publishMaster(float peak) {
    SignalState& s = effect().signal;
    for (dsp::CaptureRecord& c : s.captures[3]) {
      c.max.set(peak);
      c.gainAtMax.set(1.0f);
    }
  }

  Picture background, outputLit, grLit, glare;
  HWND frame = nullptr;
  HWND child = nullptr;
};

TEST_F(EditorMetersTest, SilenceLetsEveryMeterFallByHalves) {
  process(StereoBuffer(2048));
  // Output columns start full (256 + 32 would be 288; construction says 256),
  // the gain-reduction strips at 257 (fully lit).
  const int outputs[] = {127, 63, 31, 15, 7, 3, 1, 0, 0};
  const int strips[] = {128, 63, 31, 15, 7, 3, 1, 0, 0};
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    tick();
    const Picture p = shot();
    for (int x0 : {0, 16}) {
      const Bar b = outputColumn(p, background, outputLit, x0);
      EXPECT_EQ(b.lit, outputs[i]) << "tick " << i + 1 << " column " << x0;
      EXPECT_EQ(b.mismatches, 0) << "tick " << i + 1 << " column " << x0;
    }
    for (int d = 0; d < kNumDisplays; ++d) {
      const Bar g = gainReductionStrip(p, background, grLit, d);
      EXPECT_EQ(g.lit, strips[i] > 125 ? 125 : strips[i]) << "tick " << i + 1 << " strip " << d;
      EXPECT_EQ(g.mismatches, 0) << "tick " << i + 1 << " strip " << d;
    }
    if (i == 0) {
      EXPECT_EQ(rmsBoxMismatches(p, expectedRmsBox(background, "-INF")), 0);
    }
  }
}

TEST_F(EditorMetersTest, FullScaleMasterLightsTo225WithAGreenHoldAndRedAbove) {
  ASSERT_EQ(effect().signal.outputGain.get(), 1.0f);
  // The hold counter starts at 1 and the hold at 0: the first marker is
  // taken when the counter wraps, after peakHoldTicks (32) ticks.
  std::vector<Bar> bars;
  for (int i = 0; i < 40; ++i) {
    publishMaster(1.0f);
    tick();
    if (i >= 36) bars.push_back(outputColumn(shot(), background, outputLit, 0));
  }
  // A steady level shows 225 and 224 in turn; on the lower tick the marker
  // of the 225 peak is visible just above the bar, green (0 dBFS is not over).
  bool saw225 = false, sawMarker = false;
  for (const Bar& b : bars) {
    EXPECT_EQ(b.mismatches, 0);
    EXPECT_TRUE(b.lit == 225 || b.lit == 224) << b.lit;
    saw225 = saw225 || b.lit == 225;
    if (b.lit == 224) {
      EXPECT_EQ(b.holdRow, 64);
      EXPECT_EQ(b.holdColour, kGreen);
      sawMarker = true;
    }
  }
  EXPECT_TRUE(saw225);
  EXPECT_TRUE(sawMarker);

  // 1.5 is level 231: 263 lit pixels, and the marker turns red.
  bool sawRed = false;
  for (int i = 0; i < 6; ++i) {
    publishMaster(1.5f);
    tick();
    const Bar b = outputColumn(shot(), background, outputLit, 16);
    EXPECT_EQ(b.mismatches, 0);
    EXPECT_LE(b.lit, 263);
    if (b.lit == 262) {
      EXPECT_EQ(b.holdRow, 26);
      EXPECT_EQ(b.holdColour, kRed);
      sawRed = true;
    }
  }
  EXPECT_TRUE(sawRed);
}

// A press on the output meter restarts its peak hold: at the next tick the
// marker drops from the old peak to the level now shown. A press one pixel
// left of the meter's press area leaves the hold where it is.
TEST_F(EditorMetersTest, APressOnTheOutputMeterRestartsItsPeakHold) {
  auto markerNow = [&] {
    tick();
    return outputColumn(shot(), background, outputLit, 0);
  };
  auto pressAt = [&](int x, int y) {
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(child, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  };
  // 40 ticks of 1.5: the hold counter has wrapped once and taken the peak.
  for (int i = 0; i < 40; ++i) {
    publishMaster(1.5f);
    tick();
  }
  publishMaster(0.25f);
  const Bar held = markerNow();
  ASSERT_GE(held.holdRow, 0);
  EXPECT_EQ(held.holdColour, kRed);
  ASSERT_LT(held.lit, 262);

  publishMaster(0.25f);
  pressAt(604, 200);
  const Bar outside = markerNow();
  EXPECT_EQ(outside.mismatches, 0);
  EXPECT_EQ(outside.holdRow, held.holdRow) << "a press beside the meter moved the hold";

  // The restarted marker sits on the top of the bar of that tick, hidden by
  // it; the next tick's bar has fallen below it and shows it.
  publishMaster(0.25f);
  pressAt(605, 200);
  const Bar restarted = markerNow();
  EXPECT_EQ(restarted.mismatches, 0);
  EXPECT_EQ(restarted.holdRow, -1);
  publishMaster(0.25f);
  const Bar next = markerNow();
  ASSERT_LT(next.lit, restarted.lit);
  EXPECT_EQ(next.holdRow, kOutputMeterArea[0].height - restarted.lit) << "the marker of the restart tick's level";
  EXPECT_EQ(next.holdColour, kGreen);
}

// The same for the gain-reduction meters, each of which restarts only its
// own hold: a press on the Mid meter moves the Mid marker to the Mid bar, a
// press one pixel left of the High meter moves nothing.
TEST_F(EditorMetersTest, APressOnAGainReductionMeterRestartsOnlyItsHold) {
  auto publishReduction = [&](float gain) {
    SignalState& s = effect().signal;
    for (int d = 0; d < kNumDisplays; ++d) {
      for (dsp::CaptureRecord& c : s.captures[d]) {
        c.max.set(0.5f);
        c.gainAtMax.set(gain);
      }
    }
  };
  auto stripsNow = [&] {
    tick();
    const Picture p = shot();
    std::vector<Bar> bars;
    for (int d = 0; d < kNumDisplays; ++d) bars.push_back(gainReductionStrip(p, background, grLit, d));
    return bars;
  };
  auto pressAt = [&](int x, int y) {
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(child, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  };
  // 12 dB of reduction long enough for every hold to take it, then 2 dB.
  for (int i = 0; i < 40; ++i) {
    publishReduction(0.25f);
    tick();
  }
  publishReduction(0.8f);
  const std::vector<Bar> held = stripsNow();
  for (int d = 0; d < kNumDisplays; ++d) {
    ASSERT_GE(held[d].holdRow, 0) << "meter " << d;
    ASSERT_LT(held[d].lit, held[d].holdRow) << "meter " << d;
  }

  publishReduction(0.8f);
  pressAt(307, 16 + 60);
  publishReduction(0.8f);
  pressAt(308, 154 + 60);
  const std::vector<Bar> after = stripsNow();
  for (int d = 0; d < kNumDisplays; ++d) {
    EXPECT_EQ(after[d].mismatches, 0) << "meter " << d;
    if (d == 1) {
      EXPECT_EQ(after[d].holdRow, after[d].lit) << "the Mid marker sits just below its bar";
      EXPECT_LT(after[d].holdRow, held[d].holdRow - 20);
    } else {
      EXPECT_EQ(after[d].holdRow, held[d].holdRow) << "meter " << d << " lost its hold";
    }
  }
}

TEST_F(EditorMetersTest, NormalizeCapsTheBarsAt224) {
  fx.setParameter(kNormalize, 1.0f);
  ASSERT_NE(effect().live.normalize.get(), 0);
  // The bars fall from their construction level first (239, 231, 227, 225);
  // from then on the level never passes the cap.
  int highest = 0;
  for (int i = 0; i < 14; ++i) {
    publishMaster(4.0f);
    tick();
    const Picture p = shot();
    for (int x0 : {0, 16}) {
      const Bar b = outputColumn(p, background, outputLit, x0);
      EXPECT_EQ(b.mismatches, 0);
      if (i >= 5 && b.lit > highest) highest = b.lit;
    }
  }
  EXPECT_EQ(highest, 224);
  // The fader follows the normalizer's gain: +24 dB is Output 0.
  EXPECT_EQ(effect().live.output.get(), 0);
  EXPECT_EQ(effect().shownOutputGain.get(), effect().signal.outputGain.get());
}

TEST_F(EditorMetersTest, SwitchedOffBandShowsOnlyBackgroundAndGlare) {
  fx.setParameter(kHighOn, 0.0f);
  ASSERT_EQ(effect().live.bandOn[0].get(), 0.0f);
  const StereoBuffer music = testSignal(4096, 7);
  for (int i = 0; i < 6; ++i) {
    process(music);
    tick();
  }
  const Picture p = shot();
  EXPECT_EQ(displayMismatches(p, idleDisplay(background, glare, 0), 0), 0);
  // The Mid band, on, draws its traces: the same comparison sees them.
  EXPECT_GT(displayMismatches(p, idleDisplay(background, glare, 1), 1), 50);
}

TEST_F(EditorMetersTest, BypassDropsEveryMeterAtOnce) {
  const StereoBuffer music = testSignal(4096, 3);
  for (int i = 0; i < 12; ++i) {
    process(music);
    tick();
  }
  const Picture before = shot();
  EXPECT_GT(outputColumn(before, background, outputLit, 0).lit, 0);
  fx.setParameter(kBypass, 1.0f);
  ASSERT_NE(effect().live.bypass.get(), 0);
  process(music);
  tick();
  const Picture p = shot();
  for (int x0 : {0, 16}) EXPECT_EQ(outputColumn(p, background, outputLit, x0).lit, 0);
  for (int d = 0; d < kNumDisplays; ++d) {
    EXPECT_EQ(gainReductionStrip(p, background, grLit, d).lit, 0) << d;
    EXPECT_EQ(displayMismatches(p, idleDisplay(background, glare, d), d), 0) << d;
  }
  // The history took a zero column for every display.
  const MeterState& m = effect().editorState.meter;
  const int k = (m.ringPos + kHistoryLength - 1) % kHistoryLength;
  for (int d = 0; d < kNumDisplays; ++d)
    EXPECT_EQ(m.ringInMax[d][k] | m.ringInMin[d][k] | m.ringOutMax[d][k] | m.ringOutMin[d][k], 0) << d;
}

TEST_F(EditorMetersTest, ThresholdLinesWhereThresholdAndZoomPutThem) {
  LiveValues& live = effect().live;
  live.threshold[0].set(12);      // 10^(-0.3) = 0.501
  live.zoom[kZoomH - kZoomMaster].set(2);  // t = trunc(0.501 x 64 - 1) = 31: rows 32 and 95
  live.threshold[1].set(40);      // 0.1 at zoom 1: t = 2, rows 61 and 66
  live.zoom[kZoomM - kZoomMaster].set(1);
  live.zoom[kZoomMaster - kZoomMaster].set(4);
  effect().signal.limiterThresholdGain.set(0.25f);  // t = 31 again
  tick();
  const Picture p = shot();
  struct Line {
    int d, row;
    COLORREF colour;
  };
  const Line lines[] = {{0, 32, RGB(0, 200, 0)}, {0, 95, RGB(0, 200, 0)}, {1, 61, RGB(0, 200, 0)},
                        {1, 66, RGB(0, 200, 0)}, {3, 32, kRed},           {3, 95, kRed}};
  for (const Line& l : lines) {
    const PixelRect a = kWaveDisplayAreas[static_cast<std::size_t>(l.d)];
    int hits = 0;
    for (int x = 0; x < a.width; ++x) hits += p.at(a.x + x, a.y + l.row) == l.colour;
    EXPECT_EQ(hits, a.width) << "display " << l.d << " row " << l.row;
    for (int dy : {-1, 1}) {
      int next = 0;
      for (int x = 0; x < a.width; ++x) next += p.at(a.x + x, a.y + l.row + dy) == l.colour;
      EXPECT_EQ(next, 0) << "display " << l.d << " row " << l.row + dy;
    }
  }
  // Zoom 32 at the same threshold puts t past 63: no line at all.
  live.zoom[kZoomH - kZoomMaster].set(32);
  tick();
  const Picture q = shot();
  const PixelRect a = kWaveDisplayAreas[0];
  int green = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) green += q.at(a.x + x, a.y + y) == RGB(0, 200, 0);
  EXPECT_EQ(green, 0);
}

TEST_F(EditorMetersTest, RmsReadoutEveryTwelfthTickAndItsSumsReset) {
  SignalState& s = effect().signal;
  MeterState& m = effect().editorState.meter;
  ASSERT_EQ(m.rmsTick, 0);
  // A full-scale sine's mean square over 44100 frames reads 0.0.
  s.rmsSumLeft.set(22050.0f);
  s.rmsSumRight.set(11025.0f);
  s.rmsFrameCount.set(44100);
  tick();
  EXPECT_EQ(rmsBoxMismatches(shot(), expectedRmsBox(background, "0.0")), 0);
  EXPECT_EQ(s.rmsSumLeft.get(), 0.0f);
  EXPECT_EQ(s.rmsFrameCount.get(), 0);
  // Ticks 2 to 12 leave the readout and the sums alone.
  s.rmsSumRight.set(2205.0f);
  s.rmsFrameCount.set(44100);
  for (int i = 0; i < 11; ++i) tick();
  EXPECT_EQ(rmsBoxMismatches(shot(), expectedRmsBox(background, "0.0")), 0);
  EXPECT_EQ(s.rmsFrameCount.get(), 44100);
  tick();  // 0.05 mean square: -10.0
  EXPECT_EQ(rmsBoxMismatches(shot(), expectedRmsBox(background, "-10.0")), 0);
  tick();
  for (int i = 0; i < 11; ++i) tick();
  EXPECT_EQ(rmsBoxMismatches(shot(), expectedRmsBox(background, "-INF")), 0);
}

TEST_F(EditorMetersTest, HostileValuesDrawInsideTheSurfaces) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  SignalState& s = effect().signal;
  LiveValues& live = effect().live;
  live.normalize.set(1);
  const float gains[] = {0.0f, inf, -1.0f, nan, 1e30f};
  const float samples[] = {nan, inf, -inf, 1e30f, -1e30f};
  for (int round = 0; round < 5; ++round) {
    s.outputGain.set(gains[round]);
    s.limiterThresholdGain.set(samples[(round + 1) % 5]);
    for (int d = 0; d < 4; ++d) {
      s.captures[d][dsp::kLeft].max.set(samples[round]);
      s.captures[d][dsp::kRight].min.set(samples[(round + 2) % 5]);
      s.captures[d][dsp::kLeft].gainAtMax.set(samples[(round + 3) % 5]);
      static constexpr std::int32_t kZoomParam[4] = {kZoomH, kZoomM, kZoomL, kZoomMaster};
      live.zoom[kZoomParam[d] - kZoomMaster].set(round % 2 ? std::numeric_limits<std::int32_t>::max()
                                                    : std::numeric_limits<std::int32_t>::min());
    }
    live.threshold[round % 3].set(round % 2 ? 32767 : -32768);
    live.bandOn[round % 3].set(samples[round]);
    s.rmsSumLeft.set(samples[round]);
    s.rmsFrameCount.set(round % 2 ? -1 : 0x7fffffff);
    tick();
  }
  // The window is still there and the meters stayed in their areas: the
  // pixels around them are the background.
  const Picture p = shot();
  const PixelRect m = kOutputMeterArea[0];
  int bad = 0;
  for (int y = m.y - 3; y < m.y; ++y)
    for (int x = m.x; x < m.x + m.width; ++x) bad += p.at(x, y) != background.at(x, y);
  EXPECT_EQ(bad, 0);
  EXPECT_TRUE(IsWindow(child));
}

}  // namespace
}  // namespace orvalis::dlltest
