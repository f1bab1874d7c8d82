// Writes the bundle's Turtle files from the port table and the factory
// programs: manifest.ttl, orvalis.ttl (the plug-in and its ports) and
// presets.ttl. Run by the build; nothing in the bundle is written by hand.
//   orvalis-lv2-turtle BUNDLE_DIR BINARY_NAME
#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/number_text.h"
#include "dsp/signal_state.h"
#include "lv2/ports.h"
#include "params/programs.h"

namespace {

using namespace lv2ports;

const char* const kPrefixes =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2: <" LV2_CORE_PREFIX
    "> .\n"
    "@prefix pprops: <" LV2_PORT_PROPS_PREFIX
    "> .\n"
    "@prefix pset: <" LV2_PRESETS_PREFIX
    "> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <" LV2_UNITS_PREFIX "> .\n\n";

std::string number(double value, int decimals) {
  char text[64];
  formatFixed(text, sizeof text, value + 0.0, 0, decimals);  // + 0.0: no "-0.0"
  return text;
}

// Adds the quotes but escapes nothing, so the text must hold no quote mark, backslash or line
// break.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Letters and digits are kept in lower case and every other byte becomes one hyphen: "Warm Bus 2"
// ends in "warm-bus-2". Names that differ only in case or punctuation would share a URI, so
// program names must differ in more than that. The manifest and the presets file both call this,
// which keeps their subjects identical.
std::string presetUri(const char* name) {
  std::string slug;
  for (const char* c = name; *c; ++c) {
    // The casts matter because isalnum and tolower are undefined for negative char values other
    // than EOF.
    slug += std::isalnum(static_cast<unsigned char>(*c))
                ? static_cast<char>(std::tolower(static_cast<unsigned char>(*c)))
                : '-';
  }
  return "<" + std::string(kPresetUriPrefix) + slug + ">";
}

// writeControlPort asks for a unit only when the port is no toggle, so a new scaled text kind
// needs a case of its own here.
std::string controlUnit(const ControlPort& port) {
  switch (kParams[port.param].text) {
    case TextKind::Threshold:
    case TextKind::Mix:
    case TextKind::Output:
      return "units:db";
    case TextKind::Ratio:
      // The ratio's unit is described in place as a blank node; its render format shows 14.5 as
      // "14.5:1".
      return "[ a units:Unit ; rdfs:label \"ratio\" ; units:symbol \":1\" ; units:render \"%.1f:1\" ]";
    default:
      return "";
  }
}

// Like the other port writers, this ends at the closing bracket; pluginTurtle adds the commas
// between ports and the final full stop.
void writeAudioPort(std::ostream& out, std::uint32_t index, const char* direction, const char* symbol,
                    const char* name) {
  out << "  [\n    a lv2:AudioPort , lv2:" << direction << " ;\n    lv2:index " << index << " ;\n    lv2:symbol "
      << quoted(symbol) << " ;\n    lv2:name " << quoted(name) << " ;\n  ]";
}

void writeControlPort(std::ostream& out, std::uint32_t index, const ControlPort& port) {
  const PortRange range = portRange(port);
  // The initial value is stored as a working value and has to be converted to port units: a ratio
  // of 27/38 becomes 19 x 27/38 + 1 = 14.5.
  const double defaultValue = portFromWorking(port, kParams[port.param].initial);
  out << "  [\n    a lv2:InputPort , lv2:ControlPort ;\n    lv2:index " << index << " ;\n    lv2:symbol "
      << quoted(port.symbol) << " ;\n    lv2:name " << quoted(port.name) << " ;\n";
  // Default, minimum and maximum share the port's decimals. One place is enough for a ratio, whose
  // steps of 1/38 are 0.5 apart on the port.
  out << "    lv2:default " << number(defaultValue, port.decimals) << " ;\n";
  out << "    lv2:minimum " << number(range.minimum, port.decimals) << " ;\n";
  out << "    lv2:maximum " << number(range.maximum, port.decimals) << " ;\n";
  if (range.toggle) {
    out << "    lv2:portProperty lv2:toggled ;\n";
  } else {
    // The count includes both ends: a ratio whose working range ran from 0 to 1 would have 38 + 1
    // = 39 steps.
    out << "    pprops:rangeSteps " << range.steps << " ;\n";
    out << "    units:unit " << controlUnit(port) << " ;\n";
  }
  // lv2:enabled means 1 is processing and 0 is bypassed, so it belongs to the port that inverts
  // Bypass: working value 0 is written as 1.
  if (port.inverted) out << "    lv2:designation lv2:enabled ;\n";
  out << "  ]";
}

void writeMeterPort(std::ostream& out, std::uint32_t index, const MeterPort& meter) {
  out << "  [\n    a lv2:OutputPort , lv2:ControlPort ;\n    lv2:index " << index << " ;\n    lv2:symbol "
      << quoted(meter.symbol) << " ;\n    lv2:name " << quoted(meter.name) << " ;\n";
  out << "    lv2:minimum " << number(kMeterFloorDb, 1) << " ;\n";
  // A gain reduction is the decibel value of a gain below 1, or 0 when there was none, so it
  // cannot rise above 0; a gain of 0.5 reads about -6.0.
  out << "    lv2:maximum " << number(meter.kind == MeterKind::Peak ? kPeakCeilingDb : 0.0, 1) << " ;\n";
  out << "    units:unit units:db ;\n  ]";
}

void writeLatencyPort(std::ostream& out, std::uint32_t index) {
  out << "  [\n    a lv2:OutputPort , lv2:ControlPort ;\n    lv2:index " << index
      << " ;\n    lv2:symbol \"latency\" ;\n    lv2:name \"Latency\" ;\n";
  // The plug-in's run reports either 0 or kLookAheadLatency, so these limits are also the two
  // values the port takes.
  out << "    lv2:minimum 0 ;\n    lv2:maximum " << dsp::kLookAheadLatency << " ;\n";
  out << "    lv2:designation lv2:latency ;\n";
  out << "    lv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;\n";
  out << "    units:unit units:frame ;\n  ]";
}

std::string pluginTurtle() {
  std::ostringstream out;
  out << kPrefixes;
  out << "<" << kPluginUri << ">\n  a lv2:Plugin , lv2:DynamicsPlugin ;\n";
  out << "  doap:name \"Orvalis\" ;\n";
  out << "  rdfs:comment \"Stereo three-band dynamics processor with a look-ahead limiter.\" ;\n";
  out << "  lv2:optionalFeature lv2:hardRTCapable ;\n";
  out << "  lv2:port\n";
  writeAudioPort(out, kAudioIn, "InputPort", "in_left", "Input Left");
  out << " ,\n";
  writeAudioPort(out, kAudioIn + 1, "InputPort", "in_right", "Input Right");
  out << " ,\n";
  writeAudioPort(out, kAudioOut, "OutputPort", "out_left", "Output Left");
  out << " ,\n";
  writeAudioPort(out, kAudioOut + 1, "OutputPort", "out_right", "Output Right");
  // Indices come from the constants that connectPort tests, so both sides agree: controls take 4
  // to 21, meters 22 to 27 and the latency 28.
  for (std::int32_t c = 0; c < kNumControls; ++c) {
    out << " ,\n";
    writeControlPort(out, kFirstControl + static_cast<std::uint32_t>(c), kControls[c]);
  }
  for (std::int32_t m = 0; m < kNumMeters; ++m) {
    out << " ,\n";
    writeMeterPort(out, kFirstMeter + static_cast<std::uint32_t>(m), kMeters[m]);
  }
  out << " ,\n";
  writeLatencyPort(out, kLatencyPort);
  out << " .\n";
  return out.str();
}

std::string presetsTurtle(ProgramTable& programs) {
  std::ostringstream out;
  out << kPrefixes;
  for (std::int32_t p = 0; p < kNumFactoryPrograms; ++p) {
    Program& program = programs[p];
    out << presetUri(program.name) << "\n  a pset:Preset ;\n  lv2:appliesTo <" << kPluginUri << "> ;\n";
    out << "  rdfs:label " << quoted(program.name) << " ;\n  lv2:port";
    for (std::int32_t c = 0; c < kNumControls; ++c) {
      const ControlPort& port = kControls[c];
      // Programs store working values, so each goes through the same conversion and decimals as
      // the port defaults.
      const double value = portFromWorking(port, program.valueAsFloat(port.param));
      // Presets name ports by symbol, not index, so renaming a symbol breaks saved references
      // while reordering the table does not. Only the first entry goes without a leading comma.
      out << (c ? " ,\n" : "\n") << "    [ lv2:symbol " << quoted(port.symbol) << " ; pset:value "
          << number(value, port.decimals) << " ]";
    }
    out << " .\n\n";
  }
  return out.str();
}

// The manifest only points to the other two files, so the names in its seeAlso lines must match
// those main writes. The binary name goes between angle brackets as a relative URI and must not
// contain spaces.
std::string manifestTurtle(const ProgramTable& programs, const std::string& binary) {
  std::ostringstream out;
  out << kPrefixes;
  out << "<" << kPluginUri << ">\n  a lv2:Plugin ;\n  lv2:binary <" << binary
      << "> ;\n  rdfs:seeAlso <orvalis.ttl> .\n\n";
  for (std::int32_t p = 0; p < kNumFactoryPrograms; ++p) {
    out << presetUri(programs[p].name) << "\n  a pset:Preset ;\n  lv2:appliesTo <" << kPluginUri
        << "> ;\n  rdfs:seeAlso <presets.ttl> .\n\n";
  }
  return out.str();
}

bool write(const std::string& path, const std::string& text) {
  // Binary mode keeps line ends as plain "\n" on Windows too.
  std::ofstream file(path, std::ios::binary);
  file << text;
  // Closing flushes the buffer and records a failure in the stream, so the single test below
  // covers opening, writing and flushing.
  file.close();
  if (file) return true;
  std::fprintf(stderr, "orvalis-lv2-turtle: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvalis-lv2-turtle BUNDLE_DIR BINARY_NAME\n");
    return 2;
  }
  const std::string dir = argv[1];
  auto programs = std::make_unique<ProgramTable>();
  writeFactoryPrograms(*programs);
  // The first failed write stops the rest, but files already written stay in place. The exit code
  // is then 1, against 2 for wrong arguments.
  const bool ok = write(dir + "/manifest.ttl", manifestTurtle(*programs, argv[2])) &&
                  write(dir + "/orvalis.ttl", pluginTurtle()) && write(dir + "/presets.ttl", presetsTurtle(*programs));
  return ok ? 0 : 1;
}
