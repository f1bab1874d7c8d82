#pragma once
// The search for the effect's own settings that bring a render to a loudness
// target under a true-peak ceiling. The chain is not linear (compressors and
// limiter react to level), so every candidate is rendered and measured; the
// search only decides which candidate comes next.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct Targets {
  std::optional<double> lufs;
  std::optional<double> ceilingDbtp;
};

// How close the integrated loudness must come to the target.
constexpr double kLoudnessToleranceLu = 0.05;

// The working values the search starts from (after program and settings).
struct StartingPoint {
  std::int32_t thrLimiter = 0;  // 0..48, half decibels below 0 dB
  std::int32_t mix[3] = {120, 120, 120};
  std::int32_t output = 24000;  // thousandths of a decibel below +24 dB
  bool normalize = false;
};

// One candidate: the limiter threshold and one level `gainMilliDb`, carried
// by Output where it is 0 dB or more, and below that by the three mix levels
// moved down together (Output cannot go under 0 dB) with Output making up
// the remainder of a tenth of a decibel.
struct Candidate {
  std::int32_t thrLimiter = 0;
  std::int32_t gainMilliDb = 0;
  bool operator<(const Candidate& o) const {
    return thrLimiter != o.thrLimiter ? thrLimiter < o.thrLimiter : gainMilliDb < o.gainMilliDb;
  }
  bool operator==(const Candidate& o) const { return thrLimiter == o.thrLimiter && gainMilliDb == o.gainMilliDb; }
};

// The settings, as NAME=VALUE texts for --set, that realise a candidate.
std::vector<std::string> candidateSettings(const StartingPoint& start, const Candidate& candidate);

// The lowest gain a candidate can carry: the mix levels down to -12 dB.
std::int32_t lowestGainMilliDb(const StartingPoint& start);
constexpr std::int32_t kHighestGainMilliDb = 24000;

struct Measurement {
  double lufs;
  double truePeakDb;
};

struct SearchResult {
  Candidate chosen;
  Measurement reached{};
  bool loudnessMet = true;
  bool ceilingMet = true;
  int passes = 0;
  std::string note;  // why a target was missed, for the user
};

// Renders one candidate and measures it; answers nothing when the render failed.
using Measure = std::function<std::optional<Measurement>(const Candidate&)>;

// Finds the candidate; `error` is set when a render failed.
SearchResult searchTargets(const Targets& targets, const StartingPoint& start, const Measure& measure,
                           std::string& error);
