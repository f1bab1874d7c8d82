// The 15 programs through effSetProgram and the name calls: factory contents,
// loading order, edits kept per program, and names cut to 23 characters.
#include <climits>
#include <cstring>

#include "params/parameters.h"
#include "tests/support/plugin_fixture.h"

namespace orvalis::plugintest {
namespace {

// What a host shows after loading each program, as display texts. The Output
// column of the Normalize programs is the follow-up of the limiter threshold
// (loaded after Output and Normalize) at the 0 dBFS ceiling of a fresh registry.
struct ProgramCase {
  const char* name;
  const char* thr[3];
  const char* ratio[3];
  const char* mix[3];
  const char* zoom;
  const char* thrLimiter;
  const char* lookAhead;
  const char* normalize;
  const char* dither;
  const char* output;
};

// One row per program, as the host shows it.
// clang-format off
const ProgramCase kPrograms[15] = {
    {"Init", {"-10.0", "-10.0", "-10.0"}, {"3.0", "3.0", "3.0"}, {"0.0", "0.0", "0.0"}, " 2", "-4.5", "On", "Off", "Off", "0.00"},
    {"Mastering 1", {"-36.0", "-36.0", "-36.0"}, {"2.0", "2.0", "2.0"}, {"0.0", "0.0", "0.0"}, " 2", "-5.5", "On", "On", "On", "5.50"},
    {"Mastering 2", {"-12.0", "-12.0", "-12.0"}, {"2.5", "2.5", "2.5"}, {"0.0", "0.0", "0.0"}, " 2", "-6.0", "On", "On", "On", "6.00"},
    {"Mastering 3", {"-14.0", "-14.0", "-14.0"}, {"3.5", "3.5", "3.5"}, {"0.0", "0.0", "0.0"}, " 3", "-7.0", "On", "On", "On", "7.00"},
    {"Mastering 4", {"-20.5", "-20.5", "-20.5"}, {"5.0", "5.0", "5.0"}, {"0.0", "0.0", "0.0"}, " 3", "-13.0", "On", "On", "On", "13.00"},
    {"Heavy", {"-36.0", "-36.0", "-36.0"}, {"2.5", "4.5", "2.5"}, {"0.0", "-3.0", "0.0"}, " 4", "-12.0", "On", "On", "Off", "12.00"},
    {"Constant Hi", {"-6.0", "-36.0", "-36.0"}, {"1.0", "2.5", "2.5"}, {"-5.5", "0.0", "-1.0"}, " 3", "-9.0", "On", "On", "Off", "9.00"},
    {"User 1", {"-6.0", "-6.0", "-6.0"}, {"1.0", "1.0", "1.0"}, {"0.0", "0.0", "0.0"}, " 2", "-1.0", "Off", "Off", "Off", "0.00"},
    {"User 2", {"-6.0", "-6.0", "-6.0"}, {"1.0", "1.0", "1.0"}, {"0.0", "0.0", "0.0"}, " 2", "-1.0", "Off", "Off", "Off", "0.00"},
    {"User 3", {"-6.0", "-6.0", "-6.0"}, {"1.0", "1.0", "1.0"}, {"0.0", "0.0", "0.0"}, " 2", "-1.0", "Off", "Off", "Off", "0.00"},
    {"User 4", {"-6.0", "-6.0", "-6.0"}, {"1.0", "1.0", "1.0"}, {"0.0", "0.0", "0.0"}, " 2", "-1.0", "Off", "Off", "Off", "0.00"},
    {"User 5", {"-6.0", "-6.0", "-6.0"}, {"1.0", "1.0", "1.0"}, {"0.0", "0.0", "0.0"}, " 2", "-1.0", "Off", "Off", "Off", "0.00"},
    {"User 6", {"-6.0", "-6.0", "-6.0"}, {"1.0", "1.0", "1.0"}, {"0.0", "0.0", "0.0"}, " 2", "-1.0", "Off", "Off", "Off", "0.00"},
    {"User 7", {"-6.0", "-6.0", "-6.0"}, {"1.0", "1.0", "1.0"}, {"0.0", "0.0", "0.0"}, " 2", "-1.0", "Off", "Off", "Off", "0.00"},
    {"User 8", {"-6.0", "-6.0", "-6.0"}, {"1.0", "1.0", "1.0"}, {"0.0", "0.0", "0.0"}, " 2", "-1.0", "Off", "Off", "Off", "0.00"},
};
// clang-format on

using ProgramTest = PluginTest;

TEST_F(ProgramTest, FactoryProgramsLoadAsTabled) {
  // Loaded from the last to the first, so that no program is seen only right
  // after construction.
  for (std::int32_t p = 14; p >= 0; --p) {
    const ProgramCase& c = kPrograms[p];
    SCOPED_TRACE(std::string("program ") + std::to_string(p) + " " + c.name);
    fx.setProgram(p);
    EXPECT_EQ(fx.program(), p);
    EXPECT_EQ(fx.programName(), c.name);
    for (int band = 0; band < 3; ++band) {
      EXPECT_EQ(fx.paramDisplay(0 + band), "On");
      EXPECT_EQ(fx.paramDisplay(3 + band), c.thr[band]);
      EXPECT_EQ(fx.paramDisplay(6 + band), c.ratio[band]);
      EXPECT_EQ(fx.paramDisplay(13 + band), c.mix[band]);
    }
    for (std::int32_t zoom = 9; zoom <= 12; ++zoom) EXPECT_EQ(fx.paramDisplay(zoom), c.zoom);
    EXPECT_EQ(fx.paramDisplay(16), c.thrLimiter);
    EXPECT_EQ(fx.paramDisplay(17), c.output);
    EXPECT_EQ(fx.getParameter(18), 1.0f);
    EXPECT_EQ(fx.paramDisplay(19), c.lookAhead);
    EXPECT_EQ(fx.paramDisplay(20), c.normalize);
    EXPECT_EQ(fx.paramDisplay(21), c.dither);
    EXPECT_EQ(fx.paramDisplay(22), "Off");
  }
}

TEST_F(ProgramTest, LoadingWritesTheQuantisedRatioBack) {
  // "Heavy" stores 0.184 for RatioM; loading makes it 7/38 in the live value
  // and in the program, so the host reads the step, not the stored decimal.
  fx.setProgram(5);
  EXPECT_FLOAT_EQ(fx.getParameter(7), 7.0f / 38);
  fx.setProgram(0);
  fx.setProgram(5);
  EXPECT_FLOAT_EQ(fx.getParameter(7), 7.0f / 38);
  EXPECT_EQ(fx.paramDisplay(7), "4.5");
}

TEST_F(ProgramTest, ChangesStayWithTheirProgram) {
  fx.setParameter(3, 30.0f);
  fx.setProgram(3);
  EXPECT_EQ(fx.paramDisplay(3), "-14.0");
  fx.setParameter(4, 2.0f);
  fx.setProgram(0);
  EXPECT_EQ(fx.paramDisplay(3), "-15.0");
  EXPECT_EQ(fx.paramDisplay(4), "-10.0");
  fx.setProgram(3);
  EXPECT_EQ(fx.paramDisplay(3), "-14.0");
  EXPECT_EQ(fx.paramDisplay(4), "-1.0");
}

TEST_F(ProgramTest, ProgramNumbersOutsideTheTableAreIgnored) {
  fx.setProgram(2);
  // Loading program 2 again would bring its followed Output (6.00) back.
  fx.setParameter(17, 24000.0f);
  // The last: 2^32 + 3 where the pointer-sized value has 64 bits (a program
  // number must not be cut to its low 32 bits), 2^30 + 3 where it has 32.
  const VstIntPtr wide = (VstIntPtr{1} << (sizeof(VstIntPtr) > 4 ? 32 : 30)) + 3;
  for (VstIntPtr value : {VstIntPtr{15}, VstIntPtr{-1}, VstIntPtr{INT_MAX}, VstIntPtr{INT_MIN}, wide}) {
    EXPECT_EQ(fx.dispatch(effSetProgram, 0, value), 0) << "program " << value;
    EXPECT_EQ(fx.program(), 2) << "program " << value;
  }
  EXPECT_EQ(fx.programName(), "Mastering 2");
  EXPECT_EQ(fx.paramDisplay(17), "0.00");
}

TEST_F(ProgramTest, NamesAreCutTo23CharactersAndStayInTheirBuffer) {
  struct Case {
    std::string sent;
    std::string stored;
  };
  const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
  const Case cases[] = {
      {thirty, thirty.substr(0, 23)},
      {std::string(300, 'n'), std::string(23, 'n')},
      {thirty.substr(0, 23), thirty.substr(0, 23)},
      {"", ""},
      {"Bass bus", "Bass bus"},
  };
  for (const Case& c : cases) {
    std::vector<char> text(c.sent.begin(), c.sent.end());
    text.push_back('\0');
    fx.dispatch(effSetProgramName, 0, 0, text.data());
    const GuardedText name = guardedText(fx, effGetProgramName, 0, kProgramNameLimit);
    EXPECT_EQ(name.text, c.stored);
    EXPECT_TRUE(name.terminated);
    EXPECT_TRUE(name.tailIntact) << "name of " << c.sent.size() << " characters wrote past byte 23";
  }
  char* noName = nullptr;
  fx.dispatch(effSetProgramName, 0, 0, noName);
  EXPECT_EQ(fx.programName(), "Bass bus");
  // The name belongs to program 0 only.
  fx.setProgram(1);
  EXPECT_EQ(fx.programName(), "Mastering 1");
  fx.setProgram(0);
  EXPECT_EQ(fx.programName(), "Bass bus");
}

// A host that saves a program as the 31 values it reads and restores them in
// index order on a fresh instance gets the same readings, texts and audio.
// Except with Normalize on: switching it on restarts the normalizer at +24 dB
// (its search for the ceiling begins anew), and Normalize comes after Output
// in index order, so the restored Output reads +24 dB, not the level the
// limiter threshold had set, and the first frames sound louder until a peak
// lowers the gain.
TEST(ProgramRestore, EveryProgramRestoredThroughItsParametersReadsAndSoundsTheSame) {
  const StereoBuffer input = testSignal(8192);
  for (std::int32_t p = 0; p < 15; ++p) {
    SCOPED_TRACE("program " + std::to_string(p));
    host::Instance saved(library().create());
    saved.setProgram(p);
    float values[31];
    for (std::int32_t i = 0; i < 31; ++i) values[i] = saved.getParameter(i);
    const bool normalizing = values[kNormalize] != 0.0f;

    host::Instance restored(library().create());
    for (std::int32_t i = 0; i < 31; ++i) restored.setParameter(i, values[i]);
    for (std::int32_t i = 0; i < 31; ++i) {
      if (normalizing && i == kOutput) continue;
      EXPECT_EQ(restored.getParameter(i), values[i]) << "parameter " << i;
      EXPECT_EQ(restored.paramDisplay(i), saved.paramDisplay(i)) << "parameter " << i;
    }
    if (normalizing) {
      EXPECT_EQ(restored.paramDisplay(kOutput), "24.00");
      continue;
    }
    // Each render starts from a fresh dither sequence: creating an instance
    // restarts this thread's.
    const StereoBuffer fromRestored = renderInBlocks(restored, input, {512});
    host::Instance restart(library().create());
    const StereoBuffer fromSaved = renderInBlocks(saved, input, {512});
    EXPECT_TRUE(sameBits(fromRestored, fromSaved));
  }
}

}  // namespace
}  // namespace orvalis::plugintest
