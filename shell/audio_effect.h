#pragma once
// The plug-in side of the VST 2 interface: the base classes an effect and its
// editor derive from. The host only ever sees the AEffect record; the record's
// entries forward to the virtual operations below.
#include <cstdint>

#include "core/shared_value.h"
#include "shell/vst2abi.h"

class AudioEffect;

class AEffEditor {
 public:
  explicit AEffEditor(AudioEffect* effect) : effect_(effect) {}
  virtual ~AEffEditor() = default;
  AEffEditor(const AEffEditor&) = delete;
  AEffEditor& operator=(const AEffEditor&) = delete;

  // Each answers what the dispatcher passes back to the host.
  virtual std::int32_t getRect(ERect** rect) {
    *rect = nullptr;
    return 0;
  }
  virtual std::int32_t open(void* parentWindow) {
    systemWindow_ = parentWindow;
    return 0;
  }
  virtual void close() { systemWindow_ = nullptr; }
  virtual void idle() {}
  virtual void update() {}
  // May come from any thread: it only raises the flag that the next idle reads.
  virtual void postUpdate() { updateFlag_.set(1); }

 protected:
  AudioEffect* effect_;
  void* systemWindow_ = nullptr;
  Shared<std::int32_t> updateFlag_{0};
};

class AudioEffect {
 public:
  AudioEffect(audioMasterCallback audioMaster, std::int32_t numPrograms, std::int32_t numParams);
  virtual ~AudioEffect();
  AudioEffect(const AudioEffect&) = delete;
  AudioEffect& operator=(const AudioEffect&) = delete;

  AEffect* getAeffect() { return &cEffect_; }

  virtual void setParameter(std::int32_t /*index*/, float /*value*/) {}
  virtual float getParameter(std::int32_t /*index*/) { return 0.0f; }
  virtual void setParameterAutomated(std::int32_t index, float value);
  virtual void process(float** /*inputs*/, float** /*outputs*/, std::int32_t /*frames*/) {}
  virtual void processReplacing(float** /*inputs*/, float** /*outputs*/, std::int32_t /*frames*/) {}
  virtual void setProgram(std::int32_t program) { curProgram_.set(program); }
  virtual void setProgramName(const char* /*name*/) {}
  virtual void getProgramName(char* name) { name[0] = 0; }
  virtual void getParameterLabel(std::int32_t /*index*/, char* label) { label[0] = 0; }
  virtual void getParameterDisplay(std::int32_t /*index*/, char* text) { text[0] = 0; }
  virtual void getParameterName(std::int32_t /*index*/, char* text) { text[0] = 0; }
  virtual float getVu() { return 0.0f; }
  virtual void suspend() {}
  virtual void resume() {}
  virtual void open() {}
  virtual void close() {}
  virtual std::int32_t getProgram() { return curProgram_.get(); }
  virtual std::int32_t getChunk(void** /*data*/, bool /*isPreset*/) { return 0; }
  virtual std::int32_t setChunk(void* /*data*/, std::int32_t /*size*/, bool /*isPreset*/) { return 0; }
  virtual void setSampleRate(float sampleRate);
  virtual void setBlockSize(std::int32_t blockSize) { blockSize_.set(blockSize); }
  virtual VstIntPtr dispatcher(std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr, float opt);

  float getSampleRate() const { return sampleRate_.get(); }
  std::int32_t getBlockSize() const { return blockSize_.get(); }
  AEffEditor* getEditor() const { return editor_; }
  // The editor registers itself here; the effect then owns it.
  void setEditor(AEffEditor* editor);

 protected:
  void setNumInputs(std::int32_t inputs) { cEffect_.numInputs = inputs; }
  void setNumOutputs(std::int32_t outputs) { cEffect_.numOutputs = outputs; }
  void setUniqueID(std::int32_t id) { cEffect_.uniqueID = id; }
  void hasVu(bool state = true) { setFlag(effFlagsHasVu, state); }
  void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
  void setFlag(std::int32_t flag, bool state);

  audioMasterCallback audioMaster_;
  AEffEditor* editor_ = nullptr;
  Shared<float> sampleRate_{44100.0f};
  Shared<std::int32_t> blockSize_{1024};
  Shared<std::int32_t> curProgram_{0};
  std::int32_t numPrograms_;
  std::int32_t numParams_;
  AEffect cEffect_{};
};

// The lowest sample rate the effect accepts from a host: twice its crossover
// frequency, below which the split filters would not be stable.
constexpr float kMinimumSampleRate = 1920.0f;
// The highest rate it accepts. Far above it the split filters' coefficients
// lose their precision: they settle at a DC offset and the gain reduction
// never recovers.
constexpr float kMaximumSampleRate = 768000.0f;
