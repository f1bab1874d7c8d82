#pragma once
// One run of one file through a fresh instance of the effect, as a host would
// drive it, with the levels of what went in and what came out.
#include <ebur128.h>
#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsp/signal_state.h"
#include "tools/render/render_options.h"

constexpr std::int32_t kLookAheadFrames = dsp::kLookAheadLatency;
constexpr double kSecondsPerPoint = 0.1;

struct LevelFigures {
  double samplePeakDb = -INFINITY;
  double rmsDb = -INFINITY;
  double lufs = -INFINITY;
  double truePeakDb = -INFINITY;
  double rangeLu = 0;
};

// Levels over time, one point per kSecondsPerPoint.
struct LevelSeries {
  std::vector<float> shortTermLufs;
  std::vector<float> peakDb;
  std::vector<float> truePeakDb;
};

struct EburDeleter {
  void operator()(ebur128_state* s) const { ebur128_destroy(&s); }
};
using EburState = std::unique_ptr<ebur128_state, EburDeleter>;

// The true peak: the largest sample after oversampling to 176.4 kHz or more
// with libsoxr's high-quality filter. libebur128's own 4x filter is short and
// reads up to 0.25 dB low on ordinary mixes, too much for a ceiling.
class TruePeakMeter {
 public:
  TruePeakMeter(unsigned channels, unsigned long sampleRate);
  ~TruePeakMeter();
  TruePeakMeter(const TruePeakMeter&) = delete;
  TruePeakMeter& operator=(const TruePeakMeter&) = delete;
  // Answers the largest oversampled value of the frames given (as far as
  // the filter has let them through).
  double add(const float* interleaved, std::size_t frames);
  // Lets the filter's tail through; answers the true peak of all frames.
  double finish();

 private:
  double take(std::size_t produced);
  unsigned channels_;
  std::size_t factor_;
  void* resampler_;
  std::vector<float> upsampled_;
  double peak_ = 0;
};

// Sample peak, RMS, true peak and the EBU R128 figures of a signal fed in pieces.
class LevelMeter {
 public:
  LevelMeter(unsigned channels, unsigned long sampleRate);
  void add(const float* interleaved, std::size_t frames);
  LevelFigures figures();
  const LevelSeries& series() const { return series_; }
  EburState& loudness() { return loudness_; }

 private:
  void addPiece(const float* interleaved, std::size_t frames);
  unsigned channels_;
  std::int64_t framesPerPoint_;
  double peak_ = 0;
  double sumSquares_ = 0;
  std::int64_t samples_ = 0;
  EburState loudness_;
  TruePeakMeter truePeak_;
  LevelSeries series_;
  std::int64_t pointFrames_ = 0;
  float pointPeak_ = 0;
  double pointTruePeak_ = 0;
};

double toDb(double linear);

// What a pass writes: the file and its format; the strings are the input's
// text metadata, by libsndfile string type.
struct OutputTarget {
  std::string path;
  std::string shownPath;  // the name a user knows it by, for messages
  SF_INFO info{};
  std::vector<std::pair<int, std::string>> strings;
};

struct PassRequest {
  std::string input;
  std::int32_t program = 0;
  std::vector<std::string> settings;  // the user's, then the chosen ones, NAME=VALUE
  std::int32_t blockSize = 1024;
  bool compensate = true;
  bool measureInput = true;
  const OutputTarget* output = nullptr;  // null: measure only
  std::atomic<std::int64_t>* framesDone = nullptr;
};

struct PassResult {
  std::string error;  // empty on success
  std::int64_t latency = 0;
  std::int64_t frames = 0;
  LevelFigures input, output;
  LevelSeries inputSeries, outputSeries;
  std::vector<float> reductionSeries[4];  // High, Mid, Low, limiter; per point, 0 or negative
  float deepestReductionDb[4] = {0, 0, 0, 0};
  std::int64_t clipped = 0;
  bool clipOutput = false;
  EburState inputLoudness, outputLoudness;  // for the loudness of several files together
  // The effect's parameters after the program and the settings: name, working value, display text.
  struct Parameter {
    std::string name;
    float working;
    std::string display;
  };
  std::vector<Parameter> parameters;
};

PassResult renderPass(const PassRequest& request);

// The names of the programs, and the working values after a program and
// settings, from a fresh instance (no audio).
std::vector<std::string> programNames();
std::vector<float> workingValuesAfter(std::int32_t program, const std::vector<std::string>& settings);
