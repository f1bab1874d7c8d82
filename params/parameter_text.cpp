#include "params/parameter_text.h"

#include "core/convert.h"
#include "core/number_text.h"

namespace {

constexpr std::size_t kBufferSize = kParamTextMax + 1;

void copyText(char* text, const char* source) {
  std::size_t n = 0;
  for (; n < kParamTextMax && source[n] != 0; ++n) text[n] = source[n];
  text[n] = 0;
}

void writeNumber(char* text, double value, int precision) { formatFixed(text, kBufferSize, value, 2, precision); }

const ParamInfo* infoOf(std::int32_t index) { return isParamIndex(index) ? &kParams[index] : nullptr; }

}  // namespace

void parameterName(std::int32_t index, char* text) {
  const ParamInfo* info = infoOf(index);
  copyText(text, info ? info->name : " --- ");
}

void parameterLabel(std::int32_t index, char* text) {
  const ParamInfo* info = infoOf(index);
  copyText(text, info ? info->label : " --- ");
}

void parameterDisplay(std::int32_t index, LiveValues& live, char* text) {
  const ParamInfo* info = infoOf(index);
  const TextKind kind = info ? info->text : TextKind::None;
  // The integer parameters are read wide, so that 24000 - w cannot overflow
  // for any value a host stored unclamped.
  auto integer = [&]() -> std::int64_t {
    if (auto* s = live.int16Field(index)) return s->get();
    if (auto* w = live.int32Field(index)) return w->get();
    return 0;
  };
  switch (kind) {
    case TextKind::FloatSwitch:
      copyText(text, switchIsOn(live.floatField(index)->get()) ? "On" : "Off");
      return;
    case TextKind::FlagSwitch: copyText(text, integer() != 0 ? "On" : "Off"); return;
    case TextKind::Threshold: writeNumber(text, static_cast<double>(integer()) / -2.0, 1); return;
    case TextKind::Ratio: writeNumber(text, 19.0 * live.floatField(index)->get() + 1.0, 1); return;
    case TextKind::Zoom: writeNumber(text, static_cast<double>(integer()), 0); return;
    case TextKind::Mix: writeNumber(text, 12.0 - static_cast<double>(integer()) / 10.0, 1); return;
    case TextKind::Output: writeNumber(text, static_cast<double>(24000 - integer()) / 1000.0, 2); return;
    case TextKind::Dashes: copyText(text, "---"); return;
    case TextKind::None: copyText(text, " --- "); return;
  }
}
