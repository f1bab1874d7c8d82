// The widgets' pixel and text arithmetic, without a window.
#include "editor/widget_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The id itself is the index, so kWidgets must list its entries in WidgetId order; nothing here
// checks the bounds.
const WidgetLayout& widget(WidgetId id) { return kWidgets[static_cast<std::size_t>(id)]; }

// Positions are truncated, not rounded. On the first fader 12 sits at 0 and 72 at 66, so 13 gives
// 1 / 60 x 66 = 1.1 and lands on pixel 1; on the output fader 333 / 24000 x 72 = 0.999 still lands
// on 0.
TEST(EditorWidgetMath, HandlePositionAcrossTheRanges) {
  struct Case {
    WidgetId id;
    float value;
    std::int32_t pos;
  };
  const Case cases[] = {
      {kWidgetThrH, 12.0f, 0},      {kWidgetThrH, 72.0f, 66},       {kWidgetThrH, 13.0f, 1},  // 1.1 px per step
      {kWidgetRatioM, 0.5f, 33},    {kWidgetMixL, 120.0f, 36},      {kWidgetMixL, 240.0f, 72},
      {kWidgetThrLimiter, 1.0f, 1}, {kWidgetThrLimiter, 47.0f, 70}, {kWidgetOutput, 24000.0f, 72},
      {kWidgetOutput, 333.0f, 0},   {kWidgetZoomH, 20.0f, 41},      {kWidgetZoomH, 10.0f, 19},
  };
  for (const Case& c : cases) {
    const WidgetLayout& w = widget(c.id);
    EXPECT_EQ(handlePosition(c.value, w.min, w.max, w.length), c.pos) << w.name << " at " << c.value;
  }
}

TEST(EditorWidgetMath, ClampTakesNanAndInfinitiesToTheRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // NaN compares false with both bounds, so a clamp built from plain comparisons could pass it on;
  // the minimum is the required answer.
  EXPECT_EQ(clampToRange(nan, 12.0f, 72.0f), 12.0f);
  EXPECT_EQ(clampToRange(inf, 12.0f, 72.0f), 72.0f);
  EXPECT_EQ(clampToRange(-inf, 12.0f, 72.0f), 12.0f);
  EXPECT_EQ(clampToRange(1e30f, 0.0f, 24000.0f), 24000.0f);
  EXPECT_EQ(clampToRange(7.0f, 12.0f, 72.0f), 12.0f);
  // A range that collapsed to one point gives an undefined ratio; the position
  // must still be a defined integer: 0 for 0/0, the saturated end for x/0.
  EXPECT_EQ(handlePosition(5.0f, 5.0f, 5.0f, 42.0f), 0);
  EXPECT_EQ(handlePosition(6.0f, 5.0f, 5.0f, 42.0f), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(handlePosition(4.0f, 5.0f, 5.0f, 42.0f), std::numeric_limits<std::int32_t>::min());
}

// The handle takes 16 pixels either side of its position on a value fader and 9 on a zoom fader,
// both ends included. The step zone is the rest of the track, from 15 above the origin to 81 below
// it for the first fader and from 9 above to 50 below for the second. No case expects both hits at
// once: a click grabs the handle, steps, or misses.
TEST(EditorWidgetMath, HandleAndStepZonesAtTheirEdges) {
  const TrackGeometry fader = valueFaderGeometry(widget(kWidgetThrH), 12.0f, 72.0f);
  const TrackGeometry zoom = zoomFaderGeometry(widget(kWidgetZoomH), 1.0f, 20.0f);
  struct Case {
    const TrackGeometry* g;
    // pos is the handle's position on the track; dx and dy are the pointer's offset from the
    // track's origin, not from the handle.
    std::int32_t pos, dx, dy;
    bool handle, step;
  };
  const Case cases[] = {
      {&fader, 30, 0, 30 + 16, true, false}, {&fader, 30, 0, 30 - 16, true, false},
      {&fader, 30, 0, 30 + 17, false, true}, {&fader, 30, 0, 30 - 17, false, true},
      {&fader, 30, 15, 30, true, false},     {&fader, 30, 16, 30, false, false},  // dx = width misses
      {&fader, 30, -1, 30, false, false},    {&fader, 40, 0, -15, false, true},   // 15 above the origin steps
      {&fader, 40, 0, -16, false, false},    {&fader, 0, 0, 67 + 14, false, true},
      {&fader, 0, 0, 67 + 15, false, false}, {&zoom, 20, 0, 20 + 9, true, false},
      {&zoom, 20, 0, 20 - 10, false, true},  {&zoom, 20, 12, 20, true, false},
      {&zoom, 20, 13, 20, false, false},     {&zoom, 30, 0, -9, false, true},
      {&zoom, 30, 0, -10, false, false},     {&zoom, 0, 0, 42 + 8, false, true},
      {&zoom, 0, 0, 42 + 9, false, false},
  };
  for (const Case& c : cases) {
    // Adding the origin back keeps the cases independent of where the layout places the two
    // tracks.
    const std::int32_t px = c.g->x + c.dx, py = c.g->y + c.dy;
    EXPECT_EQ(handleHit(*c.g, c.pos, px, py), c.handle) << "pos " << c.pos << " dx " << c.dx << " dy " << c.dy;
    EXPECT_EQ(stepZoneHit(*c.g, c.pos, px, py), c.step) << "pos " << c.pos << " dx " << c.dx << " dy " << c.dy;
  }
}

TEST(EditorWidgetMath, PointerValueAndFineStep) {
  // 72 pixels cover 240 units, so a pixel is worth 3.33 and 15 pixels above the origin read as
  // -50.
  const TrackGeometry g = valueFaderGeometry(widget(kWidgetMixM), 0.0f, 240.0f);
  EXPECT_FLOAT_EQ(valueAtPointer(g, g.y), 0.0f);
  EXPECT_FLOAT_EQ(valueAtPointer(g, g.y + 72), 240.0f);
  EXPECT_FLOAT_EQ(valueAtPointer(g, g.y + 36), 120.0f);
  EXPECT_LT(valueAtPointer(g, g.y - 15), 0.0f);  // not clamped here: setValue clamps
  // The target only picks the direction: 100 toward 50 moves by the step size of 1 to 99, not to
  // the target.
  EXPECT_EQ(stepTowardTarget(100.0f, 50.0f, 1.0f), 99.0f);
  EXPECT_EQ(stepTowardTarget(100.0f, 150.0f, 10.0f), 110.0f);
  EXPECT_EQ(stepTowardTarget(100.0f, 100.0f, 1.0f), 101.0f);  // a target equal to the value steps up
}

TEST(EditorWidgetMath, ButtonAndValueBoxHitsIncludeTheirStatedEdges) {
  const WidgetLayout& b = widget(kWidgetBypass);
  EXPECT_TRUE(buttonHit(b, b.x, b.y));
  EXPECT_TRUE(buttonHit(b, b.x + b.width, b.y + b.height));
  EXPECT_FALSE(buttonHit(b, b.x + b.width + 1, b.y));
  EXPECT_FALSE(buttonHit(b, b.x, b.y - 1));
  const WidgetLayout& f = widget(kWidgetOutput);
  // The box corner comes first, then the pointer. Offsets 0 to 40 and 0 to 14 hit, an area of 41
  // by 15 pixels.
  EXPECT_TRUE(valueBoxHit(f.boxX, f.boxY, f.boxX + 40, f.boxY + 14));
  EXPECT_FALSE(valueBoxHit(f.boxX, f.boxY, f.boxX + 41, f.boxY));
  EXPECT_FALSE(valueBoxHit(f.boxX, f.boxY, f.boxX, f.boxY + 15));
  EXPECT_FALSE(valueBoxHit(f.boxX, f.boxY, f.boxX - 1, f.boxY));
}

// Each type has its own formula: a threshold shows minus half its value (13 gives -6.5), a mix
// level 12 - value / 10, a ratio 1 + 19 x value (0.5 gives 10.5) and the output gain 24 - value /
// 1000. A band that is off swaps only the mix text for OFF; threshold and ratio keep their number
// and change just their look.
TEST(EditorWidgetMath, ValueBoxTexts) {
  struct Case {
    DisplayType type;
    float value;
    bool bandOff;
    const char* text;
    bool offLook;
    std::int32_t leftInset;
  };
  const Case cases[] = {
      {DisplayType::Threshold, 12.0f, false, "-6.0", false, 1},
      {DisplayType::Threshold, 72.0f, true, "-36.0", true, 1},
      {DisplayType::Threshold, 13.0f, false, "-6.5", false, 1},
      {DisplayType::LimiterThreshold, 0.0f, false, "-0.0", false, 1},  // keeps its minus sign
      {DisplayType::LimiterThreshold, 48.0f, false, "-24.0", false, 1},
      {DisplayType::MixLevel, 0.0f, false, "12.0", false, 1},
      {DisplayType::MixLevel, 240.0f, false, "-12.0", false, 1},
      {DisplayType::MixLevel, 120.0f, true, "OFF", true, 1},
      {DisplayType::Ratio, 0.0f, false, "1.0 : 1", false, 1},
      {DisplayType::Ratio, 0.5f, false, "10.5 : 1", false, 1},
      {DisplayType::Ratio, 1.0f, true, "20.0 : 1", true, 1},
      {DisplayType::Ratio, 1.0f / 38.0f, false, "1.5 : 1", false, 1},
      {DisplayType::OutputGain, 24000.0f, false, "0.00", false, 2},
      {DisplayType::OutputGain, 0.0f, false, "24.00", false, 2},
      {DisplayType::OutputGain, 12345.0f, false, "11.65", false, 2},  // 11.655 as a double is just below
  };
  for (const Case& c : cases) {
    const BoxText t = valueBoxText(c.type, c.value, c.bandOff);
    EXPECT_TRUE(t.hasText);
    EXPECT_EQ(std::string(t.text), c.text) << static_cast<int>(c.type) << " at " << c.value;
    EXPECT_EQ(t.offLook, c.offLook) << c.text;
    EXPECT_EQ(t.leftInset, c.leftInset) << c.text;
  }
  EXPECT_FALSE(valueBoxText(DisplayType::None, 3.0f, false).hasText);
}

// Truncation goes toward zero, so 0.99 is still 0 and -1.5 becomes -1; NaN maps to 0, and a huge
// value saturates instead of overflowing the conversion.
TEST(EditorWidgetMath, ButtonStateTruncatesAnyWorkingValue) {
  EXPECT_EQ(buttonState(1.0f), 1);
  EXPECT_EQ(buttonState(0.99f), 0);
  EXPECT_EQ(buttonState(-1.5f), -1);
  EXPECT_EQ(buttonState(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(buttonState(1e30f), std::numeric_limits<std::int32_t>::max());
}

// A box shows its parameter's own number, and a fader never reaches past the
// working values its parameter can take.
TEST(EditorLayout, WidgetsFollowTheirParameters) {
  for (const WidgetLayout& w : kWidgets) {
    const ParamInfo& info = kParams[static_cast<std::size_t>(w.param)];
    if (w.type != DisplayType::None) {
      EXPECT_EQ(numberRule(w.type), info.text) << w.name;
    }
    EXPECT_GE(w.min, info.range.min) << w.name;
    EXPECT_LE(w.max, info.range.max) << w.name;
    // Strict, because equal ends would make handlePosition divide by zero.
    EXPECT_LT(w.min, w.max) << w.name;
  }
}

// The entry boxes sit over their faders' value boxes (the ratio boxes start
// one pixel further left, which the artwork allows for).
TEST(EditorLayout, EntryBoxesCoverTheirValueBoxes) {
  for (const EntryBoxLayout& e : kEntryBoxes) {
    const WidgetLayout& w = widget(e.widget);
    EXPECT_EQ(w.kind, WidgetKind::ValueFader) << w.name;
    EXPECT_EQ(e.y, w.boxY) << w.name;
    EXPECT_LE(std::abs(e.x - w.boxX), 1) << w.name;
  }
}

}  // namespace
