#include "shell/multiband_effect.h"

#include "core/units.h"

#include <bit>
#include <new>

#include "shell/plugin_editor.h"
#include "core/convert.h"
#include "params/parameter_text.h"

MultibandEffect::MultibandEffect(audioMasterCallback audioMaster) : AudioEffect(audioMaster, kNumPrograms, kNumParams) {
  programs_ = new (std::nothrow) ProgramTable;
  if (!programs_) return;
  writeFactoryPrograms(*programs_);

  setNumInputs(2);
  setNumOutputs(2);
  hasVu();
  canProcessReplacing();
  setUniqueID(kUniqueId);

  live.normalize.set(0);
  live.dither.set(0);
  live.bypass.set(0);
  live.output.set(24000);
  resetDitherForThisThread();

  setProgram(0);
  snapshots_[current_] = snapshotOf(signal, blockSettings());
}

MultibandEffect::HostChange::HostChange(MultibandEffect& effect) : effect_(effect), lock_(effect.hostMutex_) {
  if (effect_.hostChangeDepth_++ != 0) return;
  const std::uint32_t sequence = effect_.hostSequence_.load(std::memory_order_relaxed);
  effect_.hostSequence_.store(sequence + 1, std::memory_order_relaxed);
  // The odd sequence is visible before any store of the change.
  std::atomic_thread_fence(std::memory_order_release);
}

MultibandEffect::HostChange::~HostChange() {
  if (--effect_.hostChangeDepth_ != 0) return;
  const std::uint32_t sequence = effect_.hostSequence_.load(std::memory_order_relaxed);
  effect_.hostSequence_.store(sequence + 1, std::memory_order_release);
}

MultibandEffect::~MultibandEffect() {
  // A host may close the instance with its editor window still open; the
  // window and its timers must be gone before the state they use is.
  if (editor_) editor_->close();
  delete programs_;
}

void MultibandEffect::setParameter(std::int32_t index, float value) {
  {
    HostChange change(*this);
    applyParameter(index, value);
  }
  if (editor_) editor_->postUpdate();
}

void MultibandEffect::applyParameter(std::int32_t index, float value) {
  if (isParamIndex(index)) {
    Program& program = currentProgram();
    const ParamInfo& info = kParams[index];
    switch (info.kind) {
      case ParamKind::Float:
      case ParamKind::Spare:
        live.floatField(index)->set(value);
        program.floatField(index)->set(value);
        break;
      case ParamKind::Threshold: {
        const float scaled = scaleFromHost(value, info.hostScale);
        const std::int16_t w = truncateToInt16(scaled);
        live.int16Field(index)->set(w);
        program.int16Field(index)->set(w);
        if (index == kThrLimiter) {
          signal.limiterThresholdGain.set(units::thresholdGain(w));
          if (live.normalize.get() != 0) NormalizerControl::followLimiterThreshold(scaled, live, program, signal);
        }
        break;
      }
      case ParamKind::Ratio: {
        const float ratio = quantiseRatio(value);
        live.floatField(index)->set(ratio);
        program.floatField(index)->set(ratio);
        break;
      }
      case ParamKind::Zoom: {
        const std::int32_t w = truncateToInt32(scaleFromHost(value, info.hostScale));
        live.int32Field(index)->set(w);
        program.int32Field(index)->set(w);
        break;
      }
      case ParamKind::Mix: {
        const float scaled = scaleFromHost(value, info.hostScale);
        const std::int32_t w = truncateToInt32(scaled);
        live.mixField(index)->set(w);
        // The program keeps the value as received, except a scaled value
        // below 1: kept as it is, loading the program would take it for a
        // normalised value and the level would jump.
        program.mixField(index)->set(scaled > 0.0f && scaled < 1.0f ? 0.0f : scaled);
        break;
      }
      case ParamKind::Output: {
        const std::int32_t e = truncateToInt32(scaleFromHost(value, info.hostScale));
        live.output.set(e);
        program.output.set(e);
        signal.outputGain.set(units::outputGainFromWorking(e));
        break;
      }
      case ParamKind::Flag: {
        const std::int16_t w = truncateToInt16(value);
        live.int16Field(index)->set(w);
        program.int16Field(index)->set(w);
        if (index == kNormalize) normalizer_.switched(w);
        break;
      }
    }
  }

  normalizer_.settle(live, signal);
}

float MultibandEffect::getParameter(std::int32_t index) {
  if (!isParamIndex(index)) return 0.0f;
  const ParamInfo& info = kParams[index];
  switch (info.kind) {
    case ParamKind::Float:
    case ParamKind::Ratio:
      return live.floatField(index)->get();
    case ParamKind::Threshold:
      return normalisedFromWorking(live.int16Field(index)->get(), info.hostScale);
    case ParamKind::Zoom:
    case ParamKind::Output:
      return normalisedFromWorking(static_cast<float>(live.int32Field(index)->get()), info.hostScale);
    case ParamKind::Mix:
      return normalisedFromWorking(static_cast<float>(live.mixField(index)->get()), info.hostScale);
    case ParamKind::Flag:
      return static_cast<float>(live.int16Field(index)->get());
    case ParamKind::Spare:
      return 0.0f;
  }
  return 0.0f;
}

void MultibandEffect::setParameterAutomated(std::int32_t index, float value) {
  setParameter(index, value);
  if (!audioMaster_) return;
  const float scale = isParamIndex(index) ? kParams[index].hostScale : 0.0f;
  const float normalised = scale > 0.0f ? normalisedFromWorking(value, scale) : value;
  audioMaster_(&cEffect_, audioMasterAutomate, index, 0, nullptr, normalised);
}

void MultibandEffect::setProgram(std::int32_t program) {
  if (program < 0 || program >= kNumPrograms) return;
  {
    HostChange change(*this);
    signal.clearCaptures();
    curProgram_.set(program);
    Program& record = currentProgram();
    for (std::int32_t index : kProgramLoadOrder) applyParameter(index, record.valueAsFloat(index));
  }
  if (editor_) editor_->postUpdate();
}

void MultibandEffect::setProgramName(const char* name) {
  HostChange change(*this);
  copyProgramName(currentProgram().name, name);
}

void MultibandEffect::getProgramName(char* name) {
  HostChange change(*this);
  const char* source = currentProgram().name;
  std::size_t n = 0;
  for (; n + 1 < kProgramNameSize && source[n] != 0; ++n) name[n] = source[n];
  name[n] = 0;
}

void MultibandEffect::getParameterLabel(std::int32_t index, char* label) { parameterLabel(index, label); }
void MultibandEffect::getParameterDisplay(std::int32_t index, char* text) { parameterDisplay(index, live, text); }
void MultibandEffect::getParameterName(std::int32_t index, char* text) { parameterName(index, text); }

BlockSettings MultibandEffect::blockSettings() const {
  BlockSettings s{};
  readSettings(s);
  return s;
}

void MultibandEffect::readSettings(BlockSettings& s) const {
  const LiveValues& v = live;
  for (int b = 0; b < kNumBands; ++b) {
    s.bandOn[b] = v.bandOn[b].get();
    s.threshold[b] = v.threshold[b].get();
    s.ratio[b] = v.ratio[b].get();
    s.mix[b] = v.mix[b].get();
  }
  s.lookAhead = v.lookAhead.get();
  s.normalize = v.normalize.get();
  s.dither = v.dither.get();
  s.bypass = v.bypass.get();
  s.sampleRate = getSampleRate();
}

// One consistent set of everything the host side writes, read without
// waiting: an even sequence that has not moved across the reads means no
// change was under way, and the acquire fence keeps the reads before the
// second look at the sequence. The shared values are atomics, so a read that
// overlaps a change is merely thrown away, never undefined.
//
// The working values change only inside a host change, which moves the
// sequence, or between blocks on the audio thread, which forgets the
// settings. So while the sequence stands where the last block's settings
// were read and the sample rate, which a host sets outside any change, has
// the same bits, the last block's settings are the values themselves, and a
// block takes them instead of reading every value again. Any change is still
// read by the very next block.
BlockSnapshot& MultibandEffect::hostSnapshot() {
  BlockSnapshot& last = snapshots_[current_];
  BlockSnapshot& next = snapshots_[current_ ^ 1];
  const std::uint32_t before = hostSequence_.load(std::memory_order_acquire);
  if (before == settingsSequence_ &&
      std::bit_cast<std::uint32_t>(getSampleRate()) == std::bit_cast<std::uint32_t>(last.settings.sampleRate)) {
    next.settings = last.settings;
  } else {
    readSettings(next.settings);
  }
  readSharedValues(signal, next);
  std::atomic_thread_fence(std::memory_order_acquire);
  if ((before & 1) == 0 && hostSequence_.load(std::memory_order_relaxed) == before) {
    settingsSequence_ = before;
    current_ ^= 1;
    return next;
  }
  // A change is under way: the last complete snapshot, with the output gain
  // the blocks since have left and no one-shot flag, which that snapshot has
  // already used.
  last.keepOutputGain = false;
  return last;
}

void MultibandEffect::processReplacing(float** inputs, float** outputs, std::int32_t frames) {
  BlockSnapshot& snapshot = hostSnapshot();
  snapshot.outputGain = processBlock(signal, snapshot, inputs, outputs, frames);
}

void MultibandEffect::process(float** /*inputs*/, float** outputs, std::int32_t frames) {
  processAccumulating(outputs, frames);
}

void MultibandEffect::suspend() { signal.suspend(); }

MultibandEffectEdit::MultibandEffectEdit(audioMasterCallback audioMaster, bool withEditor)
    : MultibandEffect(audioMaster) {
  setUniqueID(kUniqueId);
  if (!isReady() || !withEditor) return;
  // Without memory for the editor the instance still works, just headless.
  if (auto* editor = new (std::nothrow) PluginEditor(*this)) setEditor(editor);
}
