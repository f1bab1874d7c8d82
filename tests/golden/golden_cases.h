#pragma once
// The case files of the whole-chain golden tests, read the same way by the
// native test and by the test of the real DLL. One case a line:
//   NAME rate=HZ block=N frames=N [PARAM=VALUE ...] [at=FRAME PARAM=VALUE ...] fnv1a64=HEX
// Parameters before the first "at=" are set before processing; those after
// an "at=" just before that frame. Names are the host's, a space written "_".
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace golden {

using Parameters = std::vector<std::pair<std::string, float>>;

struct Change {
  std::uint32_t at = 0;
  Parameters parameters;
};

struct GoldenCase {
  std::string name;
  float rate = 44100.0f;
  std::int32_t block = 512;
  std::uint32_t frames = 0;
  Parameters parameters;
  std::vector<Change> changes;
  std::uint64_t hash = 0;
};

inline std::vector<GoldenCase> loadCases(const std::string& path) {
  std::ifstream file(path);
  std::vector<GoldenCase> cases;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    GoldenCase c;
    words >> c.name;
    std::string word;
    while (words >> word) {
      const auto eq = word.find('=');
      const std::string key = word.substr(0, eq);
      const std::string value = word.substr(eq + 1);
      if (key == "rate") {
        c.rate = std::stof(value);
      } else if (key == "block") {
        c.block = std::stoi(value);
      } else if (key == "frames") {
        c.frames = static_cast<std::uint32_t>(std::stoul(value));
      } else if (key == "fnv1a64") {
        c.hash = std::stoull(value, nullptr, 16);
      } else if (key == "at") {
        c.changes.push_back({static_cast<std::uint32_t>(std::stoul(value)), {}});
      } else {
        (c.changes.empty() ? c.parameters : c.changes.back().parameters).emplace_back(key, std::stof(value));
      }
    }
    cases.push_back(c);
  }
  return cases;
}

}  // namespace golden
