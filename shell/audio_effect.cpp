/*
 * Connects the host's C-style AEffect record to a C++ effect object. The constructor fills the
 * record with plain functions, which recover the object from the record and call its virtual
 * methods. Opcodes pass through dispatcher, which checks pointers and program numbers before
 * calling the matching method. Derived constructors then adjust the channel counts, flags and
 * identifier set here.
 */
#include "shell/audio_effect.h"

namespace {

// The cast must name the type the constructor stored, a pointer to AudioEffect.
AudioEffect* effectOf(AEffect* e) { return static_cast<AudioEffect*>(e->object); }

VstIntPtr VSTCALL dispatchEntry(AEffect* e, std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr,
                                float opt) {
  AudioEffect* effect = effectOf(e);
  VstIntPtr answer = effect->dispatcher(opcode, index, value, ptr, opt);
  // The record is a member of the effect, so neither e nor effect may be touched after the delete;
  // the answer is taken beforehand.
  if (opcode == effClose) {
    delete effect;  // the host's close request is the last call an instance gets
  }
  return answer;
}

void VSTCALL processEntry(AEffect* e, float** inputs, float** outputs, std::int32_t frames) {
  effectOf(e)->process(inputs, outputs, frames);
}

void VSTCALL processReplacingEntry(AEffect* e, float** inputs, float** outputs, std::int32_t frames) {
  effectOf(e)->processReplacing(inputs, outputs, frames);
}

// Calls setParameter rather than setParameterAutomated, so a change from the host is not reported
// back to it.
void VSTCALL setParameterEntry(AEffect* e, std::int32_t index, float value) { effectOf(e)->setParameter(index, value); }

float VSTCALL getParameterEntry(AEffect* e, std::int32_t index) { return effectOf(e)->getParameter(index); }

constexpr std::int32_t kBaseUniqueId = fourCharCode('N', 'o', 'E', 'f');
constexpr std::int32_t kIdentity = fourCharCode('N', 'v', 'E', 'f');

}  // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, std::int32_t numPrograms, std::int32_t numParams)
    : audioMaster_(audioMaster), numPrograms_(numPrograms), numParams_(numParams) {
  cEffect_.magic = kEffectMagic;
  cEffect_.dispatcher = dispatchEntry;
  cEffect_.process = processEntry;
  cEffect_.setParameter = setParameterEntry;
  cEffect_.getParameter = getParameterEntry;
  cEffect_.processReplacing = processReplacingEntry;
  cEffect_.numPrograms = numPrograms;
  cEffect_.numParams = numParams;
  cEffect_.numInputs = 1;
  cEffect_.numOutputs = 2;
  // Starts with no capabilities; setFlag adds them one by one.
  cEffect_.flags = 0;
  cEffect_.ioRatio = 1.0f;
  cEffect_.object = this;
  cEffect_.uniqueID = kBaseUniqueId;
  cEffect_.version = 1;
}

// Runs after the derived destructor, so a derived class whose state the editor uses must close the
// editor first, as MultibandEffect does.
AudioEffect::~AudioEffect() { delete editor_; }

void AudioEffect::setEditor(AEffEditor* editor) {
  editor_ = editor;
  setFlag(effFlagsHasEditor, editor != nullptr);
}

void AudioEffect::setFlag(std::int32_t flag, bool state) {
  cEffect_.flags = state ? (cEffect_.flags | flag) : (cEffect_.flags & ~flag);
}

// The value is stored before the host is told, so a host that reads it back during the callback
// gets the new one.
void AudioEffect::setParameterAutomated(std::int32_t index, float value) {
  setParameter(index, value);
  if (audioMaster_) {
    audioMaster_(&cEffect_, audioMasterAutomate, index, 0, nullptr, value);
  }
}

// The lower bound is exclusive and the upper inclusive: 1920 is refused, 768000 accepted. Until a
// rate is accepted, 44100 applies.
void AudioEffect::setSampleRate(float sampleRate) {
  // A rate that is zero, negative, not finite, below twice the crossover or
  // absurdly high would leave the split filters unstable for the rest of the
  // instance's life, so the last good rate stays.
  if (sampleRate > kMinimumSampleRate && sampleRate <= kMaximumSampleRate) {  // false for NaN too
    sampleRate_.set(sampleRate);
  }
}

VstIntPtr AudioEffect::dispatcher(std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effOpen:
      open();
      return 0;
    case effClose:
      close();
      // Only the answer is given here; dispatchEntry deletes the object afterwards.
      return 1;
    case effSetProgram:
      // The range is checked before narrowing; on a 64-bit build 4294967296 would otherwise become
      // 0 and select the first program.
      if (value >= 0 && value < numPrograms_) setProgram(static_cast<std::int32_t>(value));
      return 0;
    case effGetProgram:
      return getProgram();
    case effSetProgramName:
      if (ptr) setProgramName(static_cast<const char*>(ptr));
      return 0;
    case effGetProgramName:
      if (ptr) getProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetParamLabel:
      if (ptr) getParameterLabel(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamDisplay:
      if (ptr) getParameterDisplay(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamName:
      if (ptr) getParameterName(index, static_cast<char*>(ptr));
      return 0;
    case effGetVu:
      return 0;
    case effSetSampleRate:
      setSampleRate(opt);
      return 0;
    case effSetBlockSize:
      setBlockSize(static_cast<std::int32_t>(value));
      return 0;
    case effMainsChanged:
      if (value == 0) {
        suspend();
      } else {
        resume();
      }
      return 0;
    case effEditGetRect:
      // Without an editor or a pointer to write through, the host gets 0 and nothing is written.
      return (editor_ && ptr) ? editor_->getRect(static_cast<ERect**>(ptr)) : 0;
    case effEditOpen:
      return (editor_ && ptr) ? editor_->open(ptr) : 0;
    case effEditClose:
      if (editor_) editor_->close();
      return 0;
    case effEditIdle:
      if (editor_) editor_->idle();
      return 0;
    case effIdentify:
      return kIdentity;
    default:
      return 0;
  }
}
