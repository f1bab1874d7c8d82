#pragma once
// The editor's window state. It lives in the effect object rather than in the
// editor, so that the window procedure reaches everything from the effect
// pointer stored with the window.
#include <cstdint>

struct EditorState {
  void* window = nullptr;  // the open editor window; null while none is open
};
