#pragma once
// The three texts a host asks for per parameter. Each writes a terminated text
// of at most kParamTextMax characters: hosts pass larger buffers than the
// interface's customary eight, and the ten-character names rely on that.
#include <cstddef>
#include <cstdint>

#include "params/programs.h"

constexpr std::size_t kParamTextMax = 10;

void parameterName(std::int32_t index, char* text);
void parameterLabel(std::int32_t index, char* text);
void parameterDisplay(std::int32_t index, LiveValues& live, char* text);
