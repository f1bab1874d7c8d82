/*
 * Writes a parameter's name, label or current value as text into a buffer the caller owns. Each
 * entry point looks the index up through infoOf and gives kSpareText for one outside the table;
 * parameterDisplay goes on to choose the format by the parameter's text kind.
 */
#include "params/parameter_text.h"

#include "core/convert.h"
#include "core/number_text.h"

namespace {

// Callers must supply at least this many chars: kParamTextMax of text and the terminator.
constexpr std::size_t kBufferSize = kParamTextMax + 1;

void copyText(char* text, const char* source) {
  std::size_t n = 0;
  // A longer source is cut at kParamTextMax characters, which leaves the last slot for the
  // terminator.
  for (; n < kParamTextMax && source[n] != 0; ++n) text[n] = source[n];
  text[n] = 0;
}

void writeNumber(char* text, double value, int precision) { formatFixed(text, kBufferSize, value, 2, precision); }

const ParamInfo* infoOf(std::int32_t index) { return isParamIndex(index) ? &kParams[index] : nullptr; }

}  // namespace

void parameterName(std::int32_t index, char* text) {
  const ParamInfo* info = infoOf(index);
  copyText(text, info ? info->name : param_table::kSpareText);
}

void parameterLabel(std::int32_t index, char* text) {
  const ParamInfo* info = infoOf(index);
  copyText(text, info ? info->label : param_table::kSpareText);
}

void parameterDisplay(std::int32_t index, LiveValues& live, char* text) {
  const ParamInfo* info = infoOf(index);
  // An unknown index becomes None, so the live values are never read for it.
  const TextKind kind = info ? info->text : TextKind::None;
  // The integer parameters are read wide and converted to double whole, so
  // any value a host stored unclamped gives its exact display number.
  auto integer = [&]() -> std::int64_t {
    // A parameter held in neither integer type reads as 0.
    if (auto* s = live.int16Field(index)) return s->get();
    if (auto* w = live.int32Field(index)) return w->get();
    return 0;
  };
  switch (kind) {
    case TextKind::FloatSwitch:
      // The float field is used without a null test, so a parameter given the FloatSwitch or Ratio
      // kind must be stored as a float.
      copyText(text, switchIsOn(live.floatField(index)->get()) ? "On" : "Off");
      return;
    case TextKind::FlagSwitch:
      copyText(text, integer() != 0 ? "On" : "Off");
      return;
    case TextKind::Ratio:
      writeNumber(text, displayNumber(kind, live.floatField(index)->get()), 1);
      return;
    case TextKind::Threshold:
    case TextKind::Mix:
      writeNumber(text, displayNumber(kind, static_cast<double>(integer())), 1);
      return;
    case TextKind::Zoom:
      writeNumber(text, displayNumber(kind, static_cast<double>(integer())), 0);
      return;
    case TextKind::Output:
      writeNumber(text, displayNumber(kind, static_cast<double>(integer())), 2);
      return;
    case TextKind::Dashes:
      copyText(text, param_table::kDashes);
      return;
    case TextKind::None:
      copyText(text, param_table::kSpareText);
      return;
  }
}
