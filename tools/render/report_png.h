#pragma once
// The picture of a run: input and output level and the gain reduction of
// each band and of the limiter over time.
#include <string>
#include <vector>

struct ReportSeries {
  double secondsPerPoint = 0.1;
  std::vector<float> inputPeakDb;
  std::vector<float> outputPeakDb;
  std::vector<float> reductionDb[4];  // High, Mid, Low, limiter; 0 or negative
};

struct ReportText {
  std::string title;     // file and program
  std::string subtitle;  // the summary figures
};

// Writes a PNG; answers an error text, empty on success.
std::string writeReportPng(const std::string& path, const ReportSeries& series, const ReportText& text);
