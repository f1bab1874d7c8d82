#pragma once
// A minimal host for tests: it answers the version request, records the
// automation the plug-in reports, and opens instances only through the
// AEffect record, as a DAW does. The same tests run natively and, through
// LoadLibrary, against the real DLL.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shell/vst2abi.h"

using PluginEntryProc = AEffect*(VSTCALL*)(audioMasterCallback);

// The plug-in's entry point in this build (native: linked in; Windows: the
// DLL's `main`).
PluginEntryProc pluginEntry();

struct TestHost {
  static VstIntPtr VSTCALL callback(AEffect* effect, std::int32_t opcode, std::int32_t index, VstIntPtr value,
                                    void* ptr, float opt);
  static VstIntPtr VSTCALL zeroVersionCallback(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                               VstIntPtr value, void* ptr, float opt);
  static std::vector<std::pair<std::int32_t, float>> automation;
};

// One instance, closed through effClose when the test ends.
class Instance {
 public:
  Instance() : effect_(pluginEntry()(TestHost::callback)) {}
  ~Instance() {
    if (effect_) dispatch(effClose);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  AEffect* operator->() const { return effect_; }
  AEffect* get() const { return effect_; }
  VstIntPtr dispatch(std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) const {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  }
  void set(std::int32_t index, float value) const { effect_->setParameter(effect_, index, value); }
  float get(std::int32_t index) const { return effect_->getParameter(effect_, index); }
  std::string text(std::int32_t opcode, std::int32_t index) const;
  std::string display(std::int32_t index) const { return text(effGetParamDisplay, index); }
  std::string programName() const;

 private:
  AEffect* effect_;
};
