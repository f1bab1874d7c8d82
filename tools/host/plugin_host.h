#pragma once
// The project's own VST 2 host: loads a plug-in library, creates instances
// through its `main` and drives them only through the AEffect record, as a
// DAW does. Shared by orvalis-host.exe and the DLL tests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/vst2abi.h"

namespace orvalis::host {

using PluginEntry = AEffect*(VSTCALL*)(audioMasterCallback host);

struct AutomateEvent {
  AEffect* effect;
  std::int32_t index;
  float value;
};

// What the host callback answers and what it has been told. The callback
// carries no context of its own (main's version request comes with a null
// effect), so there is one log per process.
struct HostLog {
  VstIntPtr versionAnswer = 2400;
  int versionRequests = 0;
  int versionRequestsWithEffect = 0;  // main must ask before it has an effect
  std::vector<AutomateEvent> automations;
  std::vector<std::int32_t> otherOpcodes;
};

HostLog& hostLog();
void resetHostLog();

// Answers audioMasterVersion with hostLog().versionAnswer, records
// audioMasterAutomate, answers 0 to everything else.
VstIntPtr VSTCALL hostCallback(AEffect* effect, std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr,
                               float opt);

// A plug-in's entry point: loaded from a library file (Windows only), or
// linked into the program (the native tests).
class PluginLibrary {
 public:
  explicit PluginLibrary(const std::string& path);
  explicit PluginLibrary(PluginEntry linkedIn) : entry_(linkedIn) {}
  ~PluginLibrary() {
    if (unload_ != nullptr) unload_(module_);
  }
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  bool loaded() const { return entry_ != nullptr; }
  const std::string& error() const { return error_; }
  PluginEntry entry() const { return entry_; }
  // Calls `main` with the given callback; null when the plug-in created nothing.
  AEffect* create(audioMasterCallback callback = hostCallback) const;

 private:
  void* module_ = nullptr;
  void (*unload_)(void* module) = nullptr;
  PluginEntry entry_ = nullptr;
  std::string error_;
};

// One effect instance, closed with effClose when it goes out of scope.
class Instance {
 public:
  explicit Instance(AEffect* effect) : effect_(effect) {}
  ~Instance() { close(); }
  Instance(Instance&& other) noexcept : effect_(other.effect_) { other.effect_ = nullptr; }
  Instance& operator=(Instance&& other) noexcept {
    if (this != &other) {
      close();
      effect_ = other.effect_;
      other.effect_ = nullptr;
    }
    return *this;
  }
  Instance(const Instance&) = delete;

  AEffect* get() const { return effect_; }
  explicit operator bool() const { return effect_ != nullptr; }

  VstIntPtr dispatch(std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) const;
  void setParameter(std::int32_t index, float value) const { effect_->setParameter(effect_, index, value); }
  float getParameter(std::int32_t index) const { return effect_->getParameter(effect_, index); }
  void setProgram(std::int32_t program) const { dispatch(effSetProgram, 0, program); }
  std::int32_t program() const { return static_cast<std::int32_t>(dispatch(effGetProgram)); }

  // Texts through 64-byte zeroed buffers, as written by the plug-in.
  std::string paramName(std::int32_t index) const { return text(effGetParamName, index); }
  std::string paramDisplay(std::int32_t index) const { return text(effGetParamDisplay, index); }
  std::string paramLabel(std::int32_t index) const { return text(effGetParamLabel, index); }
  std::string programName() const { return text(effGetProgramName, 0); }

  void processReplacing(float** inputs, float** outputs, std::int32_t frames) const {
    effect_->processReplacing(effect_, inputs, outputs, frames);
  }
  void close();
  // Forgets the effect without closing it (after an effClose sent by hand).
  AEffect* release() {
    AEffect* effect = effect_;
    effect_ = nullptr;
    return effect;
  }

 private:
  std::string text(std::int32_t opcode, std::int32_t index) const;
  AEffect* effect_;
};

std::string trimRight(std::string text);
// A four-character code as text, first character from the most significant byte.
std::string fourCharText(std::int32_t code);

// Raw little-endian interleaved stereo float32 files.
bool readStereoF32(const std::string& path, std::vector<float>& samples, std::string& error);
bool writeStereoF32(const std::string& path, const std::vector<float>& samples, std::string& error);

// Runs interleaved stereo through processReplacing in blocks of at most
// blockFrames (the last one shorter), de-interleaving into separate buffers.
void renderInterleaved(const Instance& instance, const float* input, float* output, std::size_t frames,
                       std::int32_t blockFrames);

}  // namespace orvalis::host
