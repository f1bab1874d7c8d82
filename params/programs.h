#pragma once
// The working values of all parameters, as the live set and as each of the
// 15 programs holds them, and the factory programs.
#include <array>
#include <cstdint>

#include "params/parameters.h"
#include "core/shared_value.h"

// One set of working values. MixValue is the mix fields' type: the live mix
// levels are whole steps, a program keeps the value as it was received.
template <class MixValue>
struct ParameterValues {
  Shared<float> bandOn[kNumBands];
  Shared<std::int16_t> threshold[kNumBands];
  Shared<float> ratio[kNumBands];
  Shared<std::int32_t> zoom[4];
  Shared<MixValue> mix[kNumBands];
  Shared<std::int16_t> limiterThreshold;
  Shared<std::int32_t> output;
  Shared<float> outputGainCopy;
  Shared<float> lookAhead;
  Shared<std::int16_t> normalize;
  Shared<std::int16_t> dither;
  Shared<std::int16_t> bypass;
  Shared<float> spare[kNumParams - kFirstSpare];

  // The field of each kind that a parameter index names; null where the
  // parameter is not of that type.
  Shared<float>* floatField(std::int32_t index);
  Shared<std::int16_t>* int16Field(std::int32_t index);
  Shared<std::int32_t>* int32Field(std::int32_t index);
  Shared<MixValue>* mixField(std::int32_t index) {
    return (index >= kMixH && index <= kMixL) ? &mix[index - kMixH] : nullptr;
  }
  // The field's value as a float, integers converted as a C cast would.
  float valueAsFloat(std::int32_t index);
};

using LiveValues = ParameterValues<std::int32_t>;

constexpr std::size_t kProgramNameSize = 24;  // 23 characters and the terminator

struct Program : ParameterValues<float> {
  char name[kProgramNameSize] = {};
};

using ProgramTable = std::array<Program, kNumPrograms>;

// The factory programs come first in the table; the user slots follow.
constexpr std::int32_t kNumFactoryPrograms = 7;

// Writes the seven factory programs and the eight user slots into all 15.
void writeFactoryPrograms(ProgramTable& programs);

// Copies at most 23 characters of text and terminates.
void copyProgramName(char (&destination)[kProgramNameSize], const char* text);

// The order in which loading a program passes its fields to setParameter:
// the limiter threshold comes after Output and Normalize, so that with
// Normalize on the output follows it.
extern const std::array<std::int32_t, kNumParams> kProgramLoadOrder;
