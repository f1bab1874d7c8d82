#include <gtest/gtest.h>

#include <cstdint>

#include "dsp/output_stage.h"

namespace {

// The generator from state 1: the first draws are the ones the dither noise
// has always started with (41 and 18467, r1 = 41 and r2 = 35 modulo 512), and
// its state wraps modulo 2^32 without any signed overflow.
TEST(Dither, DrawsFromTheInitialState) {
  dsp::DitherGenerator g;
  const std::uint32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (std::uint32_t e : expected) EXPECT_EQ(g.draw(), e);

  dsp::DitherGenerator first;
  EXPECT_EQ(first.draw() % dsp::kDitherSteps, 41u);
  EXPECT_EQ(first.draw() % dsp::kDitherSteps, 35u);

  dsp::DitherGenerator top{0xFFFFFFFFu};
  EXPECT_EQ(top.draw(), ((0xFFFFFFFFu * 214013u + 2531011u) >> 16) & 32767u);
  EXPECT_EQ(top.state, 0xFFFFFFFFu * 214013u + 2531011u);
}

TEST(Dither, NoiseSpansItsTwoBounds) {
  EXPECT_EQ(dsp::applyOutputGain(0.0f, 1.0f, true, 0), -2.2885e-5f);
  EXPECT_NEAR(dsp::applyOutputGain(0.0f, 1.0f, true, 511), 3.8128e-5, 1e-9);
  EXPECT_EQ(dsp::applyOutputGain(0.5f, 2.0f, false, 300), 1.0f);
}

}  // namespace
