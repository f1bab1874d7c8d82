#pragma once
// Pixel arithmetic of the wave displays: the glare that lightens each
// display's top-left corner, and the vertical span of one envelope column.
#include <cstdint>

#include "core/convert.h"

constexpr std::int32_t kGlareMaskWidth = 44;
constexpr std::int32_t kGlareMaskHeight = 18;
constexpr std::int32_t kGlareWidth = 42;  // the part of the mask that is applied
constexpr std::int32_t kGlareHeight = 16;

// Per display (High, Mid, Low, master), per mask pixel [x][y]: a screen blend
// toward white, c' = c x keep + add, precomputed once per process.
struct GlareTables {
  float add[4][kGlareMaskWidth][kGlareMaskHeight];
  float keep[4][kGlareMaskWidth][kGlareMaskHeight];
};

// maskRed[x][y] is the red component of the glare bitmap's pixel (x, y).
void buildGlareTables(GlareTables& tables, const std::uint8_t (&maskRed)[kGlareMaskWidth][kGlareMaskHeight]) noexcept;
// One colour component after the glare of display d at mask pixel (x, y).
// Inline: the refresh tick runs it for every colour byte of four corners.
inline std::uint8_t glareComponent(const GlareTables& t, std::int32_t d, std::int32_t x, std::int32_t y,
                                   std::uint8_t c) noexcept {
  const float lifted = static_cast<float>(c) * t.keep[d][x][y] + t.add[d][x][y];
  const std::int32_t v = truncateToInt32(lifted);
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The rows an envelope column covers, from 64 - hi to 64 - lo, where
// hi = min(top x zoom / 1024, 64) and lo = max(bottom x zoom / 1024, -64), the
// divisions truncating toward zero. Computed in 64 bits, so any history value
// and any zoom give the same clamped rows.
struct ColumnSpan {
  std::int32_t fromY, toY;
};
ColumnSpan envelopeSpan(std::int32_t top, std::int32_t bottom, std::int32_t zoom) noexcept;

// The RMS readout's text: "-INF" for an empty window, silence or a level below
// the threshold (-99.9 in the refresh, -99.999 when painting), else "%2.1f" of
// 20 log10(sqrt(S / N) x 32768) - 87.298, S the larger sum (equal: right).
constexpr float kRmsRefreshFloor = -99.9f;
constexpr float kRmsPaintFloor = -99.999f;
// The refresh shows (and restarts) the readout once every this many ticks.
constexpr std::int32_t kRmsReadoutTicks = 12;
void rmsReadoutText(float sumLeft, float sumRight, std::int32_t frames, float floorDb, char (&text)[16]) noexcept;
