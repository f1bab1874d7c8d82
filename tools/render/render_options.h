#pragma once
// Command-line options of the offline renderer, and the translation of a
// parameter setting given by name into the working value the effect takes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ParameterSetting {
  std::int32_t index;
  float workingValue;
};

struct RenderOptions {
  std::vector<std::string> inputs;  // files or folders
  std::string output;               // the output file of a single render; empty with outputDir
  std::optional<std::string> outputDir;
  std::optional<std::string> program;  // number or name
  std::vector<std::string> settings;   // NAME=VALUE, applied in order after the program
  std::int32_t blockSize = 1024;
  bool floatOutput = false;
  bool force = false;
  bool compensate = true;
  std::optional<std::string> report;
  bool quiet = false;
  std::optional<double> targetLufs;
  std::optional<double> truePeakCeilingDb;
  bool album = false;
  unsigned jobs = 1;
  std::optional<std::string> json;    // a file, or "-" for standard output
  std::optional<std::string> format;  // output container for a batch, by extension
};

// Either the options or a message for the user; `text` holds the help or the
// version when one was asked for.
struct ParsedOptions {
  RenderOptions options;
  std::string error;
  bool help = false;
  std::string text;
};

ParsedOptions parseRenderOptions(const std::vector<std::string>& args);

// "ThrH=20" (working value) or "ThrH=-10dB", "RatioM=3:1", "LookAhead=off"
// (display units). Names are matched without case and without spaces.
// Answers the setting, or an error text.
struct SettingResult {
  ParameterSetting setting{};
  std::string error;
};
SettingResult parseSetting(const std::string& text);

// The text parseSetting reads back as exactly this setting, in display units
// where the parameter has them ("Output=+3.250dB", "MixH=-0.4dB", "Normalize=off").
std::string formatSetting(ParameterSetting setting);

// A program by number 0..14 or by name (without case); -1 when unknown.
std::int32_t findProgram(const std::string& text, const std::vector<std::string>& programNames);

extern const char* const kRenderVersion;
