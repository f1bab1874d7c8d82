// Creating instances through `main` and what the AEffect record tells a host.
#include <climits>
#include <cmath>

#include "tests/support/plugin_fixture.h"

namespace orvalis::plugintest {
namespace {

using EntryTest = PluginTest;

TEST_F(EntryTest, RecordCarriesThePublishedIdentity) {
  const AEffect& e = *fx.get();
  EXPECT_EQ(e.magic, kEffectMagic);
  EXPECT_EQ(e.numInputs, 2);
  EXPECT_EQ(e.numOutputs, 2);
  EXPECT_EQ(e.numParams, 31);
  EXPECT_EQ(e.numPrograms, 15);
  // The whole word is compared, so an extra flag fails as surely as a missing one. The editor bit
  // depends on which test program runs the suite.
  EXPECT_EQ(e.flags, (pluginHasEditor() ? effFlagsHasEditor : 0) | effFlagsHasVu | effFlagsCanReplacing);
  EXPECT_EQ(e.initialDelay, 0);
  EXPECT_EQ(e.realQualities, 0);
  EXPECT_EQ(e.offQualities, 0);
  EXPECT_EQ(e.ioRatio, 1.0f);
  EXPECT_EQ(e.uniqueID, fourCharCode('O', 'r', 'K', 'm'));
  EXPECT_EQ(e.version, 1);
  EXPECT_NE(e.dispatcher, nullptr);
  EXPECT_NE(e.process, nullptr);
  EXPECT_NE(e.setParameter, nullptr);
  EXPECT_NE(e.getParameter, nullptr);
  EXPECT_NE(e.processReplacing, nullptr);
  EXPECT_EQ(fx.dispatch(effIdentify), fourCharCode('N', 'v', 'E', 'f'));
}

// The counts come from the fixture's creation of fx. The host has no record yet when main asks, so
// a request that carries an effect pointer fails the test.
TEST_F(EntryTest, MainAsksTheHostVersionOnceWithNoEffect) {
  EXPECT_EQ(host::hostLog().versionRequests, 1);
  EXPECT_EQ(host::hostLog().versionRequestsWithEffect, 0);
  EXPECT_TRUE(host::hostLog().otherOpcodes.empty());
}

// A plain TEST, not the fixture, because the version answer must be 0 before the instance is
// created.
TEST(Entry, HostAnsweringVersionZeroGetsNull) {
  host::resetHostLog();
  host::hostLog().versionAnswer = 0;
  AEffect* effect = library().create();
  // The log and its version answer are shared by the whole process; left at 0, the answer would
  // make later creations return null.
  host::resetHostLog();
  EXPECT_EQ(effect, nullptr);
  // Takes ownership of an effect returned against expectation, so that a failing run still closes
  // it.
  host::Instance cleanup(effect);
}

TEST(Entry, NullHostCallbackGetsNull) {
  AEffect* effect = library().entry()(nullptr);
  EXPECT_EQ(effect, nullptr);
  host::Instance cleanup(effect);
}

TEST_F(EntryTest, StartsOnProgramZeroWithItsValues) {
  EXPECT_EQ(fx.program(), 0);
  EXPECT_EQ(fx.programName(), "Init");
  struct Case {
    std::int32_t index;
    // The working value over the parameter's scale: threshold 20 of 72 reads about 0.2778 and
    // shows -10.0 dB. Output 24000 of 24000 would give 1.0, which sent back would count as the
    // working value 1, hence 0.99999.
    float normalised;
  };
  // Init's working values as the host reads them: the scaled parameters never
  // answer exactly 1.0.
  static const Case kInit[] = {
      {0, 1.0f},          {1, 1.0f},       {2, 1.0f},      {3, 20.0f / 72}, {4, 20.0f / 72}, {5, 20.0f / 72},
      {6, 4.0f / 38},     {7, 4.0f / 38},  {8, 4.0f / 38}, {9, 2.0f / 20},  {12, 2.0f / 20}, {13, 120.0f / 240},
      {15, 120.0f / 240}, {16, 9.0f / 48}, {17, 0.99999f}, {18, 1.0f},      {19, 1.0f},      {20, 0.0f},
      {21, 0.0f},         {22, 0.0f},      {23, 0.0f},     {30, 0.0f},
  };
  // The tolerance of 4 ULPs absorbs division rounding but still tells 0.99999 from 1.0, which lie
  // over 100 ULPs apart.
  for (const Case& c : kInit) EXPECT_FLOAT_EQ(fx.getParameter(c.index), c.normalised) << "parameter " << c.index;
}

// These requests must answer 0 and leave the caller's buffer alone, which the sentinel shows.
// effGetVu answers 0 although the record carries effFlagsHasVu.
TEST_F(EntryTest, ExtendedRequestsAreNotAnswered) {
  char text[256] = "sentinel";
  EXPECT_EQ(fx.dispatch(effGetChunk, 0, 0, text), 0);
  EXPECT_EQ(fx.dispatch(effGetVu), 0);
  EXPECT_EQ(fx.dispatch(effGetEffectName, 0, 0, text), 0);
  EXPECT_EQ(fx.dispatch(effGetVendorString, 0, 0, text), 0);
  EXPECT_EQ(fx.dispatch(effGetProductString, 0, 0, text), 0);
  EXPECT_STREQ(text, "sentinel");
  char canDo[] = "receiveVstEvents";
  // In VST 2 an answer of 0 means "don't know"; a plain no would be -1.
  EXPECT_EQ(fx.dispatch(effCanDo, 0, 0, canDo), 0);
}

TEST_F(EntryTest, EditorRectangleIsTheFixedWindowSize) {
  if (!pluginHasEditor()) GTEST_SKIP() << "this plug-in has no editor";
  ERect* rect = nullptr;
  EXPECT_NE(fx.dispatch(effEditGetRect, 0, 0, &rect), 0);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, 654);
  EXPECT_EQ(rect->bottom - rect->top, 431);
}

// A plug-in without an editor answers every editor request with 0, so a host
// that asks regardless opens no window and shows its own parameter view.
TEST_F(EntryTest, WithoutAnEditorNoEditorRequestIsAnswered) {
  if (pluginHasEditor()) GTEST_SKIP() << "this plug-in has an editor";
  ERect* rect = nullptr;
  EXPECT_EQ(fx.dispatch(effEditGetRect, 0, 0, &rect), 0);
  EXPECT_EQ(rect, nullptr);
  char window[64] = {};
  EXPECT_EQ(fx.dispatch(effEditOpen, 0, 0, window), 0);
  EXPECT_EQ(fx.dispatch(effEditIdle), 0);
  EXPECT_EQ(fx.dispatch(effEditClose), 0);
  EXPECT_EQ(fx.paramDisplay(3), "-10.0");
}

TEST_F(EntryTest, TwoInstancesAreIndependent) {
  host::Instance other(library().create());
  ASSERT_TRUE(other);
  EXPECT_NE(other.get(), fx.get());

  // 40 lies outside 0 to 1, so it is taken as a working value: 40 half-decibel steps show -20.0.
  fx.setParameter(3, 40.0f);
  char name[] = "Mine";
  fx.dispatch(effSetProgramName, 0, 0, name);
  other.setProgram(5);
  EXPECT_EQ(fx.program(), 0);
  EXPECT_EQ(fx.paramDisplay(3), "-20.0");
  EXPECT_EQ(other.paramDisplay(3), "-36.0");
  // Program 0 still has its factory name and threshold here, so the rename and the edit stayed in
  // fx's own programs.
  other.setProgram(0);
  EXPECT_EQ(other.programName(), "Init");
  EXPECT_EQ(other.paramDisplay(3), "-10.0");

  // Closing one instance must not free anything the other still uses.
  fx.close();
  EXPECT_EQ(other.paramDisplay(3), "-10.0");
  EXPECT_EQ(other.get()->magic, kEffectMagic);
}

// Leaks are measured natively under LeakSanitizer; here the real DLL's
// allocator and loader are exercised the way a host scanning plug-ins does.
TEST(Entry, ThousandInstancesAreCreatedAndClosed) {
  for (int i = 0; i < 1000; ++i) {
    host::Instance instance(library().create());
    ASSERT_TRUE(instance) << "instance " << i;
    ASSERT_EQ(instance.get()->magic, kEffectMagic);
    ASSERT_EQ(instance.dispatch(effClose), 1);
    // effClose deleted it: nothing more may be sent.
    static_cast<void>(instance.release());
  }
}

}  // namespace
}  // namespace orvalis::plugintest
