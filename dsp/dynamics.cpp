#include "dsp/dynamics.h"

#include "params/parameters.h"

namespace dsp {

float ratioFromWorking(float ratioWorking) noexcept {
  return static_cast<float>(19.0 * ratioWorking + 1.0);
}

// A 1:1 ratio gives no compression whatever the threshold; with a 0 dB
// threshold that is 0 / 0, which must read as 0, not as NaN.
float compressionConstant(float ratio, float threshold) noexcept {
  const double numerator = static_cast<double>(ratio) - 1.0;
  if (numerator == 0.0) return 0.0f;
  return static_cast<float>(numerator / (1.0 - threshold));
}

CompressorSettings compressorSettings(int band, std::int16_t thresholdWorking, float ratioWorking) noexcept {
  CompressorSettings c{};
  c.threshold = thresholdGain(thresholdWorking);
  c.k = compressionConstant(ratioFromWorking(ratioWorking), c.threshold);
  c.releaseScale = kBandReleaseScale[band];
  return c;
}

ReleaseTerms releaseTerms(float sampleRate) noexcept {
  const float r5 = static_cast<float>(static_cast<double>(sampleRate) / 5.0);
  return {r5, static_cast<float>(static_cast<double>(r5) * 0.95)};
}

float limiterReleaseLength(float sampleRate) noexcept {
  return static_cast<float>(static_cast<double>(sampleRate) / kLimiterReleaseDivisor);
}

// The working value is converted to float and divided as a float, like the
// parameter side's exponents, so 120 gives exactly 0 dB.
float mixLevel(std::int32_t mixWorking) noexcept {
  const float steps = static_cast<float>(mixWorking) / 200.0f;
  return static_cast<float>(maths::pow10(static_cast<double>(kMixExponentOffset) - steps));
}

}  // namespace dsp
