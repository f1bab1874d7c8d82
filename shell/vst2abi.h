/*
 * Declares the record, call types and numbers through which a host and the plug-in talk. The host
 * calls through the function pointers in AEffect, with the dispatcher taking an opcode for each
 * request, and the plug-in calls back through audioMasterCallback. Field order, field widths and
 * enumerator values are the contract, so none may change.
 */
#pragma once
// Our own declarations of the VST 2 binary interface: record layout, opcode
// numbers and flag bits as hosts expect them. Written from the published ABI;
// only what this plug-in and its test host use is declared.
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// Named outright, so that a compiler option that changes the default calling convention cannot
// break 32-bit calls.
#define VSTCALL __cdecl
#else
#define VSTCALL
#endif

struct AEffect;

using VstIntPtr = std::intptr_t;
using audioMasterCallback = VstIntPtr(VSTCALL*)(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                                VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr(VSTCALL*)(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                                  VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void(VSTCALL*)(AEffect* effect, float** inputs, float** outputs, std::int32_t frames);
using AEffectProcessDoubleProc = void(VSTCALL*)(AEffect* effect, double** inputs, double** outputs,
                                                std::int32_t frames);
using AEffectSetParameterProc = void(VSTCALL*)(AEffect* effect, std::int32_t index, float value);
using AEffectGetParameterProc = float(VSTCALL*)(AEffect* effect, std::int32_t index);

// The first character lands in the highest byte: 'V', 's', 't', 'P' give 0x56737450. Going through
// unsigned char keeps a negative char from spreading its sign over the other bytes.
constexpr std::int32_t fourCharCode(char a, char b, char c, char d) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                   (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                   (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

constexpr std::int32_t kEffectMagic = fourCharCode('V', 's', 't', 'P');

struct AEffect {
  std::int32_t magic;
  AEffectDispatcherProc dispatcher;
  AEffectProcessProc process;  // the old accumulating call
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  std::int32_t numPrograms;
  std::int32_t numParams;
  std::int32_t numInputs;
  std::int32_t numOutputs;
  std::int32_t flags;
  // Pointer-sized like the addresses in the record, so these fields grow from 4 to 8 bytes in a
  // 64-bit build.
  VstIntPtr resvd1;
  VstIntPtr resvd2;
  std::int32_t initialDelay;
  std::int32_t realQualities;
  std::int32_t offQualities;
  float ioRatio;
  void* object;
  void* user;
  std::int32_t uniqueID;
  std::int32_t version;
  AEffectProcessProc processReplacing;
  AEffectProcessDoubleProc processDoubleReplacing;
  // Counts towards the record size checked below, so it must stay even though nothing is named in
  // it.
  char future[56];
};

enum AEffectFlags : std::int32_t {
  effFlagsHasEditor = 1 << 0,
  effFlagsHasClip = 1 << 1,
  effFlagsHasVu = 1 << 2,
  effFlagsCanMono = 1 << 3,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
};

// Requests from the host to the plug-in. Values without a number count up from 0, so effGetVu is 9
// and effSetChunk 24; an entry inserted among them would shift those after it.
enum AEffectOpcodes : std::int32_t {
  effOpen = 0,
  effClose,
  effSetProgram,
  effGetProgram,
  effSetProgramName,
  effGetProgramName,
  effGetParamLabel,
  effGetParamDisplay,
  effGetParamName,
  effGetVu,
  effSetSampleRate,
  effSetBlockSize,
  effMainsChanged,
  effEditGetRect,
  effEditOpen,
  effEditClose,
  effEditDraw,
  effEditMouse,
  effEditKey,
  effEditIdle,
  effEditTop,
  effEditSleep,
  effIdentify,
  effGetChunk,
  effSetChunk,
  // A few of the extended requests, which this plug-in leaves unanswered.
  effGetEffectName = 45,
  effGetVendorString = 47,
  effGetProductString = 48,
  effCanDo = 51,
};

enum AudioMasterOpcodes : std::int32_t {
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterCurrentId = 2,
  audioMasterIdle = 3,
};

// Vertical comes before horizontal, so an initializer lists the height before the width.
struct ERect {
  std::int16_t top;
  std::int16_t left;
  std::int16_t bottom;
  std::int16_t right;
};

static_assert(sizeof(ERect) == 8, "ERect is four 16-bit fields");
// In a 64-bit build 4 bytes of padding follow magic and another 4 follow flags, which makes 192;
// with 4-byte pointers there is no padding and the sum is 144.
static_assert(sizeof(AEffect) == (sizeof(void*) == 8 ? 192 : 144), "AEffect layout of the published ABI");
