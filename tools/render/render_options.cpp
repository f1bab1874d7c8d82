#include "tools/render/render_options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "params/parameters.h"

const char* const kRenderUsage =
    "usage: orvalis-render INPUT OUTPUT [options]\n"
    "  Runs an audio file (WAV, AIFF or FLAC; mono or stereo) through Orvalis.\n"
    "  --program P        factory or user program by number (0-14) or name, e.g. \"Mastering 2\"\n"
    "  --set NAME=VALUE   a parameter, as a working value (ThrH=20) or in display units\n"
    "                     (ThrH=-10dB, MixM=-3dB, Output=+2.5dB, RatioL=4:1, LookAhead=off); repeatable\n"
    "  --block N          frames per processing call (default 1024)\n"
    "  --float            write 32-bit float samples (default: the input's sample format)\n"
    "  --no-compensate    keep the look-ahead delay and drop the tail\n"
    "  --report FILE.png  also draw the levels and gain reduction over time\n"
    "  --force            overwrite an existing output file\n"
    "  --quiet            no progress bar\n";

namespace {

std::string squeeze(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::int32_t findParameter(const std::string& name) {
  const std::string wanted = squeeze(name);
  for (std::int32_t i = 0; i < kFirstSpare; ++i) {
    if (i != kOutputGainCopy && squeeze(kParams[i].name) == wanted) return i;
  }
  return -1;
}

// A whole decimal number or a decimal with fraction; the rest of the text
// after it is returned in `unit`.
bool readNumber(const std::string& text, double& value, std::string& unit) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  value = std::strtod(begin, &end);
  if (end == begin || errno == ERANGE || !std::isfinite(value)) return false;
  unit = squeeze(end);
  return true;
}

struct Range {
  double lo;
  double hi;
};

Range workingRange(std::int32_t index) {
  switch (kParams[index].kind) {
    case ParamKind::Threshold: return {0, index == kThrLimiter ? 48.0 : 72.0};
    case ParamKind::Zoom: return {0, 20};
    case ParamKind::Mix: return {0, 240};
    case ParamKind::Output: return {0, 24000};
    case ParamKind::Ratio: return {0, 1};
    default: return {0, 1};
  }
}

}  // namespace

SettingResult parseSetting(const std::string& text) {
  SettingResult result;
  const auto eq = text.find('=');
  if (eq == std::string::npos) {
    result.error = "expected NAME=VALUE, got '" + text + "'";
    return result;
  }
  const std::string name = text.substr(0, eq);
  const std::string valueText = text.substr(eq + 1);
  const std::int32_t index = findParameter(name);
  if (index < 0) {
    result.error = "unknown parameter '" + name + "'";
    return result;
  }
  result.setting.index = index;
  const ParamInfo& info = kParams[index];
  const std::string squeezed = squeeze(valueText);
  const bool isSwitch = info.text == TextKind::FloatSwitch || info.text == TextKind::FlagSwitch;
  if (isSwitch) {
    if (squeezed == "on" || squeezed == "1") {
      result.setting.workingValue = 1.0f;
    } else if (squeezed == "off" || squeezed == "0") {
      result.setting.workingValue = 0.0f;
    } else {
      result.error = "bad value '" + valueText + "' for " + name + ": use on or off";
    }
    return result;
  }

  double number = 0;
  std::string unit;
  if (!readNumber(valueText, number, unit)) {
    result.error = "bad value '" + valueText + "' for " + name;
    return result;
  }
  double working = number;
  if (unit == "db") {
    switch (info.kind) {
      case ParamKind::Threshold: working = -2.0 * number; break;
      case ParamKind::Mix: working = (12.0 - number) * 10.0; break;
      case ParamKind::Output: working = 24000.0 - number * 1000.0; break;
      default:
        result.error = name + " has no decibel scale";
        return result;
    }
    working = std::round(working * 1e6) / 1e6;  // -10.1 dB times 10 is not exactly -101
  } else if (unit == ":1" && info.kind == ParamKind::Ratio) {
    working = (number - 1.0) / 19.0;
  } else if (!unit.empty()) {
    result.error = "bad unit '" + unit + "' for " + name;
    return result;
  }
  const Range range = workingRange(index);
  if (working < range.lo || working > range.hi) {
    result.error = "value '" + valueText + "' is out of range for " + name;
    return result;
  }
  // Scaled parameters take whole working values; a fraction would also read
  // as a normalised host value.
  if (info.kind != ParamKind::Ratio && working != std::floor(working)) {
    result.error = "value '" + valueText + "' is between two steps of " + name;
    return result;
  }
  result.setting.workingValue = static_cast<float>(working);
  return result;
}

std::int32_t findProgram(const std::string& text, const std::vector<std::string>& programNames) {
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  if (!text.empty() && *end == 0) {
    return number >= 0 && number < static_cast<long>(programNames.size()) ? static_cast<std::int32_t>(number) : -1;
  }
  const std::string wanted = squeeze(text);
  for (std::size_t p = 0; p < programNames.size(); ++p) {
    if (squeeze(programNames[p]) == wanted) return static_cast<std::int32_t>(p);
  }
  return -1;
}

ParsedOptions parseRenderOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  RenderOptions& o = parsed.options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&](const char* what) -> const std::string* {
      if (i + 1 >= args.size()) {
        parsed.error = std::string(what) + " needs a value";
        return nullptr;
      }
      return &args[++i];
    };
    if (a == "-h" || a == "--help") {
      parsed.help = true;
      return parsed;
    } else if (a == "--program") {
      if (auto* v = next("--program")) o.program = *v;
    } else if (a == "--set") {
      if (auto* v = next("--set")) o.settings.push_back(*v);
    } else if (a == "--block") {
      if (auto* v = next("--block")) {
        char* end = nullptr;
        const long n = std::strtol(v->c_str(), &end, 10);
        if (*end != 0 || n < 1 || n > 65536) {
          parsed.error = "--block takes a whole number from 1 to 65536";
        } else {
          o.blockSize = static_cast<std::int32_t>(n);
        }
      }
    } else if (a == "--report") {
      if (auto* v = next("--report")) o.report = *v;
    } else if (a == "--float") {
      o.floatOutput = true;
    } else if (a == "--force") {
      o.force = true;
    } else if (a == "--no-compensate") {
      o.compensate = false;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      parsed.error = "unknown option '" + a + "'";
    } else {
      positional.push_back(a);
    }
    if (!parsed.error.empty()) return parsed;
  }
  if (positional.size() != 2) {
    parsed.error = "expected an input and an output file";
    return parsed;
  }
  o.input = positional[0];
  o.output = positional[1];
  return parsed;
}
