#pragma once
// The editor: its window and everything the window shows and remembers. It
// reaches the effect only through the link it is given.
#include <cstdint>

#include "core/shared_value.h"
#include "editor/editor_state.h"

class EffectLink;

constexpr std::int16_t kEditorWidth = 654;
constexpr std::int16_t kEditorHeight = 431;

class MultibandEditor {
 public:
  explicit MultibandEditor(EffectLink& link);
  ~MultibandEditor();
  MultibandEditor(const MultibandEditor&) = delete;
  MultibandEditor& operator=(const MultibandEditor&) = delete;

  // Opens the window inside parentWindow; 1 when it did. A failure message
  // box runs the host's messages: the caller must not touch the editor (or
  // its effect) after a 0.
  std::int32_t open(void* parentWindow);
  void close();
  // Brings the widgets up to date when an update was asked for.
  void idle();
  void update();
  // May come from any thread: it only raises the flag that the next idle reads.
  void postUpdate() { updateFlag_.set(1); }
  bool updatePending() const { return updateFlag_.get() != 0; }

  EffectLink& link() { return link_; }
  EditorState& state() { return state_; }
  const EditorState& state() const { return state_; }

 private:
  EffectLink& link_;
  EditorState state_;
  Shared<std::int32_t> updateFlag_{0};
};
