// Behaviour a host sees through the AEffect record alone. This file also runs
// against the real DLL under Wine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/support/test_host.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The flags are compared as a whole, so an additional flag fails as surely as a missing one.
TEST(PluginEntry, IdentityAndRecord) {
  Instance fx;
  ASSERT_NE(fx.get(), nullptr);
  EXPECT_EQ(fx->magic, fourCharCode('V', 's', 't', 'P'));
  EXPECT_EQ(fx->uniqueID, fourCharCode('O', 'r', 'K', 'm'));
  EXPECT_EQ(fx->version, 1);
  EXPECT_EQ(fx->numInputs, 2);
  EXPECT_EQ(fx->numOutputs, 2);
  EXPECT_EQ(fx->numParams, 31);
  EXPECT_EQ(fx->numPrograms, 15);
  EXPECT_EQ(fx->flags, effFlagsHasEditor | effFlagsHasVu | effFlagsCanReplacing);
  EXPECT_EQ(fx->initialDelay, 0);
  EXPECT_EQ(fx->ioRatio, 1.0f);
  EXPECT_EQ(fx.dispatch(effIdentify), fourCharCode('N', 'v', 'E', 'f'));
  EXPECT_EQ(fx.dispatch(effGetProgram), 0);
  EXPECT_EQ(fx.programName(), "Init");
}

// The entry point must return null when the host's callback reports version 0 or when there is no
// callback.
TEST(PluginEntry, RefusesHostsWithoutVersionOrCallback) {
  EXPECT_EQ(pluginEntry()(TestHost::zeroVersionCallback), nullptr);
  EXPECT_EQ(pluginEntry()(nullptr), nullptr);
}

TEST(PluginEntry, InstancesAreIndependent) {
  Instance a, b;
  // 0.5 is scaled by 72 to 36 and shown as 36 / -2 = -18.0. The second instance must keep the
  // -10.0 of its initial program.
  a.set(3, 0.5f);
  EXPECT_EQ(a.display(3), "-18.0");
  EXPECT_EQ(b.display(3), "-10.0");
}

// Each instance goes out of scope before the next is made, so the loop exercises repeated setup
// and teardown rather than many live instances.
TEST(PluginEntry, ManyInstancesOpenAndClose) {
  for (int i = 0; i < 1000; ++i) {
    Instance fx;
    ASSERT_NE(fx.get(), nullptr);
  }
}

TEST(Dispatcher, UnansweredAndEditorRequests) {
  Instance fx;
  char buffer[256] = {};
  EXPECT_EQ(fx.dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstEvents")), 0);
  EXPECT_EQ(fx.dispatch(effGetEffectName, 0, 0, buffer), 0);
  EXPECT_EQ(fx.dispatch(effGetVendorString, 0, 0, buffer), 0);
  EXPECT_EQ(fx.dispatch(effGetChunk, 0, 0, buffer), 0);
  EXPECT_EQ(fx.dispatch(effGetVu), 0);
  // The plug-in hands back a pointer to its own rectangle through the address passed in, so the
  // caller supplies a pointer variable, not a rectangle.
  ERect* rect = nullptr;
  EXPECT_EQ(fx.dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, 654);
  EXPECT_EQ(rect->bottom - rect->top, 431);
  // Without a parent window the editor reports failure, and a rectangle request with nowhere to
  // write the answer does the same.
  EXPECT_EQ(fx.dispatch(effEditOpen, 0, 0, nullptr), 0);
  EXPECT_EQ(fx.dispatch(effEditGetRect, 0, 0, nullptr), 0);
}

TEST(Dispatcher, ProgramSelectionOutOfRangeIsIgnored) {
  Instance fx;
  fx.dispatch(effSetProgram, 0, 3);
  // 15 is one past the last program. The large value is 2^62 where VstIntPtr has 64 bits: its low
  // 32 bits are zero, so narrowing it before the range check would wrongly select program 0.
  for (VstIntPtr bad : {VstIntPtr{15}, VstIntPtr{-1}, VstIntPtr{1} << (sizeof(VstIntPtr) * 8 - 2)}) {
    fx.dispatch(effSetProgram, 0, bad);
    EXPECT_EQ(fx.dispatch(effGetProgram), 3);
  }
}

// Every opcode a host might send, with no pointer and with an ordinary
// buffer; the close request is left to the fixture.
TEST(Dispatcher, AnyOpcodeIsSafe) {
  Instance fx;
  for (std::int32_t opcode = 0; opcode < 256; ++opcode) {
    // effEditOpen takes a window handle in the pointer argument, and the ordinary buffer used here
    // is not one.
    if (opcode == effClose || opcode == effEditOpen) continue;
    for (std::int32_t index : {-1, 0, 5, 31, std::numeric_limits<std::int32_t>::max()}) {
      fx.dispatch(opcode, index, 0, nullptr, 0.0f);
      // Some opcodes store a pointer or a structure through this argument, so the bytes are
      // aligned for that, and a fresh buffer is used for each call.
      alignas(8) char buffer[256] = {};
      fx.dispatch(opcode, index, 0, buffer, 44100.0f);
    }
  }
  // The instance must still answer normally after the whole barrage.
  EXPECT_EQ(fx.dispatch(effIdentify), fourCharCode('N', 'v', 'E', 'f'));
}

TEST(Dispatcher, TextsStayWithinTheirLimits) {
  Instance fx;
  fx.set(17, -2e9f);  // the widest display a stored value can ask for
  fx.set(6, 1e30f);
  for (std::int32_t opcode : {effGetParamName, effGetParamDisplay, effGetParamLabel}) {
    for (std::int32_t index : {-5, 0, 6, 17, 22, 23, 30, 31, std::numeric_limits<std::int32_t>::max()}) {
      char buffer[64];
      // The '#' fill reveals stray writes: ten characters and a terminator occupy bytes 0 to 10,
      // so byte 11 onwards must be unchanged, also for indexes outside the 31 parameters.
      std::memset(buffer, '#', sizeof buffer);
      fx.dispatch(opcode, index, 0, buffer);
      const std::size_t length = ::strnlen(buffer, sizeof buffer);
      EXPECT_LE(length, 10u) << opcode << " " << index;
      for (std::size_t i = 11; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << opcode << " " << index;
    }
  }
  char name[64];
  std::memset(name, '#', sizeof name);
  fx.dispatch(effSetProgramName, 0, 0, const_cast<char*>("A program name of thirty chars"));
  fx.dispatch(effGetProgramName, 0, 0, name);
  // 23 characters are kept and the terminator takes byte 23, so nothing from byte 24 on may
  // change.
  EXPECT_STREQ(name, "A program name of thirt");
  for (std::size_t i = 24; i < sizeof name; ++i) ASSERT_EQ(name[i], '#');
}

// One row of the value table. readBack is separate from value because the host may set a parameter
// in working units and still reads it back normalised.
struct DisplayCase {
  std::int32_t index;
  float value;
  const char* display;
  float readBack;
};

class ParameterValues : public testing::TestWithParam<DisplayCase> {};

TEST_P(ParameterValues, SetDisplayAndReadBack) {
  const DisplayCase& c = GetParam();
  Instance fx;
  fx.set(c.index, c.value);
  EXPECT_EQ(fx.display(c.index), c.display);
  // NaN compares unequal to itself, so an equality check would fail even when the NaN was kept.
  if (std::isnan(c.readBack)) {
    EXPECT_TRUE(std::isnan(fx.get(c.index)));
  } else {
    EXPECT_EQ(fx.get(c.index), c.readBack);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParameterValues,
    testing::Values(DisplayCase{3, 0.5f, "-18.0", 0.5f},          // normalised: scaled by 72
                    DisplayCase{3, 1.0f, "-0.5", 1.0f / 72.0f},    // exactly 1 is a working value
                    DisplayCase{3, 0.99999f, "-36.0", 0.99999f},   // the top, as read back
                    DisplayCase{3, 0.0f, "-0.0", 0.0f},            // divided by -2: negative zero
                    DisplayCase{6, 0.105f, "3.0", 4.0f / 38.0f},   // quantised to 1/38
                    DisplayCase{6, 3.0f / 38.0f, "2.5", 3.0f / 38.0f},
                    DisplayCase{6, 1.0f, "20.0", 1.0f},
                    DisplayCase{6, 0.0f, "1.0", 0.0f},
                    DisplayCase{9, 0.5f, "10", 0.5f},
                    DisplayCase{14, 150.0f, "-3.0", 150.0f / 240.0f},
                    DisplayCase{14, 0.0f, "12.0", 0.0f},
                    DisplayCase{16, 9.0f, "-4.5", 9.0f / 48.0f},
                    DisplayCase{17, 24000.0f, "0.00", 0.99999f},
                    DisplayCase{17, 0.99999f, "0.00", 0.99999f},
                    DisplayCase{17, 0.0f, "24.00", 0.0f},
                    DisplayCase{18, 15.849309921264648f, "---", 15.849309921264648f},
                    DisplayCase{19, 0.99999f, "Off", 0.99999f},
                    DisplayCase{0, 1.0f, "On", 1.0f},
                    DisplayCase{0, -1.0f, "On", -1.0f},
                    DisplayCase{0, kNaN, "Off", kNaN},
                    DisplayCase{21, 0.5f, "Off", 0.0f},  // switches are truncated, not scaled
                    DisplayCase{22, 1.0f, "On", 1.0f},
                    DisplayCase{23, 0.7f, " --- ", 0.0f}));

// Names are padded with spaces to ten characters, and the spaces are part of the expected text.
// Index 23 has a shorter placeholder, and a label request beyond the last parameter gets one too.
TEST(Parameters, NamesAndLabels) {
  Instance fx;
  EXPECT_EQ(fx.text(effGetParamName, 0), "High On   ");
  EXPECT_EQ(fx.text(effGetParamName, 9), "ZoomMaster");
  EXPECT_EQ(fx.text(effGetParamName, 18), "---       ");
  EXPECT_EQ(fx.text(effGetParamName, 23), " --- ");
  EXPECT_EQ(fx.text(effGetParamLabel, 17), "dB ");
  EXPECT_EQ(fx.text(effGetParamLabel, 6), "   ");
  EXPECT_EQ(fx.text(effGetParamLabel, 18), "---");
  EXPECT_EQ(fx.text(effGetParamLabel, 40), " --- ");
}

TEST(Parameters, UnclampedValuesAreStoredAndShownSafely) {
  Instance fx;
  // NaN, infinities and huge values go to all 31 parameters, switches included; reading them back
  // must not fail, and the text must stay within ten characters.
  for (float v : {kNaN, kInf, -kInf, 1e30f, -1e30f}) {
    for (std::int32_t index = 0; index < 31; ++index) {
      fx.set(index, v);
      (void)fx.get(index);
      EXPECT_LE(fx.display(index).size(), 10u);
    }
  }
  fx.set(3, 1e30f);
  // The working value stops at 32767, the largest signed 16-bit number, and 32767 / -2 = -16383.5.
  EXPECT_EQ(fx.display(3), "-16383.5");
  fx.set(17, -1e30f);  // saturates at the smallest 32-bit value
  // (24000 + 2147483648) / 1000 = 2147507.648, which rounds to exactly ten characters.
  EXPECT_EQ(fx.display(17), "2147507.65");
}

TEST(Parameters, NormalizeStartsAtPlus24AndFollowsTheLimiter) {
  Instance fx;
  fx.set(20, 1.0f);
  // Switching parameter 20 on moves the output to working value 0, which is shown as 24.00.
  EXPECT_EQ(fx.display(17), "24.00");
  fx.set(16, 9.0f);  // Output follows: 24000 - 500 * 9, then through the ceiling
  EXPECT_EQ(fx.display(17), "4.50");
  // The limiter shows the whole step 24, but the output uses 24.5: 24000 - 500 * 24.5 = 11750,
  // shown as 12.25. Using the truncated step would give 12.00.
  fx.set(16, 0.5f);  // w = 24 from v = 24.5: the output follows v
  EXPECT_EQ(fx.display(16), "-12.0");
  EXPECT_EQ(fx.display(17), "12.25");
  // With Normalize off the output no longer follows. A limiter at 20 would otherwise move it to
  // 10.00.
  fx.set(20, 0.0f);
  fx.set(16, 20.0f);
  EXPECT_EQ(fx.display(17), "12.25");
}

TEST(Parameters, HostChangesAreNotEchoedAsAutomation) {
  Instance fx;
  // The record of automation calls is shared by all tests, so calls left by earlier ones must be
  // cleared first.
  TestHost::automation.clear();
  fx.set(3, 36.0f);
  fx.dispatch(effSetProgram, 0, 2);
  EXPECT_TRUE(TestHost::automation.empty());
}

TEST(Programs, FactoryContents) {
  Instance fx;
  const char* names[] = {"Init",  "Mastering 1", "Mastering 2", "Mastering 3", "Mastering 4",
                         "Heavy", "Constant Hi", "User 1",      "User 2",      "User 3",
                         "User 4", "User 5",     "User 6",      "User 7",      "User 8"};
  // The position in names is the program number, so the order matters as much as the spelling.
  for (int p = 0; p < 15; ++p) {
    fx.dispatch(effSetProgram, 0, p);
    EXPECT_EQ(fx.programName(), names[p]);
  }
  struct Expect {
    int program;
    std::int32_t index;
    const char* display;
  };
  const Expect table[] = {
      {0, 3, "-10.0"},  {0, 6, "3.0"},   {0, 16, "-4.5"},  {0, 17, "0.00"},  {0, 19, "On"},
      {1, 6, "2.0"},    {1, 17, "5.50"}, {1, 20, "On"},    {1, 21, "On"},    {2, 6, "2.5"},
      {3, 6, "3.5"},    {3, 9, " 3"},    {4, 3, "-20.5"},  {4, 6, "5.0"},    {5, 7, "4.5"},
      {5, 14, "-3.0"},  {6, 3, "-6.0"},  {6, 6, "1.0"},    {6, 13, "-5.5"},  {6, 15, "-1.0"},
      {9, 19, "Off"},   {9, 20, "Off"},  {9, 17, "0.00"},  {9, 16, "-1.0"},  {9, 3, "-6.0"},
  };
  for (const Expect& e : table) {
    // Each row selects its own program, and nothing is edited in between, so the displays are the
    // factory values.
    fx.dispatch(effSetProgram, 0, e.program);
    EXPECT_EQ(fx.display(e.index), e.display) << "program " << e.program << " parameter " << e.index;
  }
}

TEST(Programs, ChangesStayInTheProgram) {
  Instance fx;
  fx.set(3, 30.0f);
  fx.dispatch(effSetProgram, 0, 5);
  EXPECT_EQ(fx.display(3), "-36.0");
  // Coming back must show the edit, 30 / -2 = -15.0, and not the factory -10.0.
  fx.dispatch(effSetProgram, 0, 0);
  EXPECT_EQ(fx.display(3), "-15.0");
}

TEST(Programs, TinyMixFromTheHostDoesNotJumpOnReload) {
  Instance fx;
  fx.set(13, 0.001f);  // scaled 0.74: stored as 0, like the live value
  EXPECT_EQ(fx.display(13), "12.0");
  // Leaving and returning reloads the value from the stored program. If that copy were rounded up
  // to 1 while the live value was 0, the display would jump from 12.0 to 11.9.
  fx.dispatch(effSetProgram, 0, 1);
  fx.dispatch(effSetProgram, 0, 0);
  EXPECT_EQ(fx.display(13), "12.0");
}

TEST(Programs, NamesAreCutAndNullPointersIgnored) {
  Instance fx;
  fx.dispatch(effSetProgramName, 0, 0, const_cast<char*>("Short"));
  EXPECT_EQ(fx.programName(), "Short");
  // A null name must leave the present one in place, not clear it.
  fx.dispatch(effSetProgramName, 0, 0, nullptr);
  EXPECT_EQ(fx.programName(), "Short");
}

TEST(Audio, ProcessWritesSilence) {
  Instance fx;
  float inL[64], inR[64], outL[64], outR[64];
  for (int i = 0; i < 64; ++i) {
    inL[i] = inR[i] = 0.5f;
    // The outputs start at 7 because process by VST convention adds to them. Here it must
    // overwrite: adding silence would leave 7, and passing the input through would leave 0.5 or
    // 7.5.
    outL[i] = outR[i] = 7.0f;
  }
  float* in[] = {inL, inR};
  float* out[] = {outL, outR};
  fx->process(fx.get(), in, out, 64);
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(outL[i], 0.0f);
    ASSERT_EQ(outR[i], 0.0f);
  }
}

}  // namespace
