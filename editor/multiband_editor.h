#pragma once
#include <cstdint>

#include "shell/audio_effect.h"

class MultibandEffect;

constexpr std::int16_t kEditorWidth = 654;
constexpr std::int16_t kEditorHeight = 431;

// The editor object is thin: the effect, the host's parent window and the
// update flag. Everything else about the window lives in the effect.
class MultibandEditor : public AEffEditor {
 public:
  explicit MultibandEditor(MultibandEffect* effect);
  ~MultibandEditor() override;

  std::int32_t getRect(ERect** rect) override;
  std::int32_t open(void* parentWindow) override;
  void close() override;
  void idle() override;
  void update() override;

  MultibandEffect* effect() const { return effect_; }
  bool updatePending() const { return updateFlag_.get() != 0; }

 private:
  MultibandEffect* effect_;
  ERect rect_{0, 0, kEditorHeight, kEditorWidth};
};
