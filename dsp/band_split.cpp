#include "dsp/band_split.h"

#include "core/maths.h"

namespace dsp {

// Each named value is stored as float, as the filter runs in single precision;
// the right-hand sides are evaluated in double.
SplitCoefficients splitCoefficients(float sampleRate) noexcept {
  const float t = static_cast<float>(static_cast<double>(kTwoPi) / sampleRate);
  const float w0 = static_cast<float>(static_cast<double>(t) * kSplitFrequency);
  const float s = static_cast<float>(maths::sin(w0));
  const float c = static_cast<float>(maths::cos(w0));
  const float p = static_cast<float>(1.0 + s);
  const float q = static_cast<float>(1.0 + c);
  const float d = static_cast<float>(2.0 * p);
  const double oneMinusC = 1.0 - c;

  SplitCoefficients k{};
  k.b0[0] = static_cast<float>(q / static_cast<double>(d));
  k.b1[0] = static_cast<float>(-(q / static_cast<double>(p)));
  k.b2[0] = k.b0[0];
  k.b0[1] = static_cast<float>(s / static_cast<double>(p));
  k.b1[1] = 0.0f;
  k.b2[1] = static_cast<float>(-s / static_cast<double>(p));
  k.b0[2] = static_cast<float>(oneMinusC / d);
  k.b1[2] = static_cast<float>(oneMinusC / p);
  k.b2[2] = k.b0[2];
  k.a1 = static_cast<float>(-2.0 * c / p);
  k.a2 = static_cast<float>((1.0 - s) / p);
  return k;
}

}  // namespace dsp
