#pragma once
// The one place that knows both the effect and its editor: the editor as the
// plug-in interface hands it to the host, and the link through which the
// editor reaches the effect.
#include <cstdint>

#include "editor/effect_link.h"
#include "editor/multiband_editor.h"
#include "shell/audio_effect.h"

class MultibandEffect;

class MultibandEffectLink final : public EffectLink {
 public:
  explicit MultibandEffectLink(MultibandEffect& effect) : effect_(effect) {}

  const LiveValues& live() const override;
  void setParameter(std::int32_t index, float value) override;
  void setParameterAutomated(std::int32_t index, float value) override;
  float limiterThresholdGain() const override;
  MeterSnapshot takeMeterSnapshot() override;
  RmsSums readRms(bool reset) override;
  void setNormalizeTarget(std::int32_t target) override;
  bool followNormalizer(std::int32_t& output) override;
  bool normalizeSwitchFollowUp(float sent, ParameterChange& change) const override;

 private:
  void runAsOneHostChange(void (*f)(void*), void* context) override;

  MultibandEffect& effect_;
};

class PluginEditor final : public AEffEditor {
 public:
  explicit PluginEditor(MultibandEffect& effect);

  std::int32_t getRect(ERect** rect) override;
  std::int32_t open(void* parentWindow) override;
  void close() override;
  void idle() override;
  void update() override;
  void postUpdate() override;

  MultibandEditor& editor() { return editor_; }

 private:
  MultibandEffectLink link_;
  MultibandEditor editor_;
  ERect rect_{0, 0, kEditorHeight, kEditorWidth};
};
