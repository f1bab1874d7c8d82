#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dsp/instruction_sets.h"

namespace {

// Sets ORVALIS_ISA for one scope and puts back what was there.
class IsaVariable {
 public:
  explicit IsaVariable(const char* value) {
    const char* old = std::getenv("ORVALIS_ISA");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("ORVALIS_ISA", value, 1);
  }
  ~IsaVariable() {
    if (had_) {
      setenv("ORVALIS_ISA", old_.c_str(), 1);
    } else {
      unsetenv("ORVALIS_ISA");
    }
  }
  IsaVariable(const IsaVariable&) = delete;
  IsaVariable& operator=(const IsaVariable&) = delete;

 private:
  bool had_;
  std::string old_;
};

bool hasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool hasAvx512() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
#else
  return false;
#endif
}

TEST(InstructionSets, TheVariableCapsTheWidestCopy) {
  {
    IsaVariable isa("baseline");
    EXPECT_FALSE(dsp::eightLanesAvailable());
    EXPECT_FALSE(dsp::wideFramesAvailable());
  }
  {
    IsaVariable isa("avx2");
    EXPECT_EQ(dsp::eightLanesAvailable(), hasAvx2());
    EXPECT_FALSE(dsp::wideFramesAvailable());
  }
  // Only the exact words cap it; anything else leaves the choice to the
  // processor.
  IsaVariable isa("baseline ");
  EXPECT_EQ(dsp::eightLanesAvailable(), hasAvx2());
  if (!hasAvx512()) {
    EXPECT_FALSE(dsp::wideFramesAvailable());
  }
}

}  // namespace
