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
  std::string input;
  std::string output;
  std::optional<std::string> program;  // number or name
  std::vector<std::string> settings;   // NAME=VALUE, applied in order after the program
  std::int32_t blockSize = 1024;
  bool floatOutput = false;
  bool force = false;
  bool compensate = true;
  std::optional<std::string> report;
  bool quiet = false;
};

// Either the options or a message for the user.
struct ParsedOptions {
  RenderOptions options;
  std::string error;
  bool help = false;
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

// A program by number 0..14 or by name (without case); -1 when unknown.
std::int32_t findProgram(const std::string& text, const std::vector<std::string>& programNames);

extern const char* const kRenderUsage;
