#pragma once
// The picture of a run, drawn with cairo: short-term loudness in and out
// against the target, peaks against the ceiling, and the gain reduction of
// each band and of the limiter, for one file or an album laid end to end.
#include <optional>
#include <string>
#include <vector>

#include "tools/render/render_pass.h"

struct ReportTrack {
  std::string name;
  LevelSeries input, output;
  std::vector<float> reductionDb[4];  // High, Mid, Low, limiter
};

struct ReportData {
  std::string title;
  std::vector<std::string> header;  // lines under the title: program, settings, figures
  std::vector<ReportTrack> tracks;
  std::optional<double> targetLufs;
  std::optional<double> ceilingDbtp;
};

// Writes PNG, SVG or PDF by the path's extension; answers an error text,
// empty on success.
std::string writeReport(const std::string& path, const ReportData& data);
