// The driver bench/callgrind.sh runs under callgrind: one instance, created
// through orvalisMain as a host does, processes the speed table's material
// (or the look-ahead worst case) with one factory program in blocks of one
// size. Only the processReplacing calls are counted (the script collects
// inside MultibandEffect::processReplacing alone), so the instructions
// divided by the frames printed here are the cost of a frame.
//
//   orvalis_frame_cost --program N --block B [--seconds S] [--worst-case]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/signals.h"
#include "params/parameters.h"
#include "shell/plugin_main.h"
#include "shell/vst2abi.h"

namespace {

VstIntPtr VSTCALL hostCallback(AEffect*, std::int32_t opcode, std::int32_t, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

VstIntPtr dispatch(AEffect* e, std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0, float opt = 0.0f) {
  return e->dispatcher(e, opcode, index, value, nullptr, opt);
}

}  // namespace

int main(int argc, char** argv) {
  long program = 0;
  long block = 1024;
  double seconds = 12.0;
  bool worstCase = false;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--program") == 0 && hasValue) {
      program = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--block") == 0 && hasValue) {
      block = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
      seconds = std::strtod(argv[++i], nullptr);
    } else if (std::strcmp(argv[i], "--worst-case") == 0) {
      worstCase = true;
    } else {
      std::fputs("usage: orvalis_frame_cost --program N --block B [--seconds S] [--worst-case]\n", stderr);
      return 2;
    }
  }
  if (program < 0 || program >= benchsignals::kFactoryPrograms || block < 1 || block > 4096 || !(seconds > 0.0)) {
    std::fputs("orvalis_frame_cost: program, block or seconds out of range\n", stderr);
    return 2;
  }

  constexpr double kRate = 44100.0;
  const auto frames = static_cast<std::size_t>(seconds * kRate);
  std::vector<float> left(frames), right(frames);
  if (worstCase) {
    const std::vector<double> cycle = benchsignals::lookAheadWorstCaseCycle();
    for (std::size_t i = 0; i < frames; ++i) left[i] = right[i] = benchsignals::lookAheadWorstCaseSample(i, cycle);
  } else {
    benchsignals::programMaterial(kRate, frames, left.data(), right.data());
  }

  AEffect* effect = orvalisMain(hostCallback);
  if (effect == nullptr) return 1;
  dispatch(effect, effOpen);
  dispatch(effect, effSetSampleRate, 0, 0, static_cast<float>(kRate));
  dispatch(effect, effSetBlockSize, 0, block);
  dispatch(effect, effSetProgram, 0, program);
  dispatch(effect, effMainsChanged, 0, 1);
  std::vector<float> outLeft(static_cast<std::size_t>(block)), outRight(static_cast<std::size_t>(block));
  float* outputs[2] = {outLeft.data(), outRight.data()};
  for (std::size_t first = 0; first < frames; first += static_cast<std::size_t>(block)) {
    const std::size_t count = frames - first < static_cast<std::size_t>(block) ? frames - first : block;
    float* inputs[2] = {left.data() + first, right.data() + first};
    effect->processReplacing(effect, inputs, outputs, static_cast<std::int32_t>(count));
  }
  dispatch(effect, effMainsChanged, 0, 0);
  dispatch(effect, effClose);
  std::printf("frames %zu\n", frames);
  return 0;
}
