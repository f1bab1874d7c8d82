// Parameter values and texts through the AEffect record: the dual-scale rule,
// the read-back values, the Normalize follow-up and the three texts.
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/support/plugin_fixture.h"

namespace orvalis::plugintest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool sameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

struct Texts {
  const char* name;
  const char* display;
  const char* label;
};

// Program 0 ("Init") right after construction.
const Texts kInitTexts[31] = {
    {"High On   ", "On", "   "},    {"Mid On    ", "On", "   "},    {"Low On    ", "On", "   "},
    {"ThrH      ", "-10.0", "dB "}, {"ThrM      ", "-10.0", "dB "}, {"ThrL      ", "-10.0", "dB "},
    {"RatioH    ", "3.0", "   "},   {"RatioM    ", "3.0", "   "},   {"RatioL    ", "3.0", "   "},
    {"ZoomMaster", " 2", "   "},    {"ZoomH     ", " 2", "   "},    {"ZoomM     ", " 2", "   "},
    {"ZoomL     ", " 2", "   "},    {"MixH      ", "0.0", "dB "},   {"MixM      ", "0.0", "dB "},
    {"MixL      ", "0.0", "dB "},   {"ThrLimiter", "-4.5", "dB "},  {"Output    ", "0.00", "dB "},
    {"---       ", "---", "---"},   {"LookAhead ", "On", "   "},    {"Normalize ", "Off", "   "},
    {"Dither    ", "Off", "   "},   {"Bypass    ", "Off", "   "},   {" --- ", " --- ", " --- "},
    {" --- ", " --- ", " --- "},    {" --- ", " --- ", " --- "},    {" --- ", " --- ", " --- "},
    {" --- ", " --- ", " --- "},    {" --- ", " --- ", " --- "},    {" --- ", " --- ", " --- "},
    {" --- ", " --- ", " --- "},
};

using ParameterTextTest = PluginTest;

TEST_F(ParameterTextTest, InitProgramTexts) {
  for (std::int32_t i = 0; i < 31; ++i) {
    SCOPED_TRACE("parameter " + std::to_string(i));
    EXPECT_EQ(fx.paramName(i), kInitTexts[i].name);
    EXPECT_EQ(fx.paramDisplay(i), kInitTexts[i].display);
    EXPECT_EQ(fx.paramLabel(i), kInitTexts[i].label);
  }
}

TEST_F(ParameterTextTest, IndicesOutsideTheTableAnswerDashes) {
  for (std::int32_t index : {-1, 31, 40, INT_MAX, INT_MIN}) {
    SCOPED_TRACE("index " + std::to_string(index));
    EXPECT_EQ(fx.paramName(index), " --- ");
    EXPECT_EQ(fx.paramDisplay(index), " --- ");
    EXPECT_EQ(fx.paramLabel(index), " --- ");
  }
}

// One value sent by the host (or by setProgram, in the working scale), the
// text shown for it and the value the host reads back.
struct ValueCase {
  std::int32_t index;
  float sent;
  const char* display;
  float readBack;
};

std::ostream& operator<<(std::ostream& out, const ValueCase& c) {
  return out << "parameter " << c.index << " set to " << c.sent;
}

const ValueCase kValueCases[] = {
    // Thresholds: strictly between 0 and 1 is normalised; 0 and exactly 1 are working values.
    {3, 20.0f, "-10.0", 20.0f / 72},
    {3, 0.0f, "-0.0", 0.0f},
    {3, 0.5f, "-18.0", 0.5f},
    {3, 1.0f, "-0.5", 1.0f / 72},
    {3, 0.99999f, "-36.0", 0.99999f},
    {16, 48.0f, "-24.0", 0.99999f},
    {16, 9.0f, "-4.5", 9.0f / 48},
    // Ratios are always scaled and quantised to steps of 1/38.
    {6, 0.105f, "3.0", 4.0f / 38},
    {7, 3.0f / 38, "2.5", 3.0f / 38},
    {8, 1.0f, "20.0", 1.0f},
    {6, 0.0f, "1.0", 0.0f},
    {9, 20.0f, "20", 0.99999f},
    {9, 0.5f, "10", 0.5f},
    {10, 0.5f, "10", 0.5f},
    {13, 0.0f, "12.0", 0.0f},
    {14, 150.0f, "-3.0", 150.0f / 240},
    {15, 240.0f, "-12.0", 0.99999f},
    {14, 0.5f, "0.0", 0.5f},
    {17, 24000.0f, "0.00", 0.99999f},
    {17, 0.99999f, "0.00", 0.99999f},
    {17, 0.0f, "24.00", 0.0f},
    {17, 0.5f, "12.00", 0.5f},
    // Switches: unscaled floats, or truncated for Normalize, Dither and Bypass.
    {19, 0.99999f, "Off", 0.99999f},
    {19, 1.0f, "On", 1.0f},
    {0, 0.5f, "Off", 0.5f},
    {0, 1.0f, "On", 1.0f},
    {0, -1.0f, "On", -1.0f},
    {0, kNaN, "Off", kNaN},
    {1, kNaN, "Off", kNaN},
    {2, 1e30f, "On", 1e30f},
    {2, -kInf, "On", -kInf},
    {20, 0.5f, "Off", 0.0f},
    {20, 1.0f, "On", 1.0f},
    {21, 0.5f, "Off", 0.0f},
    {21, 1.0f, "On", 1.0f},
    {22, 1.0f, "On", 1.0f},
    {22, -1.0f, "On", -1.0f},
    // The spare the editor uses carries any float, unscaled; the others store nothing readable.
    {18, 15.849309921264648f, "---", 15.849309921264648f},
    {23, 5.0f, " --- ", 0.0f},
    {23, 0.7f, " --- ", 0.0f},
};

class ParameterValueTest : public PluginTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ParameterValueTest, DisplayAndReadBack) {
  const ValueCase& c = GetParam();
  fx.setParameter(c.index, c.sent);
  EXPECT_EQ(fx.paramDisplay(c.index), c.display);
  const float readBack = fx.getParameter(c.index);
  EXPECT_TRUE(sameFloat(readBack, c.readBack) || std::fabs(readBack - c.readBack) <= 1e-7f)
      << "read back " << readBack << ", expected " << c.readBack;
  EXPECT_TRUE(host::hostLog().automations.empty()) << "a host's own change must not come back as automation";
}

INSTANTIATE_TEST_SUITE_P(Table, ParameterValueTest, ::testing::ValuesIn(kValueCases));

using ParameterTest = PluginTest;

TEST_F(ParameterTest, ReadBackValueSentBackIsTheSame) {
  for (std::int32_t index : {3, 9, 13, 16, 17}) {
    const std::string before = fx.paramDisplay(index);
    fx.setParameter(index, fx.getParameter(index));
    EXPECT_EQ(fx.paramDisplay(index), before) << "parameter " << index;
  }
  fx.setParameter(17, 24000.0f);
  fx.setParameter(17, fx.getParameter(17));
  EXPECT_EQ(fx.paramDisplay(17), "0.00");
}

TEST_F(ParameterTest, IndexOutsideTheTableStoresNothing) {
  std::vector<float> values;
  std::vector<std::string> displays;
  for (std::int32_t i = 0; i < 31; ++i) {
    values.push_back(fx.getParameter(i));
    displays.push_back(fx.paramDisplay(i));
  }
  for (std::int32_t index : {31, 40, -1, INT_MAX, INT_MIN}) {
    fx.setParameter(index, 5.0f);
    EXPECT_EQ(fx.getParameter(index), 0.0f) << "index " << index;
  }
  for (std::int32_t i = 0; i < 31; ++i) {
    EXPECT_TRUE(sameFloat(fx.getParameter(i), values[i])) << "parameter " << i;
    EXPECT_EQ(fx.paramDisplay(i), displays[i]) << "parameter " << i;
  }
}

TEST_F(ParameterTest, SwitchingNormalizeOnStartsAt24dBAndLeavesTheProgramOutput) {
  fx.setParameter(20, 1.0f);
  EXPECT_EQ(fx.paramDisplay(17), "24.00");
  EXPECT_EQ(fx.getParameter(17), 0.0f);
  // The +24 dB start is live only: program 0 still holds Output 24000.
  fx.setParameter(20, 0.0f);
  fx.setProgram(1);
  fx.setProgram(0);
  EXPECT_EQ(fx.paramDisplay(17), "0.00");
}

TEST_F(ParameterTest, LimiterThresholdDrivesOutputOnlyWhileNormalizing) {
  fx.setParameter(16, 20.0f);
  EXPECT_EQ(fx.paramDisplay(17), "0.00");

  fx.setParameter(20, 1.0f);
  fx.setParameter(16, 9.0f);
  EXPECT_EQ(fx.paramDisplay(16), "-4.5");
  EXPECT_EQ(fx.paramDisplay(17), "4.50");  // Output 19500
  // From the host value 0.5 the threshold is 24, the Output follows 24.5.
  fx.setParameter(16, 0.5f);
  EXPECT_EQ(fx.paramDisplay(16), "-12.0");
  EXPECT_EQ(fx.paramDisplay(17), "12.25");
  // Normalize off: the Output stays where the follow-up left it.
  fx.setParameter(20, 0.0f);
  fx.setParameter(16, 20.0f);
  EXPECT_EQ(fx.paramDisplay(17), "12.25");
}

TEST_F(ParameterTest, HostChangesAndProgramLoadsAreNotEchoedAsAutomation) {
  fx.setParameter(3, 36.0f);
  fx.setProgram(2);
  EXPECT_TRUE(host::hostLog().automations.empty());
}

// A host Mix so small that it scales below 1 is stored as 0, like the live
// value; stored unrounded it would read as normalised when the program is
// loaded again.
TEST_F(ParameterTest, TinyMixIsStoredInTheProgramAsItsLiveValue) {
  struct Case {
    float sent;
    const char* afterReload;
  };
  for (const Case& c : {Case{0.001f, "12.0"}, Case{0.004f, "11.9"}}) {
    fx.setProgram(0);
    fx.setParameter(13, c.sent);
    fx.setProgram(1);
    fx.setProgram(0);
    EXPECT_EQ(fx.paramDisplay(13), c.afterReload) << "MixH sent as " << c.sent;
  }
}

}  // namespace
}  // namespace orvalis::plugintest
