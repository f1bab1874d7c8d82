// What a careless or hostile host can send: any opcode, null and odd
// pointers, indices out of range, non-finite and huge values, bad rates.
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/support/plugin_fixture.h"

namespace orvalis::plugintest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The requests that answer something other than 0; every other opcode 0..255
// must answer 0.
VstIntPtr expectedAnswer(std::int32_t opcode, bool withPointer) {
  switch (opcode) {
    case effGetProgram:
      return 0;
    case effIdentify:
      return fourCharCode('N', 'v', 'E', 'f');
    default:
      return withPointer && opcode == effEditGetRect && pluginHasEditor() ? -1 : 0;  // -1: any non-zero
  }
}

struct OpcodeCall {
  std::int32_t index;
  VstIntPtr value;
  float opt;
};

const OpcodeCall kOpcodeCalls[] = {
    {0, 0, 0.0f},
    {-1, -1, -1.0f},
    {INT_MAX, std::numeric_limits<VstIntPtr>::max(), kNaN},
    {INT_MIN, std::numeric_limits<VstIntPtr>::min(), -kInf},
};

using HostileInputTest = PluginTest;

TEST_F(HostileInputTest, EveryOpcodeWithNullPointer) {
  for (const OpcodeCall& call : kOpcodeCalls) {
    for (std::int32_t opcode = 0; opcode < 256; ++opcode) {
      if (opcode == effClose) continue;  // deletes the instance
      const VstIntPtr answer = fx.dispatch(opcode, call.index, call.value, nullptr, call.opt);
      EXPECT_EQ(answer, expectedAnswer(opcode, false)) << "opcode " << opcode << " index " << call.index;
    }
  }
  EXPECT_EQ(fx.get()->magic, kEffectMagic);
  EXPECT_EQ(fx.program(), 0);
  EXPECT_EQ(fx.programName(), "Init");
  EXPECT_EQ(fx.paramDisplay(3), "-10.0");
}

TEST_F(HostileInputTest, EveryOpcodeWithABuffer) {
  // A terminated 255-character text in a 256-byte buffer: long enough for any
  // text request, and a program name far over the limit.
  alignas(16) char buffer[256];
  for (const OpcodeCall& call : kOpcodeCalls) {
    for (std::int32_t opcode = 0; opcode < 256; ++opcode) {
      // effClose deletes the instance; effEditOpen would take the buffer for a window.
      if (opcode == effClose || opcode == effEditOpen) continue;
      std::memset(buffer, 'x', sizeof buffer - 1);
      buffer[sizeof buffer - 1] = '\0';
      const VstIntPtr answer = fx.dispatch(opcode, call.index, call.value, buffer, call.opt);
      const VstIntPtr expected = expectedAnswer(opcode, true);
      if (expected == -1) {
        EXPECT_NE(answer, 0) << "opcode " << opcode;
      } else {
        EXPECT_EQ(answer, expected) << "opcode " << opcode << " index " << call.index;
      }
    }
  }
  EXPECT_EQ(fx.get()->magic, kEffectMagic);
  EXPECT_EQ(fx.program(), 0);
  EXPECT_EQ(fx.programName(), std::string(23, 'x'));
  EXPECT_EQ(fx.paramDisplay(3), "-10.0");
}

TEST_F(HostileInputTest, TextsStayWithinElevenBytesForEveryIndex) {
  std::vector<std::int32_t> indices = {-1, 31, 32, 255, INT_MAX, INT_MIN};
  for (std::int32_t i = 0; i < 31; ++i) indices.push_back(i);
  for (std::int32_t opcode : {effGetParamName, effGetParamDisplay, effGetParamLabel}) {
    for (std::int32_t index : indices) {
      const GuardedText text = guardedText(fx, opcode, index, kParamTextLimit);
      EXPECT_TRUE(text.terminated && text.text.size() <= 10 && text.tailIntact)
          << "opcode " << opcode << " index " << index << ": \"" << text.text << "\"";
      if (index < 0 || index > 30) {
        EXPECT_EQ(text.text, " --- ");
      }
    }
  }
}

// Values stored unclamped, converted with NaN giving 0 and everything else
// saturating to the field; texts of huge values cut to ten characters.
struct ExtremeCase {
  std::int32_t index;
  float sent;
  const char* display;  // the full text; the plug-in may show only its first 10 characters
};

std::ostream& operator<<(std::ostream& out, const ExtremeCase& c) {
  return out << "parameter " << c.index << " set to " << c.sent;
}

const ExtremeCase kExtremeCases[] = {
    {3, kNaN, "-0.0"},
    {3, 1e30f, "-16383.5"},
    {3, -kInf, "16384.0"},
    {9, kInf, "2147483647"},
    {10, -1e30f, "-2147483648"},
    {11, kNaN, " 0"},
    {13, 1e30f, "-214748352.7"},
    {14, -kInf, "214748376.8"},
    {16, 1e30f, "-16383.5"},
    {17, kNaN, "24.00"},
    {17, kInf, "-2147459.65"},
    {17, 1e30f, "-2147459.65"},
    {17, -1e30f, "2147507.65"},
    {17, -2147483648.0f, "2147507.65"},
    {17, 2147483520.0f, "-2147459.52"},
    {20, kNaN, "Off"},
    {21, 1e30f, "On"},
    {22, -kInf, "On"},
    {19, kInf, "On"},
};

class ExtremeValueTest : public PluginTest, public ::testing::WithParamInterface<ExtremeCase> {};

TEST_P(ExtremeValueTest, DisplayIsDefinedAndCut) {
  const ExtremeCase& c = GetParam();
  fx.setParameter(c.index, c.sent);
  const GuardedText text = guardedText(fx, effGetParamDisplay, c.index, kParamTextLimit);
  EXPECT_TRUE(text.terminated);
  EXPECT_TRUE(text.tailIntact) << "wrote past byte 10: \"" << text.text << "\"";
  EXPECT_EQ(text.text, std::string(c.display).substr(0, 10));
  EXPECT_TRUE(std::isfinite(fx.getParameter(c.index)) || c.index < 3 || c.index == 19);
}

INSTANTIATE_TEST_SUITE_P(Table, ExtremeValueTest, ::testing::ValuesIn(kExtremeCases));

TEST_F(HostileInputTest, NonFiniteValuesEverywhereThenAProgramLoadRecovers) {
  for (float value : {kNaN, kInf, -kInf, 1e30f, -1e30f}) {
    SCOPED_TRACE("value " + std::to_string(value));
    for (std::int32_t i = 0; i < 31; ++i) fx.setParameter(i, value);
    for (std::int32_t i = 0; i < 31; ++i) {
      const GuardedText text = guardedText(fx, effGetParamDisplay, i, kParamTextLimit);
      EXPECT_TRUE(text.terminated && text.tailIntact) << "parameter " << i << ": \"" << text.text << "\"";
    }
    // Whatever the signal path makes of it, it must not fault.
    StereoBuffer audio = testSignal(512);
    renderInBlocks(fx, audio, {512});
    fx.setProgram(0);
    fx.setProgram(3);
    EXPECT_EQ(fx.paramDisplay(3), "-14.0");
    EXPECT_EQ(fx.paramDisplay(17), "7.00");
    fx.setProgram(0);
  }
}

// Rates that would make the split filters unstable are ignored: the output
// is the same as with the last good rate alone.
TEST(HostileSampleRate, BadRatesKeepTheLastGoodOne) {
  host::Instance reference(library().create());
  host::Instance probed(library().create());
  ASSERT_TRUE(reference && probed);
  reference.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  probed.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  for (float rate : {0.0f, -44100.0f, kNaN, kInf, -kInf, 1920.0f, 100.0f, -0.0f, 1e-30f})
    probed.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
  const StereoBuffer input = testSignal(8192);
  const StereoBuffer expected = renderInBlocks(reference, input, {1024});
  const StereoBuffer got = renderInBlocks(probed, input, {1024});
  EXPECT_TRUE(allFinite(got));
  EXPECT_TRUE(sameBits(got, expected));
}

}  // namespace
}  // namespace orvalis::plugintest
