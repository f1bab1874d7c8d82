/*
 * Turns the command line into RenderOptions and translates parameter settings between text and the
 * working values the effect takes. parseRenderOptions leaves the --set strings and the program
 * choice as text; parseSetting and findProgram resolve them later, against kParams and a list of
 * program names, ignoring case and spaces. Failures come back as error text, or as -1 from the
 * lookups, and nothing here prints. formatSetting goes the other way, so its output must stay in
 * step with what parseSetting accepts.
 */
#include "tools/render/render_options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <CLI/CLI.hpp>

#include "params/parameters.h"

const char* const kRenderVersion = "orvalis-render 2.0";

namespace {

// The cast matters because tolower is undefined for a negative char, as bytes of UTF-8 text can
// be. Only the space is dropped: "Mastering 2" becomes "mastering2", but a tab stays.
std::string squeeze(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::int32_t findParameter(const std::string& name) {
  const std::string wanted = squeeze(name);
  // The spare entries and the output gain copy can't be reached by name; of equal names the lowest
  // index wins.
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
  // strtod also reads "inf" and "nan", hence the finite test. "-10 dB" gives -10 and the unit
  // "db"; a bare "20" gives an empty unit.
  if (end == begin || errno == ERANGE || !std::isfinite(value)) return false;
  unit = squeeze(end);
  return true;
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
  // The index is filled in before the value is checked, so a caller must look at error before
  // using the setting.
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
  const bool hasDecibels =
      info.kind == ParamKind::Threshold || info.kind == ParamKind::Mix || info.kind == ParamKind::Output;
  if (unit == "db") {
    if (!hasDecibels) {
      result.error = name + " has no decibel scale";
      return result;
    }
    working = workingFromDisplay(info.text, number);
    // The whole-step test below compares exactly and would refuse a product that is off by a tiny
    // amount. Six decimals remove that error, while a real fraction such as 101.5 survives and is
    // still refused.
    working = std::round(working * 1e6) / 1e6;  // -10.1 dB times 10 is not exactly -101
  } else if (unit == ":1" && info.kind == ParamKind::Ratio) {
    // For "4:1" strtod stops at the colon, leaving the number 4 and the unit ":1". "4:2" leaves
    // ":2" and ends up as a bad unit.
    working = workingFromDisplay(info.text, number);
  } else if (!unit.empty()) {
    result.error = "bad unit '" + unit + "' for " + name;
    return result;
  }
  // The limits are inclusive and in working units, so this has to follow the conversion from
  // display units.
  if (working < info.range.min || working > info.range.max) {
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
  // Text that is a number to its end is taken as an index and not tried as a name, so one past the
  // last program gives -1. Empty text would also leave end at the terminator, with 0 as the
  // number, hence the first test.
  if (!text.empty() && *end == 0) {
    return number >= 0 && number < static_cast<long>(programNames.size()) ? static_cast<std::int32_t>(number) : -1;
  }
  const std::string wanted = squeeze(text);
  for (std::size_t p = 0; p < programNames.size(); ++p) {
    if (squeeze(programNames[p]) == wanted) return static_cast<std::int32_t>(p);
  }
  return -1;
}

std::string formatSetting(ParameterSetting setting) {
  const ParamInfo& info = kParams[setting.index];
  std::string name;
  for (const char* c = info.name; *c; ++c) {
    if (*c != ' ') name += *c;
  }
  const double w = setting.workingValue;
  char value[32];
  if (info.text == TextKind::FloatSwitch || info.text == TextKind::FlagSwitch) {
    std::snprintf(value, sizeof value, "%s", w == 1.0 ? "on" : "off");
  } else if (info.kind == ParamKind::Threshold) {
    std::snprintf(value, sizeof value, "%.1fdB", displayNumber(info.text, w));
  } else if (info.kind == ParamKind::Mix) {
    std::snprintf(value, sizeof value, "%+.1fdB", displayNumber(info.text, w));
  } else if (info.kind == ParamKind::Output) {
    std::snprintf(value, sizeof value, "%+.3fdB", displayNumber(info.text, w));
  } else if (info.kind == ParamKind::Ratio) {
    // Nine significant digits are enough to restore a float exactly. No ":1" is added, so
    // parseSetting takes the number as a working value.
    std::snprintf(value, sizeof value, "%.9g", w);
  } else {
    std::snprintf(value, sizeof value, "%.0f", w);
  }
  return name + "=" + value;
}

namespace {

const char* const kDescription =
    "Runs audio files (WAV, WAVEX, RF64, W64, AIFF, FLAC, CAF, Ogg, MP3...; mono or stereo) through Orvalis,\n"
    "optionally to a loudness target and a true-peak ceiling, one file or a whole album at a time.";

const char* const kExamples =
    "Examples:\n"
    "  orvalis-render mix.wav mastered.wav --program \"Mastering 2\" --report run.png\n"
    "  orvalis-render mix.flac out.wav --set ThrL=-12dB --set RatioL=4:1 --set LookAhead=on --float\n"
    "  orvalis-render mix.wav master.wav --target-lufs -14 --true-peak-ceiling -1 --json -\n"
    "  orvalis-render album/ -o mastered/ --album --target-lufs -14 --true-peak-ceiling -1 --report album.png\n";

// A range check whose message names the option and the allowed values plainly.
CLI::Validator within(double lo, double hi, const char* unit) {
  // CLI11 takes a non-empty answer as the error and an empty one as a pass. The lambda copies the
  // unit pointer, not its text, so the text must outlive the parser, as the string literals passed
  // below do.
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // Written as a negated range so that "nan", for which both comparisons are false, is
        // refused too. Text after the number, as in "10x", also fails.
        if (end == text.c_str() || *end != 0 || !(v >= lo && v <= hi)) {
          char message[96];
          std::snprintf(message, sizeof message, "'%s' is outside %g..%g %s", text.c_str(), lo, hi, unit);
          return message;
        }
        return {};
      },
      "", "");
}

}  // namespace

ParsedOptions parseRenderOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  RenderOptions& o = parsed.options;
  // hardware_concurrency may answer 0 when the count is unknown, and at least one job is needed.
  o.jobs = std::max(1u, std::thread::hardware_concurrency());

  CLI::App app{kDescription, "orvalis-render"};
  app.footer(kExamples);
  app.set_version_flag("--version", kRenderVersion);
  std::vector<std::string> positional;
  app.add_option("files", positional, "INPUT OUTPUT, or with -o one or more input files or folders")->type_name("PATH");
  app.add_option("-o,--output-dir", o.outputDir, "write each input to this folder under its own name (a batch)")
      ->type_name("DIR");
  app.add_option("--program", o.program, "factory or user program by number (0-14) or name, e.g. \"Mastering 2\"")
      ->type_name("P");
  // Each --set takes one value, so in "--set ThrL=-12dB in.wav out.wav" the file names stay
  // positional, and take_all keeps the repeats in order. The text itself isn't checked here.
  app.add_option("--set", o.settings,
                 "NAME=VALUE, a working value (ThrH=20) or display units (ThrH=-10dB, MixM=-3dB,\n"
                 "Output=+2.5dB, RatioL=4:1, LookAhead=off); repeatable, applied in order after the program")
      ->type_name("NAME=VALUE")
      ->take_all()
      ->allow_extra_args(false);
  app.add_option("--block", o.blockSize, "frames per processing call (default 1024)")
      ->type_name("N")
      ->check(within(1, 65536, "frames"));
  app.add_flag("--float", o.floatOutput, "write 32-bit float samples (default: the input's sample format)");
  app.add_flag_callback(
      "--no-compensate", [&o] { o.compensate = false; }, "keep the look-ahead delay and drop the tail");
  app.add_option("--target-lufs", o.targetLufs, "master to this integrated loudness (EBU R128), -70..0 LUFS")
      ->type_name("LUFS")
      ->check(within(-70, 0, "LUFS"));
  app.add_option("--true-peak-ceiling", o.truePeakCeilingDb, "keep true peaks at or below this level, -50..0 dBTP")
      ->type_name("dBTP")
      ->check(within(-50, 0, "dBTP"));
  app.add_flag("--album", o.album, "one setting for all inputs together, so their relative levels stay");
  app.add_option("--jobs", o.jobs, "files rendered at once (default: the number of cores)")
      ->type_name("N")
      ->check(within(1, 1024, "jobs"));
  app.add_option("--format", o.format,
                 "output container for a batch by extension (wav, flac, aiff, caf, w64, rf64, ogg)")
      ->type_name("EXT");
  app.add_option("--json", o.json, "write the results as JSON to FILE, or - for standard output")->type_name("FILE");
  app.add_option("--report", o.report, "draw levels and gain reduction over time (FILE.png, .svg or .pdf)")
      ->type_name("FILE");
  app.add_flag("--force", o.force, "overwrite existing output files");
  app.add_flag("--quiet", o.quiet, "no progress bar");

  // This overload of CLI11's parse takes the arguments from the back of the vector, so they go in
  // reversed.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // Help and version requests derive from ParseError in CLI11, so their handlers must stay ahead
    // of the general one.
    parsed.help = true;
    parsed.text = app.help();
    return parsed;
  } catch (const CLI::CallForVersion&) {
    parsed.help = true;
    parsed.text = std::string(kRenderVersion) + "\n";
    return parsed;
  } catch (const CLI::ParseError& e) {
    parsed.error = e.what();
    return parsed;
  }
  // The positional arguments can only be sorted out now, since -o may come after them: with it all
  // are inputs, without it there must be exactly an input and an output.
  if (o.outputDir) {
    o.inputs = positional;
    if (o.inputs.empty()) parsed.error = "expected at least one input with -o";
  } else if (positional.size() != 2) {
    parsed.error = "expected an input and an output file (or inputs and -o FOLDER)";
  } else {
    o.inputs = {positional[0]};
    o.output = positional[1];
  }
  if (o.format && !o.outputDir) parsed.error = "--format applies to a batch (-o FOLDER); name the output file instead";
  if (o.album && !o.targetLufs && !o.truePeakCeilingDb)
    parsed.error = "--album finds one setting for a target: add --target-lufs or --true-peak-ceiling";
  return parsed;
}
