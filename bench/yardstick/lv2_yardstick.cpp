// Times an LV2 plug-in's run() on the speed table's material, so that the
// effect's cost can be set beside another plug-in measured the same way on
// the same machine at the same sitting (bench/yardstick.sh). A minimal host:
// dlopen, the urid:map feature and no other, every port the command line
// names connected, flush-to-zero and denormals-are-zero set as the native
// benchmarks and DAWs' audio threads set them. One pass of the whole signal
// warms up; of the timed passes the fastest is printed.
//
//   orvalis_lv2_yardstick BINARY URI --in L,R --out L,R [--control INDEX=VALUE]...
//       [--atom-in INDEX] [--atom-out INDEX] [--seconds S] [--passes N] [--block B] [--rate HZ]
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include "bench/host_float_mode.h"
#include "bench/signals.h"

namespace {

struct Options {
  std::string binary;
  std::string uri;
  std::vector<std::uint32_t> in;
  std::vector<std::uint32_t> out;
  std::vector<std::pair<std::uint32_t, float>> controls;
  int atomIn = -1;
  int atomOut = -1;
  double seconds = 60.0;
  int passes = 5;
  int block = 1024;
  double rate = 44100.0;
};

// INDEX=VALUE, both whole: a number left half-read is a typing mistake, not a value.
std::pair<std::uint32_t, float> parseControl(const std::string& text) {
  const auto eq = text.find('=');
  const std::string indexText = text.substr(0, eq);
  const std::string valueText = eq == std::string::npos ? std::string() : text.substr(eq + 1);
  char* indexEnd = nullptr;
  char* valueEnd = nullptr;
  const unsigned long index = std::strtoul(indexText.c_str(), &indexEnd, 10);
  const float value = std::strtof(valueText.c_str(), &valueEnd);
  if (indexText.empty() || *indexEnd != 0 || indexText[0] == '-' || valueText.empty() || *valueEnd != 0 ||
      !std::isfinite(value)) {
    throw CLI::ValidationError("--control", "expected INDEX=VALUE, got '" + text + "'");
  }
  return {static_cast<std::uint32_t>(index), value};
}

// urid:map as a plain table: a URI's id is its place in the list plus one,
// since 0 means no id.
class UridTable {
 public:
  LV2_URID map(const char* uri) {
    const auto found = std::find(uris_.begin(), uris_.end(), uri);
    if (found != uris_.end()) return static_cast<LV2_URID>(found - uris_.begin() + 1);
    uris_.emplace_back(uri);
    return static_cast<LV2_URID>(uris_.size());
  }

  static LV2_URID mapCallback(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<UridTable*>(handle)->map(uri);
  }

 private:
  std::vector<std::string> uris_;
};

// The library and the instance in it, torn down in the order a host must
// follow: deactivate, cleanup, then the library.
class LoadedPlugin {
 public:
  LoadedPlugin() = default;
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;
  ~LoadedPlugin() {
    if (active_) descriptor_->deactivate(instance_);
    if (instance_ != nullptr) descriptor_->cleanup(instance_);
    if (library_ != nullptr) dlclose(library_);
  }

  // Empty when all went well, else what went wrong.
  std::string load(const Options& o, const LV2_Feature* const* features) {
    library_ = dlopen(o.binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) return std::string("cannot load the plug-in binary: ") + dlerror();
    const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library_, "lv2_descriptor"));
    if (entry == nullptr) return o.binary + " exports no lv2_descriptor";
    std::string offered;
    for (std::uint32_t i = 0; const LV2_Descriptor* d = entry(i); ++i) {
      if (o.uri == d->URI) {
        descriptor_ = d;
        break;
      }
      offered += std::string("\n  ") + d->URI;
    }
    if (descriptor_ == nullptr) {
      return "no plug-in " + o.uri + " in " + o.binary +
             (offered.empty() ? ", which offers none" : "; it offers:" + offered);
    }
    const auto slash = o.binary.find_last_of('/');
    const std::string bundle = slash == std::string::npos ? std::string("./") : o.binary.substr(0, slash + 1);
    instance_ = descriptor_->instantiate(descriptor_, o.rate, bundle.c_str(), features);
    if (instance_ == nullptr) return "instantiate failed for " + o.uri;
    return {};
  }

  void connect(std::uint32_t port, void* data) { descriptor_->connect_port(instance_, port, data); }
  void activate() {
    if (descriptor_->activate != nullptr) descriptor_->activate(instance_);
    active_ = descriptor_->deactivate != nullptr;
  }
  void run(std::uint32_t frames) { descriptor_->run(instance_, frames); }

 private:
  void* library_ = nullptr;
  const LV2_Descriptor* descriptor_ = nullptr;
  LV2_Handle instance_ = nullptr;
  bool active_ = false;
};

// The host's side of the atom ports: an empty sequence in, and out a buffer
// whose size says how much room the plug-in has, both renewed before each
// run as the plug-in may have written over them.
class AtomPorts {
 public:
  explicit AtomPorts(UridTable& urids)
      : sequenceType_(urids.map(LV2_ATOM__Sequence)), chunkType_(urids.map(LV2_ATOM__Chunk)) {}

  void* inBuffer() { return in_.data(); }
  void* outBuffer() { return out_.data(); }

  void renew() {
    auto* in = reinterpret_cast<LV2_Atom_Sequence*>(in_.data());
    in->atom.size = sizeof(LV2_Atom_Sequence_Body);
    in->atom.type = sequenceType_;
    in->body.unit = 0;
    in->body.pad = 0;
    auto* out = reinterpret_cast<LV2_Atom*>(out_.data());
    out->size = static_cast<std::uint32_t>(out_.size() * sizeof out_[0] - sizeof(LV2_Atom));
    out->type = chunkType_;
  }

 private:
  static constexpr std::size_t kOutBytes = 8192;
  // Atoms are 64-bit aligned.
  std::vector<std::uint64_t> in_ = std::vector<std::uint64_t>(sizeof(LV2_Atom_Sequence) / sizeof(std::uint64_t));
  std::vector<std::uint64_t> out_ = std::vector<std::uint64_t>(kOutBytes / sizeof(std::uint64_t));
  LV2_URID sequenceType_;
  LV2_URID chunkType_;
};

// Every port named once: a port connected twice would be timed with half its
// role missing.
std::string repeatedPort(const Options& o) {
  std::vector<std::uint32_t> ports(o.in.begin(), o.in.end());
  ports.insert(ports.end(), o.out.begin(), o.out.end());
  for (const auto& c : o.controls) ports.push_back(c.first);
  if (o.atomIn >= 0) ports.push_back(static_cast<std::uint32_t>(o.atomIn));
  if (o.atomOut >= 0) ports.push_back(static_cast<std::uint32_t>(o.atomOut));
  std::sort(ports.begin(), ports.end());
  const auto twice = std::adjacent_find(ports.begin(), ports.end());
  return twice == ports.end() ? std::string() : "port " + std::to_string(*twice) + " is given twice";
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"Times an LV2 plug-in's run() on the speed table's material, best of several passes.",
               "orvalis_lv2_yardstick"};
  app.footer("An LV2 plug-in may read any of its ports in run(): give every one, or it may crash.");
  app.add_option("binary", o.binary, "the plug-in's shared object")->required()->type_name("PATH");
  app.add_option("uri", o.uri, "the plug-in's URI")->required();
  app.add_option("--in", o.in, "audio input ports, left and right")->required()->delimiter(',')->type_name("L,R");
  app.add_option("--out", o.out, "audio output ports, left and right")->required()->delimiter(',')->type_name("L,R");
  std::vector<std::string> controlTexts;
  app.add_option("--control", controlTexts, "a control port (input or output) and its value; repeatable")
      ->type_name("INDEX=VALUE");
  app.add_option("--atom-in", o.atomIn, "an atom sequence input port, given an empty sequence")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--atom-out", o.atomOut, "an atom sequence output port")->check(CLI::NonNegativeNumber);
  app.add_option("--seconds", o.seconds, "length of the signal")->capture_default_str()->check(CLI::PositiveNumber);
  app.add_option("--passes", o.passes, "timed passes over the signal")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000));
  app.add_option("--block", o.block, "frames per run() call")->capture_default_str()->check(CLI::Range(1, 1 << 20));
  app.add_option("--rate", o.rate, "sample rate in Hz")->capture_default_str()->check(CLI::Range(1000.0, 1536000.0));
  try {
    app.parse(argc, argv);
    if (o.in.size() != 2) throw CLI::ValidationError("--in", "expected two ports, L,R");
    if (o.out.size() != 2) throw CLI::ValidationError("--out", "expected two ports, L,R");
    for (const std::string& text : controlTexts) o.controls.push_back(parseControl(text));
    const std::string twice = repeatedPort(o);
    if (!twice.empty()) throw CLI::ValidationError("ports", twice);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  const auto frames = static_cast<std::size_t>(std::llround(o.seconds * o.rate));
  if (frames == 0) {
    std::fputs("orvalis_lv2_yardstick: the signal is shorter than one frame\n", stderr);
    return 2;
  }
  std::vector<float> left(frames), right(frames);
  benchsignals::programMaterial(o.rate, frames, left.data(), right.data());

  UridTable urids;
  LV2_URID_Map map = {&urids, UridTable::mapCallback};
  const LV2_Feature mapFeature = {LV2_URID__map, &map};
  const LV2_Feature* const features[] = {&mapFeature, nullptr};
  AtomPorts atoms(urids);

  const auto block = static_cast<std::size_t>(o.block);
  std::vector<float> inLeft(block), inRight(block), outLeft(block), outRight(block);
  std::vector<float> controlValues(o.controls.size());

  HostFloatMode mode;
  LoadedPlugin plugin;
  const std::string error = plugin.load(o, features);
  if (!error.empty()) {
    std::fprintf(stderr, "orvalis_lv2_yardstick: %s\n", error.c_str());
    return 1;
  }
  plugin.connect(o.in[0], inLeft.data());
  plugin.connect(o.in[1], inRight.data());
  plugin.connect(o.out[0], outLeft.data());
  plugin.connect(o.out[1], outRight.data());
  for (std::size_t c = 0; c < o.controls.size(); ++c) {
    controlValues[c] = o.controls[c].second;
    plugin.connect(o.controls[c].first, &controlValues[c]);
  }
  if (o.atomIn >= 0) plugin.connect(static_cast<std::uint32_t>(o.atomIn), atoms.inBuffer());
  if (o.atomOut >= 0) plugin.connect(static_cast<std::uint32_t>(o.atomOut), atoms.outBuffer());
  plugin.activate();

  // The copies into the port buffers and the atoms' renewal stay outside the
  // clock, as they are the host's work.
  auto pass = [&] {
    std::chrono::steady_clock::duration spent{};
    for (std::size_t first = 0; first < frames; first += block) {
      const std::size_t n = std::min(block, frames - first);
      std::copy_n(left.data() + first, n, inLeft.data());
      std::copy_n(right.data() + first, n, inRight.data());
      atoms.renew();
      const auto start = std::chrono::steady_clock::now();
      plugin.run(static_cast<std::uint32_t>(n));
      spent += std::chrono::steady_clock::now() - start;
    }
    return std::chrono::duration<double>(spent).count();
  };
  pass();
  double best = pass();
  for (int p = 1; p < o.passes; ++p) best = std::min(best, pass());

  const double nsPerFrame = best * 1e9 / static_cast<double>(frames);
  const double realTime = static_cast<double>(frames) / o.rate / best;
  std::printf("ns per frame %.2f (%.0fx real time)\nframes %zu\n", nsPerFrame, realTime, frames);
  return 0;
}
