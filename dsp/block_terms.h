#pragma once
// The terms a block derives from the sample rate and the band settings, and
// the cache that keeps them between blocks. Deriving them takes sines, cosines
// and powers of ten, thousands of instructions a block: at a host block of 32
// frames that was a third of the cost. They are kept with the exact bits of
// the inputs they came from and derived again only when those bits differ, so
// a new rate or value reaches the very next block and every bit is what a
// fresh derivation gives.
#include <bit>
#include <cstdint>

#include "core/units.h"
#include "dsp/lanes.h"

namespace dsp {

constexpr int kBands = units::kNumBands;  // High, Mid, Low

// The split sections' coefficients for one sample rate.
struct SplitCoefficients {
  float b0[kBands];
  float b1[kBands];
  float b2[kBands];
  float a1;
  float a2;
};

// One band compressor's terms for a block.
struct CompressorSettings {
  float threshold;  // linear
  float k;          // compression constant (r - 1) / (1 - threshold)
  float releaseScale;
  float attackScreen;  // the margin of attackSlack, NaN where it cannot screen
  bool screenFirst;    // see attackPossible
};

// Release length terms shared by the bands: SR / 5 and 0.95 of it.
struct ReleaseTerms {
  float r5;
  float r5x;
};

// Everything that depends on the sample rate alone.
struct RateTerms {
  SplitCoefficients split;
  ReleaseTerms release;
  float limiterLM;  // limiter release length
};

// A value derived from a key, with the key it was derived from. Keys compare
// by their bits, so a float key of -0 or NaN is as good as any other.
template <class Key, class Value>
struct Derived {
  Key key{};
  Value value{};
  bool valid = false;

  template <class Derive>
  const Value& at(const Key& k, Derive derive) noexcept {
    if (!valid || !(key == k)) {
      value = derive();
      key = k;
      valid = true;
    }
    return value;
  }
};

// The three band compressors' screen settings in the lanes of a vector (High,
// Mid, Low, and an idle fourth lane), as the frame loop screens all bands at
// once.
struct BandScreens {
  QuadF threshold, k, attackScreen;
};

// Everything a block's frames read that comes from the sample rate and the
// band settings, the split and mix coefficients widened for both channels.
struct BandTerms {
  PairD b0[kBands], b1[kBands], b2[kBands], mix[kBands];
  PairD a1, a2;
  // A constant, kept here in memory as a pair: as a literal in the frame
  // loop, GCC loads it as a scalar and copies it into both lanes in every
  // band of every frame.
  PairD denormalGuard;
  CompressorSettings compressor[kBands];
  BandScreens screens;
  ReleaseTerms release;
  float limiterLM;
  bool bandOn[kBands];
};

// The bits of the band terms' inputs: the sample rate, then per band its
// switch, threshold, ratio and mix level.
struct BandKey {
  std::uint32_t bits[1 + 4 * kBands];
  // Compared as one run of bytes (there is no padding), which compilers turn
  // into a few vector comparisons instead of a branch per element.
  bool operator==(const BandKey& other) const noexcept { return __builtin_memcmp(bits, other.bits, sizeof bits) == 0; }
};

struct CompressorKey {
  std::int16_t threshold;
  std::uint32_t ratioBits;
  bool operator==(const CompressorKey&) const = default;
};

// The band terms are kept whole while none of their inputs changes, the usual
// case, so that a block spends one comparison on them. Behind them, each part
// is kept on its own inputs, so that automating one setting derives only what
// it changes.
struct BlockTermsCache {
  Derived<BandKey, BandTerms> band;
  Derived<std::uint32_t, RateTerms> rate;  // keyed on the sample rate's bits
  Derived<CompressorKey, CompressorSettings> compressor[kBands];
  Derived<std::int32_t, float> mix[kBands];  // keyed on the mix working value
};

inline std::uint32_t bitsOf(float x) noexcept { return std::bit_cast<std::uint32_t>(x); }

}  // namespace dsp
