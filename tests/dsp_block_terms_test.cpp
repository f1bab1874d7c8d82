// Blocks reuse the terms derived from the sample rate and band settings of the
// block before. Whatever the sequence of settings, a chain that reuses them
// must run exactly as one that derives every block's terms afresh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/publish.h"
#include "dsp_support.h"
#include "tests/golden/golden_signal.h"

namespace {

using dsp_test::bitsOf;
using dsp_test::Stereo;

// Every value of the signal state a block can change, as bits. Reading the RMS
// sums hands over the blocks waiting for the readout, which changes no value.
std::vector<std::uint32_t> stateBits(SignalState& s) {
  std::vector<std::uint32_t> bits;
  auto add = [&bits](float x) { bits.push_back(bitsOf(x)); };
  auto addInt = [&bits](std::int32_t x) { bits.push_back(static_cast<std::uint32_t>(x)); };
  for (const dsp::DynamicsState& d : s.band) add(d.releaseRate), add(d.gain), add(d.releaseStep);
  add(s.limiter.releaseRate), add(s.limiter.gain), add(s.limiter.releaseStep);
  for (int d = 0; d < dsp::kSections; ++d) {
    for (int k = 0; k < dsp::kDelaySlots; ++k)
      add(s.delaySamples[d][2 * k]), add(s.delaySamples[d][2 * k + 1]), add(s.delayGain[d][k]);
    for (int ch = 0; ch < dsp::kChannels; ++ch) {
      const dsp::CaptureRecord& c = s.captures[d][ch];
      add(c.max.get()), add(c.min.get()), add(c.gainAtMax.get()), add(c.gainAtMin.get());
    }
  }
  addInt(s.delayPos);
  for (int b = 0; b < dsp::kBands; ++b) {
    for (int ch = 0; ch < dsp::kChannels; ++ch) {
      const dsp::FilterMemory m = s.filterMemory(b, ch);
      add(m.x1), add(m.x2), add(m.y1), add(m.y2);
    }
  }
  const dsp::RmsReading rms = dsp::readRms(s, false);
  add(s.outputGain.get()), add(s.limiterThresholdGain.get()), add(rms.sumLeft), add(rms.sumRight);
  addInt(rms.frames), addInt(s.keepOutputGainOnce.get()), addInt(s.meterClampOnce.get());
  add(s.rmsQueue.carry.sumLeft), add(s.rmsQueue.carry.sumRight), addInt(s.rmsQueue.carry.frames);
  return bits;
}

struct BlockResult {
  std::vector<std::uint32_t> out, state;
};

// One step of the sequence: the settings and size of a block.
struct Step {
  BlockSettings settings;
  std::int32_t frames;
};

// Random blocks: sizes from 1 to 1024, each factory program, and changes as
// small as one bit of the sample rate or a ratio, one step of a threshold or
// a mix level, alone or with switches flipped, at any block.
std::vector<Step> randomSteps(std::uint32_t seed, std::size_t count) {
  std::vector<BlockSettings> programs;
  for (int p = 0; p < 7; ++p) {
    MultibandEffect effect(nullptr);
    effect.setProgram(p);
    programs.push_back(effect.blockSettings());
  }
  constexpr std::int32_t kSizes[] = {1, 1, 2, 7, 32, 64, 333, 1024};
  constexpr float kRates[] = {44100.0f, 48000.0f, 22050.0f, 96000.0f};
  dsp_test::Noise noise(seed);
  auto pick = [&noise](int n) { return static_cast<int>((noise.next() + 1.0f) * 0.5f * static_cast<float>(n)) % n; };
  std::vector<Step> steps;
  BlockSettings s = programs[0];
  for (std::size_t i = 0; i < count; ++i) {
    const int b = pick(3);
    switch (pick(10)) {
      case 0:
        s = programs[static_cast<std::size_t>(pick(7))];
        break;
      case 1:
        s.sampleRate = kRates[pick(4)];
        break;
      case 2:
        s.sampleRate = std::nextafter(s.sampleRate, 1e6f);
        break;
      case 3:
        s.ratio[b] = std::nextafter(s.ratio[b], pick(2) != 0 ? 1.0f : 0.0f);
        break;
      case 4:
        s.threshold[b] = static_cast<std::int16_t>(pick(2) != 0 ? s.threshold[b] + 1 : pick(90));
        break;
      case 5:
        s.mix[b] += pick(2) != 0 ? 1 : -37;
        break;
      case 6:
        s.lookAhead = pick(2) != 0 ? 1.0f : 0.0f;
        s.normalize = static_cast<std::int16_t>(pick(2));
        s.dither = static_cast<std::int16_t>(pick(2));
        s.bandOn[b] = s.bandOn[b] == 0.0f ? 1.0f : 0.0f;
        break;
      default:
        break;  // settings unchanged, the common case
    }
    steps.push_back({s, kSizes[pick(8)]});
  }
  return steps;
}

// Runs the steps on a new effect; with derivedAfresh the cached terms are
// forgotten before every block.
std::vector<BlockResult> run(const std::vector<Step>& steps, const Stereo& in, bool derivedAfresh) {
  const auto effect = std::make_unique<MultibandEffect>(nullptr);  // restarts this thread's dither
  SignalState& state = effect->signal;
  std::vector<BlockResult> results;
  std::size_t first = 0;
  Stereo out(1024);
  for (const Step& step : steps) {
    if (first + static_cast<std::size_t>(step.frames) > in.size()) first = 0;
    if (derivedAfresh) state.blockTerms = {};
    float* inputs[2] = {const_cast<float*>(in.left.data() + first), const_cast<float*>(in.right.data() + first)};
    float* outputs[2] = {out.left.data(), out.right.data()};
    processReplacing(state, step.settings, inputs, outputs, step.frames);
    BlockResult r;
    for (std::int32_t i = 0; i < step.frames; ++i)
      r.out.push_back(bitsOf(out.left[i])), r.out.push_back(bitsOf(out.right[i]));
    r.state = stateBits(state);
    results.push_back(std::move(r));
    first += static_cast<std::size_t>(step.frames);
  }
  return results;
}

// Loud passages between quiet ones, so compressors, limiter and ramps work.
Stereo loudAndQuiet() {
  Stereo in = dsp_test::musicLike(44100, 1.0f);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const float level = (i / 5000) % 3 == 0 ? 3.0f : (i / 5000) % 3 == 1 ? 0.05f : 1.0f;
    in.left[i] *= level;
    in.right[i] *= level;
  }
  return in;
}

TEST(BlockTermsCache, ReusedTermsGiveTheBitsOfFreshOnes) {
  const Stereo in = loudAndQuiet();
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    const std::vector<Step> steps = randomSteps(seed, 600);
    const std::vector<BlockResult> reused = run(steps, in, false);
    const std::vector<BlockResult> fresh = run(steps, in, true);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      ASSERT_EQ(reused[i].out, fresh[i].out) << "seed " << seed << " block " << i;
      ASSERT_EQ(reused[i].state, fresh[i].state) << "seed " << seed << " block " << i;
    }
  }
}

// The outputs and whole signal state after every block of the random
// sequences, as one digest recorded from the frame loop as it ran before any
// rearrangement for speed: a change that moves one bit of any of them, in any
// program, block size or switch setting, fails here.
TEST(RandomBlocks, KeepEveryBitOfOutputAndState) {
  const Stereo in = loudAndQuiet();
  golden::Fnv1a digest;
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    for (const BlockResult& r : run(randomSteps(seed, 600), in, false)) {
      for (std::uint32_t bits : r.out) digest.addBits(bits);
      for (std::uint32_t bits : r.state) digest.addBits(bits);
    }
  }
  EXPECT_EQ(digest.value(), 0x2e9d83f0cefe530cull);
}

}  // namespace
