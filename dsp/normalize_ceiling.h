#pragma once
#include <cstdint>

// The level the auto normalizer lets peaks reach, chosen by the editor's
// "Auto Normalize to" setting. The numbering follows the menu, not the level.
inline float normalizeCeiling(std::int32_t normalizeTarget) noexcept {
  switch (normalizeTarget) {
    case 1: return 0.9988f;
    case 2: return 0.9895f;
    case 3: return 0.9941f;
    default: return 0.99995f;
  }
}
