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

enum class Isa { kAvx2, kAvx512 };

// What the processor itself reports, whatever the variable says.
bool processorHas(Isa isa) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return isa == Isa::kAvx2 ? __builtin_cpu_supports("avx2") : __builtin_cpu_supports("avx512f");
#else
  (void)isa;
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
    EXPECT_EQ(dsp::eightLanesAvailable(), processorHas(Isa::kAvx2));
    EXPECT_FALSE(dsp::wideFramesAvailable());
  }
  // Only the exact words cap it; anything else leaves the choice to the
  // processor.
  IsaVariable isa("baseline ");
  EXPECT_EQ(dsp::eightLanesAvailable(), processorHas(Isa::kAvx2));
  if (!processorHas(Isa::kAvx512)) {
    EXPECT_FALSE(dsp::wideFramesAvailable());
  }
}

}  // namespace
