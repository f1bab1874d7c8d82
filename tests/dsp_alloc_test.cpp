#include <gtest/gtest.h>

#include <cstddef>
#include <thread>

#include "dsp/output_stage.h"
#include "dsp/process.h"
#include "tests/dsp_support.h"
#include "tests/support/allocation_count.h"

// Only in the plain native build (see allocation_count.h).
#if defined(ORVALIS_COUNT_ALLOCATIONS)

namespace {

// The first block a new thread processes, with the per-thread dither state in
// use, allocates nothing (and neither does any later one).
TEST(AudioPath, FirstBlockOnANewThreadAllocatesNothing) {
  dsp_test::Chain chain;
  chain.settings.dither = 1;
  chain.settings.normalize = 1;
  const dsp_test::Stereo in = dsp_test::musicLike(2048, 1.0f);
  dsp_test::Stereo out(in.size());
  float* inputs[2] = {const_cast<float*>(in.left.data()), const_cast<float*>(in.right.data())};
  float* outputs[2] = {out.left.data(), out.right.data()};
  dsp_test::Chain elsewhere;  // moves this thread's generator on; the new thread has its own
  elsewhere.settings.dither = 1;
  elsewhere.run(in);
  int counted = -1;
  int probe = -1;
  std::thread audio([&] {
    allocation_count::start();
    processReplacing(*chain.state, chain.settings, inputs, outputs, 1024);
    float* laterInputs[2] = {inputs[0] + 1024, inputs[1] + 1024};
    float* laterOutputs[2] = {outputs[0] + 1024, outputs[1] + 1024};
    processReplacing(*chain.state, chain.settings, laterInputs, laterOutputs, 1024);
    counted = allocation_count::stop();

    probe = allocation_count::countOneAllocation();  // the check itself sees one here
  });
  audio.join();
  EXPECT_EQ(counted, 0);
  EXPECT_EQ(probe, 1);
  // The new thread's generator started at 1: its first noise is draw 41.
  EXPECT_EQ(out.left[0], dsp::applyOutputGain(0.0f, 1.0f, true, 41));
  EXPECT_EQ(out.right[0], dsp::applyOutputGain(0.0f, 1.0f, true, 35));
}

}  // namespace

#else

TEST(AudioPath, FirstBlockOnANewThreadAllocatesNothing) {
  GTEST_SKIP() << "allocation counting is only built into the plain native tests";
}

#endif
