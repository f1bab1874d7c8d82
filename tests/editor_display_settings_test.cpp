// Display settings: the values a registry may hold, the colour blob, the
// schemes, zoom ranges and check marks; and the wave displays' arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "editor/display_math.h"
#include "editor/display_settings.h"
#include "resources/resource_ids.h"

namespace {

TEST(EditorDisplaySettings, OnlyTheMenusValuesAreAccepted) {
  struct Case {
    SettingField field;
    std::int32_t value;
    bool accepted;
  };
  const Case cases[] = {
      {SettingField::NormalizeTarget, 0, true},  {SettingField::NormalizeTarget, 3, true},
      {SettingField::NormalizeTarget, 4, false}, {SettingField::NormalizeTarget, -1, false},
      {SettingField::PeakHoldTicks, 16, true},   {SettingField::PeakHoldTicks, 240, true},
      {SettingField::PeakHoldTicks, 0, false},   {SettingField::PeakHoldTicks, -32, false},
      {SettingField::PeakHoldTicks, 33, false},  {SettingField::ColourScheme, 2, true},
      {SettingField::ColourScheme, 3, false},    {SettingField::ZoomRange, 2, true},
      {SettingField::ZoomRange, 3, false},       {SettingField::DisplaySpeed, 1, true},
      {SettingField::DisplaySpeed, 0, false},    {SettingField::DisplaySpeed, 4, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(acceptableSetting(c.field, c.value), c.accepted) << static_cast<int>(c.field) << " " << c.value;
}

TEST(EditorDisplaySettings, ColourBlobRoundTripAndRejections) {
  DisplaySettings written;
  for (std::int32_t k = 0; k < kNumDisplayColours; ++k) {
    written.red[k] = k;
    written.green[k] = 255 - k;
    written.blue[k] = 17 * k;
  }
  std::uint8_t blob[kColourBlobSize];
  encodeColours(written, blob);
  // Little-endian integers, red, green, blue of colour 0 first.
  EXPECT_EQ(blob[4], 255);
  EXPECT_EQ(blob[12 * 11 + 8], 187);

  DisplaySettings read;
  ASSERT_TRUE(decodeColours(read, blob, kColourBlobSize));
  EXPECT_EQ(0, std::memcmp(read.red, written.red, sizeof read.red));
  EXPECT_EQ(0, std::memcmp(read.green, written.green, sizeof read.green));
  EXPECT_EQ(0, std::memcmp(read.blue, written.blue, sizeof read.blue));

  const DisplaySettings defaults;
  DisplaySettings s;
  EXPECT_FALSE(decodeColours(s, blob, kColourBlobSize - 4));  // short: nothing half-filled
  std::uint8_t bad[kColourBlobSize];
  std::memcpy(bad, blob, sizeof bad);
  bad[12 * 5 + 5] = 1;  // green of colour 5 becomes 256 + (255 - 5)
  EXPECT_FALSE(decodeColours(s, bad, kColourBlobSize));
  bad[12 * 5 + 5] = 0;
  bad[12 * 7 + 3] = 0x80;  // a negative red
  EXPECT_FALSE(decodeColours(s, bad, kColourBlobSize));
  EXPECT_EQ(0, std::memcmp(s.red, defaults.red, sizeof s.red));
  EXPECT_EQ(0, std::memcmp(s.green, defaults.green, sizeof s.green));
}

TEST(EditorDisplaySettings, SchemesReplaceOrKeepTheColours) {
  DisplaySettings s;
  s.red[0] = 1;
  s.colourScheme = 2;
  applyColourScheme(s);
  EXPECT_EQ(s.red[0], 1);
  s.colourScheme = 0;
  applyColourScheme(s);
  EXPECT_EQ(colourRef(s, 3), 0x008c00u);   // Natural Mid pen 0: (0, 140, 0)
  EXPECT_EQ(colourRef(s, 11), 0x0000c8u);  // master threshold lines: (200, 0, 0)
  s.colourScheme = 1;
  applyColourScheme(s);
  EXPECT_EQ(colourRef(s, 6), (171u << 16) | (105u << 8) | 98u);  // Icy Low pen 0
  setColourFromRef(s, 6, 0x00123456u);
  EXPECT_EQ(s.red[6], 0x56);
  EXPECT_EQ(s.green[6], 0x34);
  EXPECT_EQ(s.blue[6], 0x12);
}

TEST(EditorDisplaySettings, ZoomValuesBroughtIntoTheRange) {
  struct Case {
    std::int32_t range, zoom, result;
  };
  const Case cases[] = {{0, 18, 10}, {0, 10, 10}, {0, 1, 1},   {1, 25, 20}, {1, 18, 18},
                        {2, 1, 2},   {2, 0, 2},   {2, 32, 32}, {2, 40, 40}, {7, 40, 40}};
  for (const Case& c : cases) EXPECT_EQ(zoomIntoRange(c.zoom, c.range), c.result) << c.range << " " << c.zoom;
  EXPECT_FALSE(zoomLimits(3).valid);
  EXPECT_EQ(zoomLimits(2).min, 2);
  EXPECT_EQ(zoomLimits(0).max, 10);
}

std::string checkedItems(const DisplaySettings& s) {
  std::string ids;
  for (const MenuItem& item : kMenuItems)
    if (menuItemChecked(item, s)) ids += std::to_string(item.id) + " ";
  return ids;
}

TEST(EditorDisplaySettings, CheckMarksFollowTheSettings) {
  DisplaySettings s;  // 0 dBFS, 4 s, Icy, 0.5x - 10x, Normal
  EXPECT_EQ(checkedItems(s), "40004 40014 40020 40007 40028 ");
  s.normalizeTarget = 3;
  s.colourScheme = 2;  // Custom never carries the mark
  s.zoomRange = 9;     // outside the set: no zoom item
  s.peakHoldTicks = 160;
  EXPECT_EQ(checkedItems(s), "40030 40011 40028 ");
  const MenuItem* nine = findMenuItem(IDM_NORMALIZE_009);
  ASSERT_NE(nine, nullptr);
  EXPECT_EQ(nine->value, 2);  // "-0.09 dBFS" is 2, "-0.05 dBFS" is 3
  EXPECT_EQ(findMenuItem(12345), nullptr);
}

TEST(EditorDisplayMath, EnvelopeSpansAreClampedForAnyInput) {
  struct Case {
    std::int32_t top, bottom, zoom, fromY, toY;
  };
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const Case cases[] = {
      {32767, -32768, 2, 1, 128},      // zoom 2: full scale reaches the edges
      {16384, -16384, 2, 32, 96},      // half scale, half way
      {1023, -1023, 1, 64, 64},        // truncation toward zero on both sides
      {32767, -32768, 32, 0, 128},     // clipped at 64 either side
      {kMax, kMin, kMax, 0, 128},      // no overflow with anything a host can cause
      {-32768, -32768, 32, 128, 128},  // a span wholly below stays on the surface
      {0, 0, kMin, 64, 64},
  };
  for (const Case& c : cases) {
    const ColumnSpan s = envelopeSpan(c.top, c.bottom, c.zoom);
    EXPECT_EQ(s.fromY, c.fromY) << c.top << " " << c.bottom << " zoom " << c.zoom;
    EXPECT_EQ(s.toY, c.toY) << c.top << " " << c.bottom << " zoom " << c.zoom;
  }
}

TEST(EditorDisplayMath, GlareLiftsTowardWhiteByDisplay) {
  std::uint8_t mask[kGlareMaskWidth][kGlareMaskHeight] = {};
  mask[0][0] = 255;
  mask[1][0] = 100;
  static GlareTables t;
  buildGlareTables(t, mask);
  EXPECT_EQ(glareComponent(t, 0, 0, 0, 10), 255);  // full mask, full glare: white
  EXPECT_EQ(glareComponent(t, 3, 0, 0, 0), 255);
  EXPECT_EQ(glareComponent(t, 1, 0, 0, 0), 229);  // Mid: 255 x 0.9 = 229.5
  EXPECT_EQ(glareComponent(t, 2, 0, 0, 0), 204);  // Low: 80 %
  EXPECT_EQ(glareComponent(t, 0, 5, 5, 77), 77);  // no mask: unchanged
  // Screen blend: c x (255 - m) / 255 + m.
  EXPECT_EQ(glareComponent(t, 0, 1, 0, 40), 124);  // 40 x 155 / 255 + 100 = 124.3
}

TEST(EditorDisplayMath, RmsReadout) {
  char text[16];
  rmsReadoutText(0.0f, 0.0f, 100, kRmsRefreshFloor, text);
  EXPECT_STREQ(text, "-INF");
  rmsReadoutText(5.0f, 5.0f, 0, kRmsRefreshFloor, text);
  EXPECT_STREQ(text, "-INF");
  rmsReadoutText(100.0f, 50.0f, 100, kRmsPaintFloor, text);  // full-scale DC: 20 log10(32768) - 87.298
  EXPECT_STREQ(text, "3.0");
  rmsReadoutText(1.0f, 100.0f, 200, kRmsPaintFloor, text);  // the larger sum counts: a full-scale sine
  EXPECT_STREQ(text, "0.0");
  rmsReadoutText(3e-10f, 0.0f, 1, kRmsRefreshFloor, text);  // -92.2 dB still reads as a number
  EXPECT_STREQ(text, "-92.2");
  rmsReadoutText(1e-11f, 0.0f, 1, kRmsRefreshFloor, text);  // -107 dB is below -99.9
  EXPECT_STREQ(text, "-INF");
}

}  // namespace
