/*
 * Maps parameter indices onto the typed fields of a value set and fills the program table with its
 * starting contents. The three typed lookups split the indices by storage type, and valueAsFloat
 * tries them in turn, so a caller can read a parameter without knowing how it is stored. Loading a
 * program walks kProgramLoadOrder and passes each such float back through applyParameter.
 */
#include "params/programs.h"

template <class MixValue>
Shared<float>* ParameterValues<MixValue>::floatField(std::int32_t index) {
  if (index >= kHighOn && index <= kLowOn) return &bandOn[index - kHighOn];
  if (index >= kRatioH && index <= kRatioL) return &ratio[index - kRatioH];
  if (index == kOutputGainCopy) return &outputGainCopy;
  if (index == kLookAhead) return &lookAhead;
  if (index >= kFirstSpare && index < kNumParams) return &spare[index - kFirstSpare];
  // Mix is the one group whose type differs: index 14 finds mix[1] here in a program, but through
  // int32Field in the live set.
  if constexpr (std::is_same_v<MixValue, float>) return mixField(index);
  return nullptr;
}

template <class MixValue>
Shared<std::int16_t>* ParameterValues<MixValue>::int16Field(std::int32_t index) {
  if (index >= kThrH && index <= kThrL) return &threshold[index - kThrH];
  if (index == kThrLimiter) return &limiterThreshold;
  if (index == kNormalize) return &normalize;
  if (index == kDither) return &dither;
  if (index == kBypass) return &bypass;
  return nullptr;
}

template <class MixValue>
Shared<std::int32_t>* ParameterValues<MixValue>::int32Field(std::int32_t index) {
  if (index >= kZoomMaster && index <= kZoomL) return &zoom[index - kZoomMaster];
  if (index == kOutput) return &output;
  if constexpr (std::is_same_v<MixValue, std::int32_t>) return mixField(index);
  return nullptr;
}

template <class MixValue>
float ParameterValues<MixValue>::valueAsFloat(std::int32_t index) {
  if (auto* f = floatField(index)) return f->get();
  if (auto* s = int16Field(index)) return static_cast<float>(s->get());
  if (auto* w = int32Field(index)) return static_cast<float>(w->get());
  // Reached only for an index outside 0 to 30, since each valid one has exactly one typed field.
  return 0.0f;
}

template struct ParameterValues<float>;
template struct ParameterValues<std::int32_t>;

// Each index must appear once, or a load would leave the previous program's live value standing.
// Were 16 in its numeric place, it would be applied while Normalize still had the old program's
// setting.
const std::array<std::int32_t, kNumParams> kProgramLoadOrder = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22, 16, 23, 24, 25, 26, 27, 28, 29, 30,
};

void copyProgramName(char (&destination)[kProgramNameSize], const char* text) {
  std::size_t n = 0;
  for (; n + 1 < kProgramNameSize && text[n] != 0; ++n) destination[n] = text[n];
  destination[n] = 0;
}

namespace {

struct FactoryProgram {
  const char* name;
  std::int16_t threshold[kNumBands];
  // Stored rounded; loading snaps it to 1/38 steps: 0.105 * 38 + 2.5 = 6.49, truncated to 6, less
  // 2 gives 4/38.
  float ratio[kNumBands];
  float mix[kNumBands];
  std::int32_t zoom;  // the same for the master and the three bands
  std::int16_t limiterThreshold;
  float lookAhead;
  std::int16_t normalize;
  std::int16_t dither;
};

// Thresholds, zooms and mixes must not lie strictly between 0 and 1, or loading would scale them
// as normalised values.
constexpr FactoryProgram kFactoryPrograms[] = {
    {"Init", {20, 20, 20}, {0.105f, 0.105f, 0.105f}, {120, 120, 120}, 2, 9, 1.0f, 0, 0},
    {"Mastering 1", {72, 72, 72}, {0.053f, 0.053f, 0.053f}, {120, 120, 120}, 2, 11, 1.0f, 1, 1},
    {"Mastering 2", {24, 24, 24}, {0.079f, 0.079f, 0.079f}, {120, 120, 120}, 2, 12, 1.0f, 1, 1},
    {"Mastering 3", {28, 28, 28}, {0.132f, 0.132f, 0.132f}, {120, 120, 120}, 3, 14, 1.0f, 1, 1},
    {"Mastering 4", {41, 41, 41}, {0.21f, 0.21f, 0.21f}, {120, 120, 120}, 3, 26, 1.0f, 1, 1},
    {"Heavy", {72, 72, 72}, {0.079f, 0.184f, 0.079f}, {120, 150, 120}, 4, 24, 1.0f, 1, 0},
    {"Constant Hi", {12, 72, 72}, {0.0f, 0.079f, 0.079f}, {175, 120, 130}, 3, 18, 1.0f, 1, 0},
};

constexpr FactoryProgram kUserSlot = {"", {12, 12, 12}, {0.0f, 0.0f, 0.0f}, {120, 120, 120}, 2, 2, 0.0f, 0, 0};
// The count also decides where the user slots and their numbering begin.
static_assert(sizeof(kFactoryPrograms) / sizeof(kFactoryPrograms[0]) == kNumFactoryPrograms);

void writeProgram(Program& program, const FactoryProgram& f) {
  for (int b = 0; b < kNumBands; ++b) {
    program.bandOn[b].set(1.0f);
    program.threshold[b].set(f.threshold[b]);
    program.ratio[b].set(f.ratio[b]);
    program.mix[b].set(f.mix[b]);
  }
  for (auto& zoom : program.zoom) zoom.set(f.zoom);
  program.limiterThreshold.set(f.limiterThreshold);
  program.output.set(24000);
  program.outputGainCopy.set(1.0f);
  program.lookAhead.set(f.lookAhead);
  program.normalize.set(f.normalize);
  program.dither.set(f.dither);
  program.bypass.set(0);
  for (auto& spare : program.spare) spare.set(0.0f);
  copyProgramName(program.name, f.name);
}

}  // namespace

void writeFactoryPrograms(ProgramTable& programs) {
  for (int p = 0; p < kNumPrograms; ++p) {
    if (p < kNumFactoryPrograms) {
      writeProgram(programs[p], kFactoryPrograms[p]);
    } else {
      writeProgram(programs[p], kUserSlot);
      char name[kProgramNameSize] = "User ";
      // Slot 7 becomes "User 1" and slot 14 "User 8"; a single digit suffices for up to nine
      // slots.
      name[5] = static_cast<char>('1' + p - kNumFactoryPrograms);
      copyProgramName(programs[p].name, name);
    }
  }
}
