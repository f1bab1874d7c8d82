#pragma once
// The effect object: live parameter values, program table, signal state and
// the editor's window state all live here, one object per instance.
#include <cstdint>

#include "dsp/process.h"
#include "dsp/signal_state.h"
#include "editor/editor_state.h"
#include "params/programs.h"
#include "shell/audio_effect.h"

constexpr std::int32_t kUniqueId = fourCharCode('O', 'r', 'K', 'm');

class MultibandEffect : public AudioEffect {
 public:
  explicit MultibandEffect(audioMasterCallback audioMaster);
  ~MultibandEffect() override;

  void setParameter(std::int32_t index, float value) override;
  float getParameter(std::int32_t index) override;
  void setParameterAutomated(std::int32_t index, float value) override;
  void process(float** inputs, float** outputs, std::int32_t frames) override;
  void processReplacing(float** inputs, float** outputs, std::int32_t frames) override;
  void setProgram(std::int32_t program) override;
  void setProgramName(const char* name) override;
  void getProgramName(char* name) override;
  void getParameterLabel(std::int32_t index, char* label) override;
  void getParameterDisplay(std::int32_t index, char* text) override;
  void getParameterName(std::int32_t index, char* text) override;
  float getVu() override { return 0.0f; }
  void suspend() override;

  // The settings the next block reads. Public so that the signal-path tests
  // run the chain with the very settings an instance gives it.
  BlockSettings blockSettings() const;

  // False when construction could not allocate the program table.
  bool isReady() const { return programs_ != nullptr; }
  Program& currentProgram() { return (*programs_)[curProgram_.get()]; }
  Program& program(std::int32_t index) { return (*programs_)[index]; }

  // The live working values, read once per block by the signal path and
  // continuously by the editor.
  LiveValues live;
  Shared<float> shownOutputGain{1.0f};
  Shared<std::int16_t> normalizeRestart{0};
  SignalState signal;
  EditorState editorState;

 private:
  void followLimiterThreshold(float thresholdWorking);

  ProgramTable* programs_ = nullptr;
};

class MultibandEffectEdit : public MultibandEffect {
 public:
  explicit MultibandEffectEdit(audioMasterCallback audioMaster);
  ~MultibandEffectEdit() override = default;
};
