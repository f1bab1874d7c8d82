#include "editor/display_math.h"

#include <cmath>
#include <cstring>

#include "core/maths.h"
#include "core/convert.h"
#include "core/number_text.h"

namespace {
// The master and High displays get the full glare, Mid 90 % and Low 80 %.
constexpr float kGlareFactor[4] = {1.0f, 0.9f, 0.8f, 1.0f};
}  // namespace

void buildGlareTables(GlareTables& t, const std::uint8_t (&maskRed)[kGlareMaskWidth][kGlareMaskHeight]) noexcept {
  for (int k = 0; k < 4; ++k)
    for (int x = 0; x < kGlareMaskWidth; ++x)
      for (int y = 0; y < kGlareMaskHeight; ++y) {
        const float m = static_cast<float>(maskRed[x][y]);
        const float add = m * kGlareFactor[k];
        t.add[k][x][y] = add;
        t.keep[k][x][y] = (255.0f - add) / 255.0f;
      }
}

ColumnSpan envelopeSpan(std::int32_t top, std::int32_t bottom, std::int32_t zoom) noexcept {
  std::int64_t hi = static_cast<std::int64_t>(top) * zoom / 1024;
  std::int64_t lo = static_cast<std::int64_t>(bottom) * zoom / 1024;
  if (hi > 64) hi = 64;
  if (lo < -64) lo = -64;
  // A span outside the display is clamped to its rows too (hi far below, lo
  // far above), so the line drawn never leaves the surface.
  if (hi < -64) hi = -64;
  if (lo > 64) lo = 64;
  return {static_cast<std::int32_t>(64 - hi), static_cast<std::int32_t>(64 - lo)};
}

void rmsReadoutText(float sumLeft, float sumRight, std::int32_t frames, float floorDb, char (&text)[16]) noexcept {
  const float s = sumLeft > sumRight ? sumLeft : sumRight;
  const float n = static_cast<float>(frames);
  if (frames == 0 || s == 0.0f) {
    std::memcpy(text, "-INF", 5);
    return;
  }
  // sqrt is correctly rounded in every C library (one instruction with
  // -fno-math-errno), unlike log10, which comes from our own maths.
  const double amplitude = std::sqrt(static_cast<double>(s) / static_cast<double>(n)) * 32768.0;
  const float r = static_cast<float>(20.0 * maths::log10(amplitude) - 87.2979965209961);
  if (!(r >= floorDb)) {
    std::memcpy(text, "-INF", 5);
    return;
  }
  formatFixed(text, sizeof text, static_cast<double>(r), 2, 1);
}
