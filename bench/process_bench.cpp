// The cost of processReplacing per stereo frame, measured through the effect's
// AEffect record as a host drives it: program 0, blocks of 1024 frames (each
// factory program at several block sizes in BM_Program), and
// flush-to-zero with denormals-are-zero set on the calling thread, as DAWs run
// their audio threads. Each case reports ns_per_frame and x_realtime (seconds
// of audio processed per second at the case's sample rate), timed around the
// processReplacing calls alone.
//
//   build/native/orvalis_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/host_float_mode.h"
#include "bench/signals.h"
#include "dsp/instruction_sets.h"
#include "params/parameters.h"
#include "shell/plugin_main.h"
#include "shell/vst2abi.h"

namespace {

constexpr std::int32_t kBlockFrames = 1024;

VstIntPtr VSTCALL hostCallback(AEffect*, std::int32_t opcode, std::int32_t, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// One instance, created and driven only through its AEffect record.
class HostedEffect {
 public:
  HostedEffect(float sampleRate, float lookAhead) : effect_(orvalisMain(hostCallback)) {
    if (effect_ == nullptr) return;
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, sampleRate);
    dispatch(effSetBlockSize, 0, kBlockFrames);
    effect_->setParameter(effect_, kLookAhead, lookAhead);
    dispatch(effMainsChanged, 0, 1);
  }
  ~HostedEffect() {
    if (effect_ == nullptr) return;
    dispatch(effMainsChanged, 0, 0);
    dispatch(effClose);
  }
  HostedEffect(const HostedEffect&) = delete;
  HostedEffect& operator=(const HostedEffect&) = delete;

  bool ok() const { return effect_ != nullptr && effect_->processReplacing != nullptr; }

  // Loads a program the way a host does, after the instance is set up; the
  // program sets LookAhead itself.
  void setProgram(std::int32_t program) { dispatch(effSetProgram, 0, program); }

  void process(float** inputs, float** outputs, std::int32_t frames) {
    effect_->processReplacing(effect_, inputs, outputs, frames);
  }

 private:
  void dispatch(std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0, float opt = 0.0f) {
    effect_->dispatcher(effect_, opcode, index, value, nullptr, opt);
  }

  AEffect* effect_;
};

struct Stereo {
  std::vector<float> left, right;
  explicit Stereo(std::size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
  std::size_t frames() const { return left.size(); }
};

// Whole blocks of frames covering about the given number of seconds.
std::size_t blockFrames(double seconds, double sampleRate) {
  const auto blocks = static_cast<std::size_t>(std::ceil(seconds * sampleRate / kBlockFrames));
  return blocks * kBlockFrames;
}

Stereo musicLike(double sampleRate, double seconds = 6.0) {
  Stereo s(blockFrames(seconds, sampleRate));
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < s.frames(); ++i) benchsignals::musicLikeFrame(i, sampleRate, seed, s.left[i], s.right[i]);
  return s;
}

Stereo lookAheadWorstCase(double seconds = 6.0) {
  const std::vector<double> cycle = benchsignals::lookAheadWorstCaseCycle();
  Stereo s(blockFrames(seconds, 44100.0));
  for (std::size_t i = 0; i < s.frames(); ++i)
    s.left[i] = s.right[i] = benchsignals::lookAheadWorstCaseSample(i, cycle);
  return s;
}

// Noise made only of subnormal floats, which hosts' denormals-are-zero would
// hide but the effect, computing with denormals kept, sees as they are.
Stereo denormalNoise(double seconds = 3.0) {
  Stereo s(blockFrames(seconds, 44100.0));
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < s.frames(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float m = static_cast<float>(seed >> 9) * 1.1754942e-38f / 8388608.0f;  // below FLT_MIN
    s.left[i] = (seed & 1) != 0 ? m : -m;
    s.right[i] = (seed & 2) != 0 ? m * 0.5f : -m * 0.25f;
  }
  return s;
}

// Wall-clock time of the processReplacing calls only, handed to the library
// as the iteration's time, and summed for the counters.
class BlockTimer {
 public:
  template <class Work>
  void time(benchmark::State& state, Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    seconds_ += elapsed.count();
    frames_ += kBlockFrames;
  }

  void report(benchmark::State& state, double sampleRate) const {
    if (frames_ == 0) return;
    state.counters["ns_per_frame"] = seconds_ * 1e9 / static_cast<double>(frames_);
    state.counters["x_realtime"] = static_cast<double>(frames_) / sampleRate / seconds_;
  }

 private:
  double seconds_ = 0.0;
  std::size_t frames_ = 0;
};

// Processes the signal block after block, round and round, one block per
// iteration.
void runSignal(benchmark::State& state, const Stereo& in, double sampleRate, float lookAhead) {
  HostFloatMode mode;
  HostedEffect effect(static_cast<float>(sampleRate), lookAhead);
  if (!effect.ok()) {
    state.SkipWithError("orvalisMain gave no instance");
    return;
  }
  Stereo out(kBlockFrames);
  float* outputs[2] = {out.left.data(), out.right.data()};
  BlockTimer timer;
  std::size_t first = 0;
  for (auto _ : state) {
    float* inputs[2] = {const_cast<float*>(in.left.data() + first), const_cast<float*>(in.right.data() + first)};
    timer.time(state, [&] { effect.process(inputs, outputs, kBlockFrames); });
    benchmark::DoNotOptimize(out.left.data());
    first += kBlockFrames;
    if (first >= in.frames()) first = 0;
  }
  timer.report(state, sampleRate);
}

void BM_Music(benchmark::State& state) {
  static const Stereo music = musicLike(44100.0);
  runSignal(state, music, 44100.0, static_cast<float>(state.range(0)));
}
BENCHMARK(BM_Music)->ArgName("LookAhead")->Arg(1)->Arg(0)->UseManualTime();

void BM_Silence(benchmark::State& state) {
  static const Stereo silence(blockFrames(1.0, 44100.0));
  runSignal(state, silence, 44100.0, static_cast<float>(state.range(0)));
}
BENCHMARK(BM_Silence)->ArgName("LookAhead")->Arg(1)->Arg(0)->UseManualTime();

void BM_LookAheadWorstCase(benchmark::State& state) {
  static const Stereo worst = lookAheadWorstCase();
  runSignal(state, worst, 44100.0, 1.0f);
}
BENCHMARK(BM_LookAheadWorstCase)->UseManualTime();

void BM_DenormalInput(benchmark::State& state) {
  static const Stereo denormals = denormalNoise();
  runSignal(state, denormals, 44100.0, 1.0f);
}
BENCHMARK(BM_DenormalInput)->UseManualTime();

// Silence in the seconds after loud material, while filters ring down and
// gains release: every ten seconds of silence, one loud second is processed
// (not timed).
void BM_SilenceAfterLoud(benchmark::State& state) {
  static const Stereo loud = [] {
    Stereo s = musicLike(44100.0, 1.0);
    for (std::size_t i = 0; i < s.frames(); ++i) s.left[i] *= 4.0f, s.right[i] *= 4.0f;  // about +12 dBFS
    return s;
  }();
  static const Stereo silence(kBlockFrames);
  const std::size_t silentBlocks = blockFrames(10.0, 44100.0) / kBlockFrames;

  HostFloatMode mode;
  HostedEffect effect(44100.0f, 1.0f);
  if (!effect.ok()) {
    state.SkipWithError("orvalisMain gave no instance");
    return;
  }
  Stereo out(kBlockFrames);
  float* outputs[2] = {out.left.data(), out.right.data()};
  float* quiet[2] = {const_cast<float*>(silence.left.data()), const_cast<float*>(silence.right.data())};
  BlockTimer timer;
  std::size_t block = 0;
  for (auto _ : state) {
    if (block++ % silentBlocks == 0) {
      for (std::size_t first = 0; first < loud.frames(); first += kBlockFrames) {
        float* inputs[2] = {const_cast<float*>(loud.left.data() + first),
                            const_cast<float*>(loud.right.data() + first)};
        effect.process(inputs, outputs, kBlockFrames);
      }
    }
    timer.time(state, [&] { effect.process(quiet, outputs, kBlockFrames); });
    benchmark::DoNotOptimize(out.left.data());
  }
  timer.report(state, 44100.0);
}
BENCHMARK(BM_SilenceAfterLoud)->UseManualTime();

// Each factory program at each host block size, on the material with quiet
// and loud passages. An iteration is 1024 frames in blocks of the case's size,
// timed as a whole, so that the clock's own cost stays out of small blocks.
void BM_Program(benchmark::State& state) {
  static const Stereo material = [] {
    Stereo s(blockFrames(12.0, 44100.0));
    benchsignals::programMaterial(44100.0, s.frames(), s.left.data(), s.right.data());
    return s;
  }();
  const auto program = static_cast<std::int32_t>(state.range(0));
  const auto block = static_cast<std::int32_t>(state.range(1));
  HostFloatMode mode;
  HostedEffect effect(44100.0f, 1.0f);
  if (!effect.ok()) {
    state.SkipWithError("orvalisMain gave no instance");
    return;
  }
  effect.setProgram(program);
  Stereo out(kBlockFrames);
  BlockTimer timer;
  std::size_t first = 0;
  for (auto _ : state) {
    timer.time(state, [&] {
      for (std::int32_t done = 0; done < kBlockFrames; done += block) {
        const std::size_t at = first + static_cast<std::size_t>(done);
        float* inputs[2] = {const_cast<float*>(material.left.data() + at),
                            const_cast<float*>(material.right.data() + at)};
        float* outputs[2] = {out.left.data() + done, out.right.data() + done};
        effect.process(inputs, outputs, block);
      }
    });
    benchmark::DoNotOptimize(out.left.data());
    first += kBlockFrames;
    if (first >= material.frames()) first = 0;
  }
  timer.report(state, 44100.0);
}
BENCHMARK(BM_Program)
    ->ArgNames({"Program", "Block"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, benchsignals::kFactoryPrograms - 1, 1),
                   {std::begin(benchsignals::kBlockSizes), std::end(benchsignals::kBlockSizes)}})
    ->UseManualTime();

// The music-like signal at other sample rates, LookAhead on; x_realtime is
// relative to the case's own rate.
void BM_MusicAtRate(benchmark::State& state) {
  const auto sampleRate = static_cast<double>(state.range(0));
  const Stereo music = musicLike(sampleRate, 2.0);
  runSignal(state, music, sampleRate, 1.0f);
}
BENCHMARK(BM_MusicAtRate)
    ->ArgName("Hz")
    ->Arg(8000)
    ->Arg(22050)
    ->Arg(44100)
    ->Arg(48000)
    ->Arg(96000)
    ->Arg(192000)
    ->Arg(384000)
    ->UseManualTime();

}  // namespace

// The figures belong to the copy of the frame loop this processor runs.
int main(int argc, char** argv) {
  benchmark::AddCustomContext("frame loop", dsp::wideFramesAvailable() ? "AVX-512" : "baseline");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
