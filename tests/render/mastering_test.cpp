#include "tools/render/mastering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "params/parameters.h"
#include "tools/render/audio_format.h"
#include "tools/render/render_options.h"

namespace {

// A stand-in for the chain: the limiter holds peaks at its threshold plus
// an overshoot, loudness follows the gain, and loses what the limiter takes
// away; the mix levels feed the limiter, Output follows it.
struct ModelChain {
  ModelChain(double lufs, double peak) : lufsAtUnity(lufs), peakAtUnity(peak) {}
  double lufsAtUnity;        // loudness with Output 0 dB and the limiter idle
  double peakAtUnity;        // sample peak of the mix, dBFS
  double overshootDb = 0.4;  // true peak above the limited sample peak
  int renders = 0;
  std::map<Candidate, int> seen;

  std::optional<Measurement> operator()(const Candidate& c) {
    ++renders;
    ++seen[c];
    const double gainDb = c.gainMilliDb / 1000.0;
    const double mixDb = std::min(0.0, gainDb);  // below 0 dB the mix levels carry it
    const double outputDb = gainDb - mixDb;      // and Output the remainder
    const double thresholdDb = -c.thrLimiter / 2.0;
    const double peak = peakAtUnity + mixDb;
    const double limitedBy = std::max(0.0, peak - thresholdDb);
    const double lufs = lufsAtUnity + gainDb - 0.3 * limitedBy;
    const double truePeak = std::min(peak, thresholdDb) + outputDb + overshootDb;
    return Measurement{lufs, truePeak};
  }
};

StartingPoint startAt(std::int32_t thrLimiter, std::int32_t output = 24000, bool normalize = false) {
  StartingPoint s;
  s.thrLimiter = thrLimiter;
  s.output = output;
  s.normalize = normalize;
  return s;
}

TEST(Mastering, MeetsBothTargetsByLoweringTheLimiterAndRaisingOutput) {
  struct Case {
    double lufsAtUnity, peakAtUnity, target, ceiling;
    bool normalize;
  };
  const Case cases[] = {
      {-20, -3, -14, -1, false},     // louder: Output up, then the limiter down for the peaks
      {-20, -3, -14, -1, true},      // the same from a program with the normalizer on
      {-10, -0.5, -16, -1, false},   // quieter: the mix levels come down
      {-23, -12, -14, -1, false},    // much louder, peaks far below
      {-14.02, -2, -14, -1, false},  // already there
  };
  for (const Case& c : cases) {
    ModelChain chain{c.lufsAtUnity, c.peakAtUnity};
    std::string error;
    const Targets targets{c.target, c.ceiling};
    const SearchResult r = searchTargets(targets, startAt(2, 24000, c.normalize), std::ref(chain), error);
    SCOPED_TRACE(c.target);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(r.loudnessMet) << r.note;
    EXPECT_TRUE(r.ceilingMet) << r.note;
    EXPECT_LE(std::fabs(r.reached.lufs - c.target), kLoudnessToleranceLu);
    EXPECT_LE(r.reached.truePeakDb, c.ceiling);
    EXPECT_EQ(r.note, "");
    EXPECT_LE(r.passes, 12);
    EXPECT_EQ(r.passes, chain.renders);
    for (const auto& [candidate, count] : chain.seen) EXPECT_EQ(count, 1) << "a candidate rendered twice";
    // The answer is a measured candidate, reported as measured.
    const Measurement m = *chain(r.chosen);
    EXPECT_EQ(m.lufs, r.reached.lufs);
  }
}

TEST(Mastering, SaysPlainlyWhatItCouldNotReach) {
  std::string error;
  // The limiter at -24 dB still leaves peaks 0.4 dB above it, and -2 LUFS
  // needs more than Output's 24 dB: the ceiling wins and the loudness gives way.
  ModelChain tooLoud{-30, -6};
  SearchResult r = searchTargets(Targets{-2.0, -6.0}, startAt(0), std::ref(tooLoud), error);
  EXPECT_FALSE(r.loudnessMet);
  EXPECT_TRUE(r.ceilingMet);
  EXPECT_NE(r.note.find("closest reached"), std::string::npos) << r.note;

  // Quieter than the mix levels can go.
  ModelChain loud{-5, -1};
  r = searchTargets(Targets{-40.0, std::nullopt}, startAt(0), std::ref(loud), error);
  EXPECT_FALSE(r.loudnessMet);
  EXPECT_EQ(r.chosen.gainMilliDb, lowestGainMilliDb(startAt(0)));
  EXPECT_NE(r.note.find("cannot reach -40.0 LUFS"), std::string::npos) << r.note;

  // A ceiling alone: the limiter comes down first, Output stays.
  ModelChain peaky{-12, -0.5};
  r = searchTargets(Targets{std::nullopt, -1.0}, startAt(0), std::ref(peaky), error);
  EXPECT_TRUE(r.ceilingMet);
  EXPECT_GT(r.chosen.thrLimiter, 0);
  EXPECT_EQ(r.chosen.gainMilliDb, 0);

  // A render that fails stops the search with its error.
  int calls = 0;
  const Measure failing = [&](const Candidate&) -> std::optional<Measurement> {
    ++calls;
    return std::nullopt;
  };
  error.clear();
  searchTargets(Targets{-14.0, std::nullopt}, startAt(0), failing, error);
  EXPECT_NE(error, "");
  EXPECT_EQ(calls, 1);
}

TEST(Mastering, CandidatesBecomeSettingsThatReadBack) {
  StartingPoint start = startAt(4, 24000, true);
  start.mix[1] = 150;  // MixM at -3 dB: the mix levels move together from where they are
  const Candidate quieter{9, -2345};
  const std::vector<std::string> settings = candidateSettings(start, quieter);
  const std::vector<std::string> expected = {"Normalize=off", "ThrLimiter=-4.5dB", "MixH=-2.4dB",
                                             "MixM=-5.4dB",   "MixL=-2.4dB",       "Output=+0.055dB"};
  EXPECT_EQ(settings, expected);
  EXPECT_EQ(lowestGainMilliDb(start), -9000);
  EXPECT_EQ(candidateSettings(startAt(4), Candidate{4, 3250}), std::vector<std::string>{"Output=+3.250dB"});

  // Every step of the parameters the search moves reads back exactly.
  for (std::int32_t index : {kThrLimiter, kMixH, kOutput, kNormalize}) {
    const int top = index == kThrLimiter ? 48 : index == kMixH ? 240 : index == kOutput ? 24000 : 1;
    for (int w = 0; w <= top; ++w) {
      const std::string text = formatSetting({index, static_cast<float>(w)});
      const SettingResult r = parseSetting(text);
      ASSERT_EQ(r.error, "") << text;
      ASSERT_EQ(r.setting.index, index) << text;
      ASSERT_EQ(r.setting.workingValue, static_cast<float>(w)) << text;
    }
  }
}

TEST(OutputFormat, ContainerAndSampleFormat) {
  struct Case {
    int input;
    const char* path;
    bool floatOutput, batch;
    int expected;  // 0: refused
    const char* expectedPath;
  };
  const Case cases[] = {
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.wav", false, false, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.wav"},
      {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, "o.wav", false, false, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, "o.wav"},
      {SF_FORMAT_RF64 | SF_FORMAT_PCM_16, "o.wav", false, false, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, "o.wav"},
      {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "o.wav", false, false, SF_FORMAT_WAV | SF_FORMAT_PCM_24, "o.wav"},
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.flac", false, false, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "o.flac"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.flac", true, false, 0, ""},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.aiff", true, false, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "o.aiff"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o", false, false, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o"},
      {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "o.wav", false, false, SF_FORMAT_WAV | SF_FORMAT_PCM_24, "o.wav"},
      {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "o.ogg", false, true, SF_FORMAT_OGG | SF_FORMAT_VORBIS, "o.ogg"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.ogg", false, false, SF_FORMAT_OGG | SF_FORMAT_VORBIS, "o.ogg"},
      // Opus takes 48 kHz, not 44.1: a batch falls back to WAV, a named file is refused.
      {SF_FORMAT_OGG | SF_FORMAT_OPUS, "d/o.opus", false, true, SF_FORMAT_WAV | SF_FORMAT_PCM_24, "d/o.wav"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.opus", false, false, 0, ""},
  };
  for (const Case& c : cases) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = c.input;
    info.frames = 1000;
    const OutputFormat f = chooseOutputFormat(info, c.path, c.floatOutput, c.batch);
    SCOPED_TRACE(c.path);
    EXPECT_EQ(f.error.empty() ? f.format : 0, c.expected) << f.error;
    if (c.expected) {
      EXPECT_EQ(f.path, c.expectedPath);
    }
  }
  // Past 4 GB of samples a WAV becomes RF64.
  SF_INFO big{};
  big.samplerate = 48000;
  big.channels = 2;
  big.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  big.frames = 48000LL * 3600 * 7;
  EXPECT_EQ(chooseOutputFormat(big, "o.wav", false, false).format, SF_FORMAT_RF64 | SF_FORMAT_PCM_24);
}

}  // namespace
