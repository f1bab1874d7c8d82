#include "tools/render/mastering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "params/parameters.h"
#include "tools/render/render_options.h"

namespace {

constexpr std::int32_t kLowestThrLimiter = 48;  // -24 dB
constexpr std::int32_t kQuietestMix = 240;      // -12 dB
constexpr int kMostPasses = 40;

struct Split {
  std::int32_t mixSteps;  // tenths of a decibel, each mix level lowered by this
  std::int32_t output;    // working value
};

Split split(std::int32_t gainMilliDb) {
  if (gainMilliDb >= 0) return {0, 24000 - gainMilliDb};
  const std::int32_t steps = (-gainMilliDb + 99) / 100;
  return {steps, 24000 - (steps * 100 + gainMilliDb)};
}

std::string text(double value, const char* format) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Remembers every rendered candidate, so none is rendered twice.
class Passes {
 public:
  Passes(const Measure& measure, std::string& error) : measure_(measure), error_(error) {}
  std::optional<Measurement> at(const Candidate& c) {
    if (auto it = seen_.find(c); it != seen_.end()) return it->second;
    if (count_ >= kMostPasses || !error_.empty()) return std::nullopt;
    ++count_;
    const std::optional<Measurement> m = measure_(c);
    if (!m) {
      if (error_.empty()) error_ = "a render failed";
      return std::nullopt;
    }
    seen_[c] = *m;
    return m;
  }
  int count() const { return count_; }
  bool exhausted() const { return count_ >= kMostPasses; }

 private:
  const Measure& measure_;
  std::string& error_;
  std::map<Candidate, Measurement> seen_;
  int count_ = 0;
};

struct Point {
  Candidate c;
  Measurement m;
};

// Moves the gain at a fixed limiter threshold until the loudness is within
// the tolerance: first as if the chain were linear (Output follows the
// limiter, so above 0 dB it is), then by secant steps kept inside the bracket
// found so far, and halving where a step would leave it.
std::optional<Point> solveLoudness(Passes& passes, double target, Candidate c, std::int32_t lowest, bool& met) {
  std::optional<Point> below, above, best;
  met = false;
  for (;;) {
    const std::optional<Measurement> m = passes.at(c);
    if (!m) return best;
    const Point p{c, *m};
    if (!best || std::fabs(m->lufs - target) < std::fabs(best->m.lufs - target)) best = p;
    if (std::fabs(m->lufs - target) <= kLoudnessToleranceLu) {
      met = true;
      return p;
    }
    if (!std::isfinite(m->lufs)) return best;  // silence: no gain makes it louder
    (m->lufs < target ? below : above) = p;
    double slope = 1.0;  // LU per dB
    if (below && above && above->c.gainMilliDb != below->c.gainMilliDb) {
      slope = (above->m.lufs - below->m.lufs) / ((above->c.gainMilliDb - below->c.gainMilliDb) / 1000.0);
      if (!(slope > 0.05)) slope = 1.0;
    }
    std::int32_t next = c.gainMilliDb + static_cast<std::int32_t>(std::lround((target - m->lufs) / slope * 1000.0));
    next = std::clamp(next, lowest, kHighestGainMilliDb);
    if (below && above) {
      const std::int32_t lo = std::min(below->c.gainMilliDb, above->c.gainMilliDb);
      const std::int32_t hi = std::max(below->c.gainMilliDb, above->c.gainMilliDb);
      if (hi - lo <= 1) return best;
      if (next <= lo || next >= hi) next = lo + (hi - lo) / 2;
    }
    if (next == c.gainMilliDb) return best;  // at the end of the range
    c.gainMilliDb = next;
  }
}

}  // namespace

std::int32_t lowestGainMilliDb(const StartingPoint& start) {
  const std::int32_t loudestMix = *std::max_element(std::begin(start.mix), std::end(start.mix));
  return -100 * (kQuietestMix - loudestMix);
}

std::vector<std::string> candidateSettings(const StartingPoint& start, const Candidate& candidate) {
  std::vector<std::string> settings;
  if (start.normalize) settings.push_back(formatSetting({kNormalize, 0.0f}));
  if (candidate.thrLimiter != start.thrLimiter)
    settings.push_back(formatSetting({kThrLimiter, static_cast<float>(candidate.thrLimiter)}));
  const Split s = split(candidate.gainMilliDb);
  if (s.mixSteps > 0) {
    for (int b = 0; b < 3; ++b)
      settings.push_back(formatSetting({kMixH + b, static_cast<float>(start.mix[b] + s.mixSteps)}));
  }
  settings.push_back(formatSetting({kOutput, static_cast<float>(s.output)}));
  return settings;
}

SearchResult searchTargets(const Targets& targets, const StartingPoint& start, const Measure& measure,
                           std::string& error) {
  SearchResult result;
  Passes passes(measure, error);
  const std::int32_t lowest = lowestGainMilliDb(start);
  Candidate c{start.thrLimiter, start.normalize ? 0 : 24000 - start.output};
  std::optional<Point> at;

  // Lower the limiter threshold by the excess true peak, then find the
  // loudness again, until the peaks fit under the ceiling or the limiter is
  // at its lowest.
  for (;;) {
    bool met = true;
    if (targets.lufs && targets.ceilingDbtp && c.gainMilliDb >= 0 && c.thrLimiter < kLowestThrLimiter) {
      // Where Output alone carries the level it scales what the limiter let
      // through, loudness and peaks alike, so one render tells where the
      // peaks will be at the target: too high, and the limiter comes down
      // before any render at the target.
      const std::optional<Measurement> m = passes.at(c);
      if (!m) break;
      const double shiftDb = *targets.lufs - m->lufs;
      const double gain = c.gainMilliDb + std::round(shiftDb * 1000.0);
      const double excessDb = m->truePeakDb + shiftDb - *targets.ceilingDbtp;
      if (std::isfinite(shiftDb) && gain >= 0 && gain <= kHighestGainMilliDb && excessDb > 0) {
        c.thrLimiter =
            std::min(kLowestThrLimiter, c.thrLimiter + std::max(1, static_cast<int>(std::ceil(excessDb * 2.0))));
        c.gainMilliDb = static_cast<std::int32_t>(gain);
        continue;
      }
    }
    if (targets.lufs) {
      at = solveLoudness(passes, *targets.lufs, c, lowest, met);
    } else if (const auto m = passes.at(c)) {
      at = Point{c, *m};
    } else {
      at.reset();
    }
    if (!at) break;
    result.loudnessMet = met;
    c = at->c;
    if (!targets.ceilingDbtp || at->m.truePeakDb <= *targets.ceilingDbtp) break;
    if (c.thrLimiter >= kLowestThrLimiter || passes.exhausted()) break;
    const double excessDb = at->m.truePeakDb - *targets.ceilingDbtp;
    c.thrLimiter = std::min(kLowestThrLimiter, c.thrLimiter + std::max(1, static_cast<int>(std::ceil(excessDb * 2.0))));
  }

  // Still above the ceiling: the limiter can do no more, so the level goes
  // down, and the loudness target gives way to the ceiling.
  while (at && targets.ceilingDbtp && at->m.truePeakDb > *targets.ceilingDbtp && !passes.exhausted() &&
         at->c.gainMilliDb > lowest) {
    Candidate lower = at->c;
    const double excessDb = at->m.truePeakDb - *targets.ceilingDbtp;
    lower.gainMilliDb =
        std::max(lowest, lower.gainMilliDb - static_cast<std::int32_t>(std::ceil(excessDb * 1000.0)) - 1);
    const auto m = passes.at(lower);
    if (!m) break;
    at = Point{lower, *m};
    if (targets.lufs) result.loudnessMet = std::fabs(m->lufs - *targets.lufs) <= kLoudnessToleranceLu;
  }

  result.passes = passes.count();
  if (!at) {
    result.loudnessMet = !targets.lufs;
    result.ceilingMet = !targets.ceilingDbtp;
    if (error.empty() && passes.exhausted())
      result.note = "the search stopped after " + std::to_string(kMostPasses) + " renders";
    return result;
  }
  result.chosen = at->c;
  result.reached = at->m;
  result.ceilingMet = !targets.ceilingDbtp || at->m.truePeakDb <= *targets.ceilingDbtp;
  const std::string reached = text(at->m.lufs, "%.2f LUFS") + " with true peak " + text(at->m.truePeakDb, "%.2f dBTP");
  if (!result.ceilingMet) {
    result.note = "cannot bring the true peak to " + text(*targets.ceilingDbtp, "%.1f dBTP") +
                  " with the effect's own parameters; closest reached: " + reached;
  } else if (!result.loudnessMet && targets.ceilingDbtp && at->c.thrLimiter >= kLowestThrLimiter) {
    result.note = "cannot reach " + text(*targets.lufs, "%.1f LUFS") + " under " +
                  text(*targets.ceilingDbtp, "%.1f dBTP") + " together; closest reached: " + reached;
  } else if (!result.loudnessMet) {
    result.note = "cannot reach " + text(*targets.lufs, "%.1f LUFS") +
                  " with Output (0 to +24 dB) and the mix levels (down to -12 dB); closest reached: " + reached;
  }
  if (passes.exhausted() && (!result.loudnessMet || !result.ceilingMet))
    result.note += " (the search stopped after " + std::to_string(kMostPasses) + " renders)";
  return result;
}
