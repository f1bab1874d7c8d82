// The refresh tick's arithmetic, without a window: peaks and history values
// from captures, meter depths and levels, ballistics, holds, threshold rows,
// show flags, and every conversion fed NaN, infinities and huge values.
#include "editor/meter_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

CaptureValues captures(float maxL, float minL, float maxR, float minR, float gain = 1.0f) {
  return {maxL, minL, maxR, minR, gain, gain, gain, gain};
}

TEST(EditorMeterMath, ExtremeOfLargerMagnitudeAndTheShownChannel) {
  struct Case {
    const char* what;
    CaptureValues c;
    float rawL, outL, rawR, outR;
    std::int32_t shown;
  };
  const Case cases[] = {
      {"maximum larger", {0.5f, -0.25f, 0.1f, -0.1f, 0.5f, 1.0f, 1.0f, 1.0f}, 0.5f, 0.25f, 0.1f, 0.1f, 0},
      {"minimum larger takes its own gain",
       {0.2f, -0.8f, 0.0f, 0.0f, 1.0f, 0.25f, 0.0f, 0.0f},
       0.8f,
       0.2f,
       0.0f,
       0.0f,
       0},
      {"tie takes the minimum", {0.5f, -0.5f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f}, 0.5f, 0.25f, 0.0f, 0.0f, 0},
      {"equal output peaks show the right", captures(0.5f, 0.0f, 0.0f, -0.5f), 0.5f, 0.5f, 0.5f, 0.5f, 1},
      {"larger output peak wins, not larger raw",
       {0.9f, 0.0f, 0.6f, 0.0f, 0.1f, 0.0f, 1.0f, 0.0f},
       0.9f,
       0.09f,
       0.6f,
       0.6f,
       1},
      {"silence", captures(0.0f, 0.0f, 0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0.0f, 0.0f, 1},
  };
  for (const Case& c : cases) {
    const DisplayPeaks p = displayPeaks(c.c);
    EXPECT_FLOAT_EQ(p.rawPeak[0], c.rawL) << c.what;
    EXPECT_FLOAT_EQ(p.outputPeak[0], c.outL) << c.what;
    EXPECT_FLOAT_EQ(p.rawPeak[1], c.rawR) << c.what;
    EXPECT_FLOAT_EQ(p.outputPeak[1], c.outR) << c.what;
    EXPECT_EQ(p.shownChannel, c.shown) << c.what;
  }
}

TEST(EditorMeterMath, HistoryValuesOfTheShownChannel) {
  // The right channel is shown (larger output peak); its four values go to the history.
  const CaptureValues c{0.1f, -0.1f, 0.75f, -0.5f, 1.0f, 1.0f, 0.5f, 0.25f};
  const DisplayPeaks p = displayPeaks(c);
  ASSERT_EQ(p.shownChannel, 1);
  EXPECT_EQ(p.inMax, 24576);
  EXPECT_EQ(p.inMin, -16384);
  EXPECT_EQ(p.outMax, 12288);
  EXPECT_EQ(p.outMin, -4096);
  // Truncation toward zero, not rounding.
  EXPECT_EQ(historyValue(0.99999), 32767);
  EXPECT_EQ(historyValue(-0.99999), -32767);
}

TEST(EditorMeterMath, HistoryValuesSaturateForAnyCapture) {
  EXPECT_EQ(historyValue(kNan), 0);
  EXPECT_EQ(historyValue(kInf), kIntMax);
  EXPECT_EQ(historyValue(-kInf), kIntMin);
  EXPECT_EQ(historyValue(1e30), kIntMax);
  EXPECT_EQ(historyValue(-1e30), kIntMin);
  // Infinite captures: the maximum times a zero gain is NaN and stays 0.
  const DisplayPeaks p = displayPeaks({kInf, -kInf, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f});
  ASSERT_EQ(p.shownChannel, 0);
  EXPECT_EQ(p.inMax, kIntMax);
  EXPECT_EQ(p.inMin, kIntMin);
  EXPECT_EQ(p.outMax, 0);
  EXPECT_EQ(p.outMin, kIntMin);
}

TEST(EditorMeterMath, GainReductionDepth) {
  struct Case {
    float raw, out;
    std::int32_t depth;
  };
  const Case cases[] = {
      {0.5f, 0.5f, 0},                        // no reduction
      {1.0f, 0.5f, 62},                       // 6.02 dB: trunc(128.43...) = 128, trunc(128 x 0.4864) = 62
      {1.0f, 0.0f, 0},                        // output 0: depth 0
      {0.0f, 0.0f, 0},  {1.0f, 0.001f, 124},  // 60 dB clamps at the strip's depth
      {0.5f, 1.0f, 0},                        // a gain above one is no reduction
      {1.0f, 0.7f, 32},                       // 3.1 dB: trunc(66.09) = 66, 32.1
      {kNan, 0.5f, 0},  {0.5f, kNan, 0},      {kInf, 0.5f, 124},
      {kInf, kInf, 0},  {1e30f, 1e-30f, 124}, {1.0f, -0.5f, 0},  // negative output peak: undefined ratio
  };
  for (const Case& c : cases) EXPECT_EQ(gainReductionDepth(c.raw, c.out), c.depth) << c.raw << " / " << c.out;
}

TEST(EditorMeterMath, OutputMeterLevel) {
  struct Case {
    float peak, gain;
    bool normalize;
    std::int32_t level;
  };
  const Case cases[] = {
      {0.0f, 1.0f, false, -32}, {1.0f, 1.0f, false, 193},                             // full scale: trunc(193.997)
      {1.0f, 1.0f, true, 192},  {0.5f, 2.0f, false, 193},                             // G multiplies the peak
      {2.0f, 1.0f, false, 256},                                                       // +6 dB reaches the top
      {4.0f, 1.0f, false, 256}, {1e-9f, 1.0f, false, -32}, {0.5f, 1.0f, false, 129},  // -6.02 dB is 64 pixels lower
      {1.0f, 0.0f, false, -32}, {1.0f, -1.0f, false, -32}, {1.0f, kInf, false, 256},   {1.0f, kNan, false, -32},
      {kNan, 1.0f, false, -32}, {kInf, 0.0f, false, -32},  {1e30f, 1e30f, false, 256}, {-1.0f, 1.0f, false, -32},
  };
  for (const Case& c : cases) {
    bool once = false;
    EXPECT_EQ(outputMeterLevel(c.peak, c.gain, c.normalize, once), c.level) << c.peak << " x " << c.gain;
  }
}

TEST(EditorMeterMath, OneShotClampAppliesOnceAndIsCleared) {
  bool once = true;
  EXPECT_EQ(outputMeterLevel(1.5f, 1.0f, false, once), 192);
  EXPECT_FALSE(once);
  EXPECT_EQ(outputMeterLevel(1.5f, 1.0f, false, once), 231);
  // Below the clamp it is still consumed.
  once = true;
  EXPECT_EQ(outputMeterLevel(0.5f, 1.0f, false, once), 129);
  EXPECT_FALSE(once);
}

TEST(EditorMeterMath, BallisticsFromFullToSilence) {
  std::int32_t level = 256;
  const std::int32_t expected[] = {127, 63, 31, 15, 7, 3, 1, 0, 0};
  for (std::int32_t e : expected) {
    level = meterBallistics(level, 0, false);
    EXPECT_EQ(level, e);
  }
  // The gain-reduction meters start at 257 and fall to a depth of 10.
  EXPECT_EQ(meterBallistics(257, 10, false), 133);
}

TEST(EditorMeterMath, BallisticsRiseAtOnceAndASteadyDepthFlickersByOne) {
  EXPECT_EQ(meterBallistics(0, 200, false), 200);
  std::int32_t level = 40;
  for (int tick = 0; tick < 6; ++tick) {
    level = meterBallistics(level, 40, false);
    EXPECT_EQ(level, tick % 2 == 0 ? 39 : 40);
  }
  EXPECT_EQ(meterBallistics(200, 250, true), 0);
  EXPECT_EQ(meterBallistics(0, 0, false), 0);
}

TEST(EditorMeterMath, GainReductionHoldFollowsNewPeaksAndHoldsForTheTicks) {
  std::int32_t pos = 270;
  std::uint8_t count = 1;
  // Construction values: nothing shown until the counter wraps (16 ticks).
  for (int tick = 1; tick < 15; ++tick) EXPECT_EQ(gainReductionHold(pos, count, 0, 16), -1) << tick;
  EXPECT_EQ(gainReductionHold(pos, count, 0, 16), -1);  // count 15 -> wraps to 0
  EXPECT_EQ(count, 0);
  EXPECT_EQ(gainReductionHold(pos, count, 30, 16), 30);  // taken at count 0
  // A deeper peak moves it at once and restarts the hold.
  EXPECT_EQ(gainReductionHold(pos, count, 50, 16), 50);
  EXPECT_EQ(count, 1);
  for (int tick = 0; tick < 14; ++tick) EXPECT_EQ(gainReductionHold(pos, count, 10, 16), 50) << tick;
  EXPECT_EQ(gainReductionHold(pos, count, 10, 16), 50);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(gainReductionHold(pos, count, 10, 16), 10) << "released after 16 ticks";
  // A bar of no depth draws no hold (13 is not inside the strip), 124 does.
  count = 0;
  EXPECT_EQ(gainReductionHold(pos, count, 0, 16), -1);
  count = 0;
  EXPECT_EQ(gainReductionHold(pos, count, 124, 16), 124);
  count = 0;
  EXPECT_EQ(gainReductionHold(pos, count, 125, 16), -1);
}

TEST(EditorMeterMath, HoldTicksOf240And160AndBrokenSettings) {
  for (std::int32_t ticks : {240, 160}) {
    std::int32_t pos = 0;
    std::uint8_t count = 0;
    gainReductionHold(pos, count, 60, ticks);
    int held = 1;
    while (gainReductionHold(pos, count, 0, ticks) == 60) ++held;
    EXPECT_EQ(held, ticks);
  }
  // A hold of no ticks (or a negative one) follows the level every tick
  // instead of dividing by zero.
  for (std::int32_t ticks : {0, -5}) {
    std::int32_t pos = 0;
    std::uint8_t count = 5;
    EXPECT_EQ(gainReductionHold(pos, count, 20, ticks), 20);
    EXPECT_EQ(gainReductionHold(pos, count, 5, ticks), 5);
  }
}

TEST(EditorMeterMath, OutputHoldsShareOneCounterAndTurnRedAbove0dBFS) {
  std::int32_t pos[2] = {0, 0};
  std::uint8_t count = 0;
  const std::int16_t full[2] = {225, 100};
  OutputHoldLines h = outputHolds(pos, count, full, 16);
  EXPECT_EQ(h.channel[0].y, 64);
  EXPECT_FALSE(h.channel[0].red) << "225 lit pixels is 0 dBFS: green";
  EXPECT_EQ(h.channel[1].y, 189);
  const std::int16_t over[2] = {226, 90};
  h = outputHolds(pos, count, over, 16);
  EXPECT_EQ(h.channel[0].y, 63);
  EXPECT_TRUE(h.channel[0].red);
  // The left's new peak restarted the shared counter, which moved the right
  // marker down to its current level.
  EXPECT_EQ(h.channel[1].y, 199);
  EXPECT_FALSE(h.channel[1].red);
  const std::int16_t quiet[2] = {0, 0};
  h = outputHolds(pos, count, quiet, 16);
  EXPECT_EQ(h.channel[0].y, 63) << "held";
  EXPECT_EQ(h.channel[1].y, 199);
  // Level 0 sits at 302: no marker there; full scale 288 puts it at row 1.
  pos[0] = pos[1] = 0;
  count = 0;
  h = outputHolds(pos, count, quiet, 16);
  EXPECT_EQ(h.channel[0].y, -1);
  count = 0;
  const std::int16_t top[2] = {288, 288};
  h = outputHolds(pos, count, top, 16);
  EXPECT_EQ(h.channel[0].y, 1);
  EXPECT_TRUE(h.channel[0].red);
}

TEST(EditorMeterMath, UnlitRowsStayInsideTheSurfaces) {
  EXPECT_EQ(unlitGainReductionRows(0), 125);
  EXPECT_EQ(unlitGainReductionRows(124), 1);
  EXPECT_EQ(unlitGainReductionRows(257), 0);  // the construction value
  EXPECT_EQ(unlitGainReductionRows(-3), 125);
  EXPECT_EQ(unlitOutputRows(0), 289);
  EXPECT_EQ(unlitOutputRows(225), 64);
  EXPECT_EQ(unlitOutputRows(300), 0);
  EXPECT_EQ(unlitOutputRows(kIntMin), 289);
}

TEST(EditorMeterMath, ThresholdLines) {
  struct Case {
    float thr;
    std::int32_t zoom;
    bool shown;
    std::int32_t upper, lower;
  };
  const Case cases[] = {
      {1.0f, 2, true, 0, 127},                                // t = 63: the outermost rows
      {0.5f, 2, true, 32, 95},                                // t = 31
      {0.5f, 4, true, 0, 127},       {1.0f, 3, false, 0, 0},  // t = 95 is off the display
      {0.0158489f, 1, true, 63, 64},                          // -0.49 truncates to 0
      {0.5f, 0, true, 64, 63},                                // t = -1
      {0.5f, -1, true, 80, 47},                               // t = -17: a negative zoom draws the rows further out
      {0.5f, -2, true, 96, 31},                               // t = -33
      {0.5f, -1000, true, 128, -1},                           // t = -65 and below: both rows off the display
      {0.5f, kIntMax, false, 0, 0},  {0.5f, kIntMin, true, 128, -1}, {kNan, 2, false, 0, 0},   {kInf, 2, false, 0, 0},
      {kInf, 0, false, 0, 0},        {-kInf, 2, true, 128, -1},      {1e30f, 20, false, 0, 0},
  };
  for (const Case& c : cases) {
    const ThresholdLines t = thresholdLines(c.thr, c.zoom);
    EXPECT_EQ(t.shown, c.shown) << c.thr << " at zoom " << c.zoom;
    if (t.shown && c.shown) {
      EXPECT_EQ(t.upperY, c.upper) << c.thr << " at zoom " << c.zoom;
      EXPECT_EQ(t.lowerY, c.lower) << c.thr << " at zoom " << c.zoom;
    }
  }
}

TEST(EditorMeterMath, ShowFlags) {
  struct Case {
    std::int32_t display;
    float on;
    bool bypass;
    bool shown;
  };
  const Case cases[] = {
      {0, 1.0f, false, true},  {1, 0.0f, false, false}, {2, 0.99f, false, false}, {2, -1.0f, false, true},
      {0, kNan, false, false}, {1, kInf, false, true},  {0, 1e30f, false, true},  {3, 0.0f, false, true},
      {3, 1.0f, true, false},  {0, 1.0f, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(displayShown(c.display, c.on, c.bypass), c.shown)
        << c.display << " on " << c.on << " bypass " << c.bypass;
}

}  // namespace
