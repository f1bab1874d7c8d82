#pragma once
// The case files of the whole-chain golden tests, read the same way by the
// native test and by the test of the real DLL. One case a line:
//   NAME rate=HZ block=N frames=N [PARAM=VALUE ...] [at=FRAME PARAM=VALUE ...] fnv1a64=HEX
// Parameters before the first "at=" are set before processing; those after
// an "at=" just before that frame. Names are the host's, a space written "_".
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/golden/golden_signal.h"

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

// Runs a case: the golden input in blocks of the case's size, split where a
// parameter change falls, change(parameters) called before the frame it is
// set at, process(io, frames) processing in place. Returns the output's hash.
template <class ApplyChange, class Process>
std::uint64_t hashCaseOutput(const GoldenCase& c, ApplyChange change, Process process) {
  std::vector<float> left(static_cast<std::size_t>(c.block)), right(left.size());
  Fnv1a hash;
  auto next = c.changes.begin();
  for (std::uint32_t first = 0, n = 0; first < c.frames; first += n) {
    for (; next != c.changes.end() && next->at <= first; ++next) change(next->parameters);
    const std::uint32_t end = next != c.changes.end() ? std::min(next->at, c.frames) : c.frames;
    n = std::min<std::uint32_t>(static_cast<std::uint32_t>(c.block), end - first);
    for (std::uint32_t i = 0; i < n; ++i) {
      const Frame f = goldenInput(first + i);
      left[i] = f.left;
      right[i] = f.right;
    }
    float* io[2] = {left.data(), right.data()};
    process(io, static_cast<std::int32_t>(n));
    for (std::uint32_t i = 0; i < n; ++i) {
      hash.add(left[i]);
      hash.add(right[i]);
    }
  }
  return hash.value();
}

}  // namespace golden
