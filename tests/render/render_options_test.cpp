/*
 * Checks how texts become render settings, using tables of inputs and expected results without
 * rendering audio. parseSetting turns one NAME=VALUE text into a parameter index and a working
 * value, findProgram looks up a number or name in a list, and parseRenderOptions sorts the
 * command-line arguments into options. The parsed options keep the settings and the program as
 * plain text, so what those texts mean is tested apart from the command line. Failures come back
 * as an error string, and an empty string means success.
 */
#include <gtest/gtest.h>

#include "params/parameters.h"
#include "tools/render/render_options.h"

namespace {

// One accepted text, the parameter it must select and the exact working value it must give.
struct SettingCase {
  const char* text;
  std::int32_t index;
  float working;
};

// Decibel texts are converted to each parameter's own steps. A threshold counts half decibels
// downwards, so -10.5 dB is 21; a mix level counts tenths from 120, so -3 dB is 120 + 30 = 150;
// Output counts thousandths from 24000, so +2.5 dB is 24000 - 2500 = 21500. A ratio of 4:1 becomes
// (4 - 1) / 19. Names match without regard to spaces or case.
TEST(RenderSettings, WorkingValuesAndDisplayUnits) {
  const SettingCase cases[] = {
      {"ThrH=20", kThrH, 20.0f},
      {"ThrH=-10dB", kThrH, 20.0f},
      {"thr h=-10.5 dB", kThrH, 21.0f},
      {"ThrLimiter=-6dB", kThrLimiter, 12.0f},
      {"MixM=-3dB", kMixM, 150.0f},
      {"MixL=+1.5dB", kMixL, 105.0f},
      {"MixH=-10.1dB", kMixH, 221.0f},
      {"Output=+2.5dB", kOutput, 21500.0f},
      {"Output=0dB", kOutput, 24000.0f},
      {"RatioL=4:1", kRatioL, 3.0f / 19.0f},
      {"RatioM=0.5", kRatioM, 0.5f},
      {"LookAhead=off", kLookAhead, 0.0f},
      {"Bypass=On", kBypass, 1.0f},
      {"High On=0", kHighOn, 0.0f},
      {"ZoomMaster=7", kZoomMaster, 7.0f},
      // The ends of each parameter's own range.
      {"ThrH=0", kThrH, 0.0f},
      {"ThrH=-36dB", kThrH, 72.0f},
      {"ThrLimiter=-24dB", kThrLimiter, 48.0f},
      {"ZoomH=20", kZoomH, 20.0f},
      {"MixH=-12dB", kMixH, 240.0f},
      {"Output=+24dB", kOutput, 0.0f},
      {"RatioH=20:1", kRatioH, 1.0f},
  };
  for (const SettingCase& c : cases) {
    const SettingResult r = parseSetting(c.text);
    EXPECT_EQ(r.error, "") << c.text;
    EXPECT_EQ(r.setting.index, c.index) << c.text;
    // The comparison is exact, so a converted value has to land on its step and not merely near
    // it.
    EXPECT_EQ(r.setting.workingValue, c.working) << c.text;
  }
}

// The range and step checks apply after conversion: -10.3 dB would be threshold step 20.6, and
// -24.5 dB would be limiter step 49 where 48 is the last. A plain 0.5 is refused for a threshold
// although a ratio accepts it.
TEST(RenderSettings, RejectsWhatTheEffectWouldMisread) {
  const char* bad[] = {
      "ThrH",                                          // no value
      "Thrx=3",                                        // unknown name
      "ThrH=-40dB",                                    // beyond the range
      "ThrH=0.5",                                      // a fraction would be read as a normalised host value
      "ThrH=-10.3dB",                                  // between two steps
      "ThrH=abc",     "LookAhead=maybe", "ZoomH=3dB",  // no decibel scale
      "RatioH=25:1",  "Output=-1dB",     "---=1",        "MixM=3Hz", "ThrLimiter=-24.5dB",
      "ZoomH=21",     "MixH=241",        "Output=24001", "ThrH=-1",  // one step past the range
  };
  for (const char* text : bad) EXPECT_NE(parseSetting(text).error, "") << text;
}

// Numbers count from zero, so with three names "2" is the last program and "3" is already outside.
// A name matches without regard to case or spaces, and -1 stands for no match.
TEST(RenderSettings, ProgramsByNumberOrName) {
  const std::vector<std::string> names = {"Init", "Mastering 1", "Heavy"};
  EXPECT_EQ(findProgram("2", names), 2);
  EXPECT_EQ(findProgram("mastering1", names), 1);
  EXPECT_EQ(findProgram("HEAVY", names), 2);
  EXPECT_EQ(findProgram("3", names), -1);
  EXPECT_EQ(findProgram("-1", names), -1);
  EXPECT_EQ(findProgram("Loud", names), -1);
}

// Covers a single output file, a folder of outputs, rejected lines and the two texts that end
// parsing early.
TEST(RenderOptions, CommandLine) {
  ParsedOptions p = parseRenderOptions({"in.wav", "--program", "Heavy", "--set", "ThrH=20", "out.flac", "--float",
                                        "--block", "7", "--report", "r.png", "--no-compensate", "--set=MixM=-3dB"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.inputs, std::vector<std::string>{"in.wav"});
  EXPECT_EQ(p.options.output, "out.flac");
  EXPECT_EQ(*p.options.program, "Heavy");
  // Both spellings, "--set X" and "--set=X", add to one list in command-line order.
  EXPECT_EQ(p.options.settings, (std::vector<std::string>{"ThrH=20", "MixM=-3dB"}));
  EXPECT_EQ(p.options.blockSize, 7);
  EXPECT_TRUE(p.options.floatOutput);
  EXPECT_FALSE(p.options.compensate);
  EXPECT_EQ(*p.options.report, "r.png");
  // Options that were not given stay empty, so a caller can tell them from a given value such as
  // 0.
  EXPECT_FALSE(p.options.targetLufs || p.options.truePeakCeilingDb || p.options.album || p.options.outputDir);
  EXPECT_GE(p.options.jobs, 1u);

  // With -o, every positional argument is an input, so b.flac is read here and not taken as the
  // output name. The value "-14" follows its option and is not mistaken for another option.
  p = parseRenderOptions({"a.wav", "dir", "b.flac", "-o", "out", "--album", "--target-lufs", "-14",
                          "--true-peak-ceiling=-1", "--jobs", "3", "--json", "-", "--format", "flac"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.inputs, (std::vector<std::string>{"a.wav", "dir", "b.flac"}));
  EXPECT_EQ(*p.options.outputDir, "out");
  EXPECT_TRUE(p.options.album);
  EXPECT_EQ(*p.options.targetLufs, -14.0);
  EXPECT_EQ(*p.options.truePeakCeilingDb, -1.0);
  EXPECT_EQ(p.options.jobs, 3u);
  EXPECT_EQ(*p.options.json, "-");
  EXPECT_EQ(*p.options.format, "flac");

  struct Bad {
    std::vector<std::string> args;
    const char* names;  // what the message must name
  };
  // Each line breaks one rule, such as a missing output, a missing value, or a number just outside
  // its range. The --format line fails here with a single output file, while the same option
  // passes above together with -o.
  const Bad bad[] = {
      {{"in.wav"}, "output"},
      {{"a", "b", "c"}, "output"},
      {{"a", "b", "--block", "0"}, "--block"},
      {{"a", "b", "--set"}, "--set"},
      {{"a", "b", "--loud"}, "--loud"},
      {{"a", "b", "--target-lufs", "-70.5"}, "--target-lufs"},
      {{"a", "b", "--target-lufs", "0.1"}, "--target-lufs"},
      {{"a", "b", "--true-peak-ceiling", "0.5"}, "--true-peak-ceiling"},
      {{"a", "b", "--jobs", "0"}, "--jobs"},
      {{"a", "b", "--format", "flac"}, "--format"},
      {{"-o", "out"}, "input"},
      {{"a", "-o", "out", "--album"}, "--album"},
  };
  for (const Bad& b : bad) {
    const std::string error = parseRenderOptions(b.args).error;
    // Only the named part of the message is checked, so the wording may change as long as it still
    // points at the culprit.
    EXPECT_NE(error.find(b.names), std::string::npos) << error;
  }
  // Help and version share the help flag and need no input or output; the text to print tells them
  // apart.
  p = parseRenderOptions({"--help"});
  EXPECT_TRUE(p.help);
  EXPECT_NE(p.text.find("Examples:"), std::string::npos);
  EXPECT_NE(p.text.find("--target-lufs"), std::string::npos);
  p = parseRenderOptions({"--version"});
  EXPECT_TRUE(p.help);
  EXPECT_EQ(p.text, std::string(kRenderVersion) + "\n");
}

}  // namespace
