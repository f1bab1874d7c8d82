// The input arithmetic of the editor: entry-box texts and conversions, the
// values a click sends, the regions of the background and the press orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "editor/input_math.h"
#include "editor/widget_math.h"

namespace {

// A widget's id doubles as its row in kWidgets, so the two must stay in the same order.
const WidgetLayout& layoutOf(WidgetId id) { return kWidgets[static_cast<std::size_t>(id)]; }

// What a commit sends for a typed text: converted, clamped by the fader,
// then made whole (or left alone for ratios).
float committed(WidgetId id, const char* text) { return entryCommit(layoutOf(id), text).sent; }

TEST(EditorInputMath, TypedTextsBecomeTheFaderValuesSent) {
  struct Case {
    WidgetId widget;
    const char* text;
    float sent;
  };
  // Output is sent as 24000 less 1000 per dB, so "6" gives 18000 and "30" gives -6000, clamped to
  // 0. Thresholds count half decibels and ignore the sign: "-20" and "20" both give 40, with 0 to
  // 48 for the limiter and 12 to 72 for the bands, which is why "3" ends at 12 and not 6. A ratio
  // r becomes (r - 1) / 19 within 0 to 1, and a mix becomes 120 less 10 per dB within 0 to 240.
  // Text without a number counts as 0 before the clamp.
  const Case cases[] = {
      {kWidgetOutput, "6", 18000.0f},
      {kWidgetOutput, "30", 0.0f},      // +24 dB, clamped
      {kWidgetOutput, "-3", 24000.0f},  // 0 dB, clamped
      {kWidgetOutput, "1e1", 14000.0f},
      {kWidgetOutput, "2,5", 22000.0f},  // a comma ends the number
      {kWidgetOutput, "", 24000.0f},
      {kWidgetOutput, "abc", 24000.0f},
      {kWidgetOutput, "1\r\n2", 23000.0f},            // Enter typed between the digits
      {kWidgetOutput, "0000000000000012", 23000.0f},  // only the first 15 characters count
      {kWidgetOutput, "  +3.5", 20500.0f},
      {kWidgetOutput, "5.997", 18003.0f},
      {kWidgetOutput, "nan", 24000.0f},  // no C-library forms
      {kWidgetOutput, "inf", 24000.0f},
      {kWidgetOutput, "0x10", 24000.0f},
      {kWidgetOutput, "1e400", 0.0f},  // overflow: clamped, never undefined
      {kWidgetOutput, "-1e400", 24000.0f},
      {kWidgetThrLimiter, "10", 20.0f},
      {kWidgetThrLimiter, "-10", 20.0f},
      {kWidgetThrLimiter, "30", 48.0f},
      {kWidgetThrLimiter, "", 0.0f},
      {kWidgetThrLimiter, "4.75", 9.0f},
      {kWidgetThrH, "3", 12.0f},
      {kWidgetThrH, "-20", 40.0f},
      {kWidgetThrM, "20", 40.0f},
      {kWidgetThrL, "", 12.0f},
      {kWidgetThrL, "-99", 72.0f},
      {kWidgetRatioH, "0.5", 0.0f},
      {kWidgetRatioM, "25", 1.0f},
      {kWidgetRatioL, "", 0.0f},
      {kWidgetMixH, "3", 90.0f},
      {kWidgetMixM, "15", 0.0f},
      {kWidgetMixL, "-20", 240.0f},
      {kWidgetMixL, "", 120.0f},
      {kWidgetMixH, "-0.05", 120.0f},  // 120.5 sent as a whole number
  };
  // Exact comparison works because the rows end on whole numbers, the ratios among them by
  // clamping to 0 or 1; fractional ratios are compared with a tolerance below.
  for (const Case& c : cases)
    EXPECT_EQ(committed(c.widget, c.text), c.sent) << layoutOf(c.widget).name << " '" << c.text << "'";

  // A ratio goes out unchanged, not as a whole number: "4.0 : 1" is 3 / 19.
  EXPECT_EQ(entryCommit(layoutOf(kWidgetOutput), "30").faderValue, 0.0f);  // the fader stands where it clamped
  // Reading stops at the first character that cannot continue the number, so the form the box
  // itself displays and a bare "4" commit alike.
  EXPECT_FLOAT_EQ(committed(kWidgetRatioH, "4.0 : 1"), 3.0f / 19.0f);
  EXPECT_FLOAT_EQ(committed(kWidgetRatioH, "4"), 3.0f / 19.0f);
}

TEST(EditorInputMath, OpeningTextsAndTheirRoundTrip) {
  struct Case {
    WidgetId widget;
    float value;
    const char* text;
    float sentBack;  // committing the text unchanged
  };
  // Opening a box and committing it untouched can move the fader, because the text is rounded:
  // 18003 is 5.997 dB, shown as "6.00" and sent back as 18000. Thresholds are shown with a minus
  // sign that the commit drops, so 9 appears as "-4.5" and returns as 4.5 x 2 = 9. For the ratio,
  // 4 / 38 x 19 + 1 = 3.
  const Case cases[] = {
      {kWidgetOutput, 18003.0f, "6.00", 18000.0f},  // rounded to 0.01 dB
      {kWidgetOutput, 0.0f, "24.00", 0.0f},        {kWidgetOutput, 24000.0f, "0.00", 24000.0f},
      {kWidgetThrLimiter, 9.0f, "-4.5", 9.0f},     {kWidgetThrH, 40.0f, "-20.0", 40.0f},
      {kWidgetThrL, 72.0f, "-36.0", 72.0f},        {kWidgetRatioM, 4.0f / 38.0f, "3.0 : 1", 2.0f / 19.0f},
      {kWidgetRatioH, 1.0f, "20.0 : 1", 1.0f},     {kWidgetMixH, 120.0f, "0.0", 120.0f},
      {kWidgetMixM, 0.0f, "12.0", 0.0f},           {kWidgetMixL, 35.0f, "8.5", 35.0f},
  };
  for (const Case& c : cases) {
    const EntryText t = entryOpeningText(layoutOf(c.widget).type, c.value);
    EXPECT_STREQ(t.text, c.text) << layoutOf(c.widget).name << " " << c.value;
    EXPECT_FLOAT_EQ(committed(c.widget, t.text), c.sentBack) << layoutOf(c.widget).name << " " << c.value;
  }
}

TEST(EditorInputMath, SentValuesAndButtonClicks) {
  // Fractions are cut off, not rounded: the first value is about 48.36 and becomes 48, and 19.999
  // becomes 19. The ratio keeps its fraction. NaN has no integer value and converting it would be
  // undefined, so it must come out as 0.
  EXPECT_EQ(sentValue(layoutOf(kWidgetThrH), 12.0f + 40.0f / 66.0f * 60.0f), 48.0f);
  EXPECT_EQ(sentValue(layoutOf(kWidgetRatioH), 0.98f), 0.98f);
  EXPECT_EQ(sentValue(layoutOf(kWidgetZoomH), 19.999f), 19.0f);
  EXPECT_EQ(sentValue(layoutOf(kWidgetMixL), std::numeric_limits<float>::quiet_NaN()), 0.0f);

  struct Case {
    ButtonRule rule;
    std::int32_t state;
    float sent;
  };
  // ZeroToOne sends 1 from state 0 alone and 0 from anything else, while OneMinus really
  // subtracts, so state 2 gives -1. For the smallest integer, 1 - state does not fit in 32 bits,
  // so the subtraction cannot be done in that type.
  const Case cases[] = {
      {ButtonRule::ZeroToOne, 0, 1.0f}, {ButtonRule::ZeroToOne, 1, 0.0f},
      {ButtonRule::ZeroToOne, 2, 0.0f}, {ButtonRule::ZeroToOne, -1, 0.0f},
      {ButtonRule::OneMinus, 0, 1.0f},  {ButtonRule::OneMinus, 1, 0.0f},
      {ButtonRule::OneMinus, 2, -1.0f}, {ButtonRule::OneMinus, std::numeric_limits<std::int32_t>::min(), 2147483649.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(buttonPressValue(c.rule, c.state), c.sent) << c.state;
}

TEST(EditorInputMath, OnlyTheLeftButtonAloneDrags) {
  constexpr std::uint32_t kLeft = 0x01, kRight = 0x02, kShift = 0x04, kControl = 0x08, kMiddle = 0x10, kX1 = 0x20;
  EXPECT_TRUE(moveDrags(kLeft));
  // Rows that combine kLeft with another bit are refused too, so testing the left bit by itself is
  // not enough: the whole key state has to equal it.
  for (std::uint32_t keys :
       {0u, kRight, kLeft | kShift, kLeft | kControl, kLeft | kRight, kLeft | kMiddle, kLeft | kX1})
    EXPECT_FALSE(moveDrags(keys)) << keys;
}

// Each point lists the region rows it must hit (at most one here).
TEST(EditorInputMath, PressRegionsAtTheirEdges) {
  struct Case {
    std::int32_t x, y;
    int region;  // row of kPressRegions, -1 none
  };
  // Right and bottom edges belong to a region: the Low label still hits at 380,252 but not at x
  // 381 or y 253. The -1 points lie one pixel outside, so a shift of an edge by one shows up.
  const Case cases[] = {
      {361, 243, 0}, {380, 252, 0}, {381, 252, -1}, {360, 243, -1}, {370, 253, -1},  // Low label
      {405, 243, 1}, {421, 252, 1}, {422, 250, -1},                                  // Mid label
      {445, 243, 2}, {467, 252, 2}, {468, 252, -1}, {445, 242, -1},                  // High label
      {405, 362, 3}, {421, 370, 3}, {421, 371, -1}, {404, 365, -1},                  // Mix
      {344, 39, 4},  {571, 47, 4},  {572, 47, -1},  {344, 48, -1},                   // title line
      {605, 81, 5},  {634, 368, 5}, {635, 368, -1}, {605, 369, -1},                  // output meter
      {308, 16, 6},  {319, 139, 6}, {308, 140, -1}, {320, 16, -1},                   // High reduction
      {308, 154, 7}, {319, 277, 7}, {308, 292, 8},  {319, 415, 8},  {319, 416, -1},  // Mid, Low
      {506, 85, 9},  {517, 208, 9}, {518, 208, -1}, {506, 84, -1},                   // master
  };
  for (const Case& c : cases) {
    int hit = -1, hits = 0;
    // The loop goes on after a hit so that overlapping regions are counted; stopping at the first
    // would hide them.
    for (std::size_t i = 0; i < kPressRegions.size(); ++i)
      if (regionHit(kPressRegions[i].area, c.x, c.y)) {
        hit = static_cast<int>(i);
        ++hits;
      }
    EXPECT_EQ(hit, c.region) << c.x << "," << c.y;
    EXPECT_LE(hits, 1) << c.x << "," << c.y;
  }
  // Rows run Low, Mid, High, so a row number is not a band number where High comes first.
  EXPECT_EQ(kPressRegions[0].target, kLowOn);
  EXPECT_EQ(kPressRegions[2].target, kHighOn);
  EXPECT_EQ(kPressRegions[9].target, kMasterDisplay);
}

TEST(EditorInputMath, OrdersNameEveryFaderOnceAndDragsGoByCode) {
  for (const auto* order : {&kGrabOrder, &kDragOrder}) {
    // A set drops repeats, so a fader listed twice in place of another leaves fewer than 15 ids.
    std::set<WidgetId> seen(order->begin(), order->end());
    EXPECT_EQ(seen.size(), 15u);
    for (WidgetId id : seen) EXPECT_NE(layoutOf(id).kind, WidgetKind::ToggleButton);
  }
  // Codes rise from 10 to 21, and 4 to 6 come last, so this is not plain numeric order.
  const std::int32_t dragCodes[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 4, 5, 6};
  for (std::size_t i = 0; i < kDragOrder.size(); ++i) EXPECT_EQ(layoutOf(kDragOrder[i]).code, dragCodes[i]);

  // The three arrays run in parallel with kEntryOrder: index 2 is the widget with code 10, whose
  // box stands at x 53 and which kHighOn enables. An enabling value of -1 means that no parameter
  // governs the entry, as for the first two.
  const std::int32_t entryCodes[] = {5, 6, 10, 11, 12, 13, 14, 15, 19, 20, 21};
  const std::int32_t boxX[] = {535, 485, 53, 103, 53, 103, 53, 103, 435, 393, 351};
  const std::int32_t enabling[] = {-1, -1, kHighOn, kHighOn, kMidOn, kMidOn, kLowOn, kLowOn, kHighOn, kMidOn, kLowOn};
  for (std::size_t i = 0; i < kEntryOrder.size(); ++i) {
    EXPECT_EQ(layoutOf(kEntryOrder[i]).code, entryCodes[i]);
    EXPECT_EQ(entryEnablingParam(kEntryOrder[i]), enabling[i]) << i;
    const std::int32_t slot = entryBoxSlot(kEntryOrder[i]);
    // This must end the test on failure, since a slot of -1 cast to an unsigned index would read
    // far outside kEntryBoxes.
    ASSERT_GE(slot, 0);
    EXPECT_EQ(kEntryBoxes[static_cast<std::size_t>(slot)].x, boxX[i]) << i;
  }
  // Zoom faders have no entry box, and callers must check for this -1 before indexing.
  EXPECT_EQ(entryBoxSlot(kWidgetZoomH), -1);
}

}  // namespace
