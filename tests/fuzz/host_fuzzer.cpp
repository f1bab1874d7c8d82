// A hostile host for libFuzzer: each input decodes into a sequence of calls
// on one instance, made only through the AEffect record as a host makes them,
// and the instance's promises are checked after every call. Built with
// AddressSanitizer and UndefinedBehaviorSanitizer, so a stray read or write,
// an overflow or a leak is a finding too.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/normalizer.h"
#include "params/parameters.h"
#include "params/programs.h"
#include "shell/plugin_main.h"

namespace {

// Reports a broken promise and stops the run; libFuzzer saves the input.
[[noreturn]] void fail(const char* what, long long a = 0, double b = 0.0) {
  std::fprintf(stderr, "invariant broken: %s (%lld, %.9g)\n", what, a, b);
  std::abort();
}

// With ORVALIS_FUZZ_TRACE set, every call is printed: replaying a finding
// shows the sequence a regression test has to make.
const bool kTrace = std::getenv("ORVALIS_FUZZ_TRACE") != nullptr;

VstIntPtr VSTCALL hostCallback(AEffect*, std::int32_t opcode, std::int32_t, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// The most a host lets the plug-in write through ptr for each request: the
// parameter texts have 8 characters by the interface's convention and hosts
// allow a few more, a program name 24 bytes, the editor's rectangle one
// pointer. Everything else must write nothing.
std::size_t writableBytes(std::int32_t opcode) {
  switch (opcode) {
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName: return 11;
    case effGetProgramName: return kProgramNameSize;
    case effEditGetRect: return sizeof(ERect*);
    default: return 0;
  }
}

constexpr unsigned char kGuard = 0xA5;
constexpr std::size_t kGuardBytes = 16;
constexpr std::size_t kLargeBuffer = 4096;

// A host buffer on the heap, so the address sanitizer sees any access past
// its end; the bytes the plug-in may not write are filled with a guard
// pattern and checked after the call. The last guard byte is 0, so a text
// the plug-in reads from the buffer ends within it.
class HostBuffer {
 public:
  HostBuffer(FuzzedDataProvider& in, std::size_t writable, std::size_t size)
      : bytes_(size + kGuardBytes, kGuard), writable_(writable < size ? writable : size) {
    const std::vector<std::uint8_t> content = in.ConsumeBytes<std::uint8_t>(size);
    std::copy(content.begin(), content.end(), bytes_.begin());
    bytes_.back() = 0;
    sent_ = bytes_;
  }
  void* get() { return bytes_.data(); }
  void checkUntouched(std::int32_t opcode) const {
    for (std::size_t i = writable_; i < bytes_.size(); ++i) {
      if (bytes_[i] != sent_[i]) fail("write past what the request allows", opcode, static_cast<double>(i));
    }
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> sent_;
  std::size_t writable_;
};

float anyFloat(FuzzedDataProvider& in) {
  // Mostly raw bits, so NaNs, infinities and denormals all come up; often a
  // value from the normalised range, where the host usually stays.
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.ConsumeFloatingPointInRange<float>(0.0f, 1.0f);
    case 1: return static_cast<float>(in.ConsumeIntegralInRange<int>(-2, 3));
    default: return std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>());
  }
}

std::int32_t anyIndex(FuzzedDataProvider& in) {
  return in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(-1, kNumParams)
                          : in.ConsumeIntegral<std::int32_t>();
}

// What a parameter may read back as. Values are stored unclamped, so the
// bounds are those of the working value's storage divided by the host scale;
// a scaled parameter never reads exactly 1.0, and the spares read 0.
void checkParameterReadBack(std::int32_t index, float x) {
  if (!isParamIndex(index) || index >= kFirstSpare) {
    if (x != 0.0f) fail("parameter without a value reads non-zero", index, x);
    return;
  }
  const ParamInfo& info = kParams[index];
  // The answer is w / scale rounded to float, which may round past the bound.
  auto within = [&](double bound) {
    if (!(std::fabs(x) <= std::nextafter(static_cast<float>(bound), INFINITY))) {
      fail("parameter reads back out of its range", index, x);
    }
  };
  switch (info.kind) {
    case ParamKind::Float: return;  // passes the host's float through unchanged
    case ParamKind::Spare:
      if (x != 0.0f) fail("spare reads non-zero", index, x);
      return;
    case ParamKind::Threshold: within(32768.0 / info.hostScale); break;
    case ParamKind::Ratio: within(2147483650.0 / 38.0); return;
    case ParamKind::Zoom:
    case ParamKind::Mix:
    case ParamKind::Output: within(2147483648.0 / info.hostScale); break;
    case ParamKind::Flag:
      within(32768.0);
      if (x != std::trunc(x)) fail("switch reads a fraction", index, x);
      return;
  }
  if (x == 1.0f) fail("scaled parameter reads exactly 1.0", index, x);
}

class FuzzedHost {
 public:
  explicit FuzzedHost(FuzzedDataProvider& in) : in_(in), effect_(orvalisMain(hostCallback)) {
    if (!effect_) fail("no instance");
  }
  ~FuzzedHost() { effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f); }
  FuzzedHost(const FuzzedHost&) = delete;
  FuzzedHost& operator=(const FuzzedHost&) = delete;

  void step() {
    switch (in_.ConsumeIntegralInRange<int>(0, 8)) {
      case 0: anyRequest(); break;
      case 1: {
        const std::int32_t index = anyIndex(in_);
        const float value = anyFloat(in_);
        if (kTrace) std::fprintf(stderr, "setParameter(%d, %a)\n", index, value);
        effect_->setParameter(effect_, index, value);
        break;
      }
      case 2: {
        const std::int32_t index = anyIndex(in_);
        checkParameterReadBack(index, effect_->getParameter(effect_, index));
        break;
      }
      case 3: programRequest(); break;
      case 4: dispatch(effSetSampleRate, 0, 0, nullptr, anyRate()); break;
      case 5: dispatch(effSetBlockSize, 0, in_.ConsumeIntegral<std::int32_t>(), nullptr, 0.0f); break;
      case 6: processBlock(); break;
      case 7: dispatch(effMainsChanged, 0, in_.ConsumeBool() ? 1 : 0, nullptr, 0.0f); break;
      case 8: accumulatingBlock(); break;
    }
    checkState();
  }

 private:
  VstIntPtr dispatch(std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr, float opt) {
    if (kTrace) {
      std::fprintf(stderr, "dispatch(%d, %d, %lld, %s, %a)\n", opcode, index, static_cast<long long>(value),
                   ptr ? "buffer" : "null", opt);
    }
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  }

  // Any request 0..255 except effClose, which ends the instance and is made
  // once at the end; effEditOpen gets no pointer, which would be a window.
  void anyRequest() {
    const auto opcode = static_cast<std::int32_t>(in_.ConsumeIntegral<std::uint8_t>());
    const std::int32_t index = in_.ConsumeIntegral<std::int32_t>();
    const auto value = in_.ConsumeIntegral<VstIntPtr>();
    const float opt = anyFloat(in_);
    if (opcode == effClose) return;
    const int pointerKind = in_.ConsumeIntegralInRange<int>(0, 2);
    if (pointerKind == 0 || opcode == effEditOpen) {
      dispatch(opcode, index, value, nullptr, opt);
      return;
    }
    const std::size_t writable = writableBytes(opcode);
    HostBuffer buffer(in_, writable, pointerKind == 1 ? writable : kLargeBuffer);
    dispatch(opcode, index, value, buffer.get(), opt);
    buffer.checkUntouched(opcode);
  }

  void programRequest() {
    switch (in_.ConsumeIntegralInRange<int>(0, 2)) {
      case 0: {
        const VstIntPtr program = in_.ConsumeBool() ? in_.ConsumeIntegralInRange<VstIntPtr>(-1, kNumPrograms)
                                                    : in_.ConsumeIntegral<VstIntPtr>();
        dispatch(effSetProgram, 0, program, nullptr, 0.0f);
        break;
      }
      case 1: {
        HostBuffer name(in_, 0, in_.ConsumeIntegralInRange<std::size_t>(0, 64));
        dispatch(effSetProgramName, 0, 0, name.get(), 0.0f);
        name.checkUntouched(effSetProgramName);
        break;
      }
      case 2: {
        char name[kProgramNameSize + kGuardBytes];
        std::memset(name, kGuard, sizeof name);
        dispatch(effGetProgramName, 0, 0, name, 0.0f);
        if (std::memchr(name, 0, kProgramNameSize) == nullptr) fail("program name not terminated");
        for (std::size_t i = kProgramNameSize; i < sizeof name; ++i) {
          if (static_cast<unsigned char>(name[i]) != kGuard) fail("program name past 24 bytes");
        }
        break;
      }
    }
  }

  float anyRate() {
    static constexpr float kRates[] = {1920.0f, 1921.0f, 22050.0f, 44100.0f, 48000.0f,
                                       96000.0f, 192000.0f, 768000.0f, 768001.0f, 1e7f};
    return in_.ConsumeBool() ? kRates[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kRates) - 1)]
                             : anyFloat(in_);
  }

  void fillInput(std::vector<float>& channel) {
    switch (in_.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:  // silence
        break;
      case 1: {  // one value held, loud or not finite
        const float v = anyFloat(in_);
        for (float& s : channel) s = v;
        break;
      }
      case 2: {  // a square wave at a chosen level and period
        const float level = anyFloat(in_);
        const std::size_t period = in_.ConsumeIntegralInRange<std::size_t>(1, 512);
        for (std::size_t i = 0; i < channel.size(); ++i) channel[i] = (i / period) % 2 ? level : -level;
        break;
      }
      default: {  // raw bits, repeated over the block
        const std::vector<std::uint8_t> bytes = in_.ConsumeBytes<std::uint8_t>(4 * 64);
        const std::size_t n = bytes.size() / 4;
        for (std::size_t i = 0; n > 0 && i < channel.size(); ++i) {
          std::uint32_t bits;
          std::memcpy(&bits, &bytes[4 * (i % n)], 4);
          channel[i] = std::bit_cast<float>(bits);
        }
      }
    }
  }

  void processBlock() {
    const auto frames = in_.ConsumeIntegralInRange<std::int32_t>(0, 4096);
    const bool inPlace = in_.ConsumeBool();
    std::vector<float> in[2] = {std::vector<float>(frames), std::vector<float>(frames)};
    fillInput(in[0]);
    if (in_.ConsumeBool()) {
      in[1] = in[0];
    } else {
      fillInput(in[1]);
    }
    const std::vector<float> sent[2] = {in[0], in[1]};
    std::vector<float> out[2] = {std::vector<float>(frames), std::vector<float>(frames)};
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {inPlace ? in[0].data() : out[0].data(), inPlace ? in[1].data() : out[1].data()};

    // The block reads the switches once at its start, as the host sees them now.
    const bool bypass = effect_->getParameter(effect_, kBypass) != 0.0f;
    const bool normalize = effect_->getParameter(effect_, kNormalize) != 0.0f;
    const bool dither = effect_->getParameter(effect_, kDither) != 0.0f;
    if (kTrace) {
      std::fprintf(stderr, "processReplacing(%d frames%s), first inputs %a %a\n", frames, inPlace ? ", in place" : "",
                   frames ? sent[0][0] : 0.0f, frames ? sent[1][0] : 0.0f);
    }
    effect_->processReplacing(effect_, inputs, outputs, frames);

    // The editor is never opened here, so the ceiling is the default one. The
    // normalizer scales a frame by ceiling / peak after the output gain, and
    // both products round to float: a sample may land one or two steps of
    // the float grid above the ceiling, never further.
    const float ceiling = std::nextafter(std::nextafter(dsp::normalizeCeiling(0), 2.0f), 2.0f);
    for (int c = 0; c < 2; ++c) {
      for (std::int32_t i = 0; i < frames; ++i) {
        const float y = outputs[c][i];
        if (bypass) {
          if (std::bit_cast<std::uint32_t>(y) != std::bit_cast<std::uint32_t>(sent[c][i])) {
            fail("bypass changed a sample", i, y);
          }
          continue;
        }
        if (!std::isfinite(y)) fail("output not finite", i, y);
        if (normalize && !dither && std::fabs(y) > ceiling) fail("output above the ceiling", i, y);
      }
    }
  }

  void accumulatingBlock() {
    const auto frames = in_.ConsumeIntegralInRange<std::int32_t>(0, 4096);
    std::vector<float> out[2] = {std::vector<float>(frames, 1.0f), std::vector<float>(frames, 1.0f)};
    float* outputs[2] = {out[0].data(), out[1].data()};
    effect_->process(effect_, outputs, outputs, frames);
    for (const std::vector<float>& channel : out) {
      for (float y : channel) {
        if (y != 0.0f) fail("accumulating call wrote something other than silence", 0, y);
      }
    }
  }

  void checkState() {
    if (effect_->magic != kEffectMagic || effect_->numParams != kNumParams || effect_->numPrograms != kNumPrograms) {
      fail("AEffect record changed");
    }
    for (std::int32_t i = 0; i < kNumParams; ++i) checkParameterReadBack(i, effect_->getParameter(effect_, i));
    const VstIntPtr program = effect_->dispatcher(effect_, effGetProgram, 0, 0, nullptr, 0.0f);
    if (program < 0 || program >= kNumPrograms) fail("current program out of range", program);
  }

  FuzzedDataProvider& in_;
  AEffect* effect_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  FuzzedHost host(in);
  while (in.remaining_bytes() > 0) host.step();
  return 0;
}
