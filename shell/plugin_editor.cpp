/*
 * Passes the editor's requests on to the effect, and the host's window calls on to the editor.
 * Parameter changes go through the effect's own setters, while meter readings and the normalize
 * target go straight to the signal state.
 */
#include "shell/plugin_editor.h"

#include "dsp/normalizer.h"
#include "dsp/publish.h"
#include "shell/multiband_effect.h"

const LiveValues& MultibandEffectLink::live() const { return effect_.live; }

void MultibandEffectLink::setParameter(std::int32_t index, float value) { effect_.setParameter(index, value); }

void MultibandEffectLink::setParameterAutomated(std::int32_t index, float value) {
  effect_.setParameterAutomated(index, value);
}

void MultibandEffectLink::runAsOneHostChange(void (*f)(void*), void* context) {
  // f and context can be captured by reference because asOneHostChange runs the lambda before it
  // returns.
  effect_.asOneHostChange([&] { f(context); });
}

float MultibandEffectLink::limiterThresholdGain() const { return effect_.signal.limiterThresholdGain.get(); }

// Read piece by piece without a host-side change, so the gain and the sections' captures need not
// come from the same block.
MeterSnapshot MultibandEffectLink::takeMeterSnapshot() {
  MeterSnapshot m{};
  m.outputGain = effect_.signal.outputGain.get();
  for (int section = 0; section < dsp::kSections; ++section) {
    const dsp::CaptureReading c = dsp::takeCaptures(effect_.signal, section);
    // Filled by position: the four peaks come first, then the gains in the same order.
    m.captures[section] = {c.maxLeft,       c.minLeft,       c.maxRight,       c.minRight,
                           c.gainAtMaxLeft, c.gainAtMinLeft, c.gainAtMaxRight, c.gainAtMinRight};
  }
  m.meterClamp = dsp::takeMeterClamp(effect_.signal);
  return m;
}

RmsSums MultibandEffectLink::readRms(bool reset) {
  const dsp::RmsReading r = dsp::readRms(effect_.signal, reset);
  return {r.sumLeft, r.sumRight, r.frames};
}

void MultibandEffectLink::setNormalizeTarget(std::int32_t target) { effect_.signal.normalizeTarget.set(target); }

// One host change, so that a program loaded meanwhile is not given the old
// program's level.
bool MultibandEffectLink::followNormalizer(std::int32_t& output) {
  // output is written only when this turns true; otherwise the caller's value stays as it was.
  bool moved = false;
  effect_.asOneHostChange([&] { moved = effect_.normalizer().showSettledGain(effect_.live, effect_.signal, output); });
  return moved;
}

bool MultibandEffectLink::normalizeSwitchFollowUp(float sent, ParameterChange& change) const {
  NormalizerControl::Change c{};
  if (!NormalizerControl::switchFollowUp(sent, effect_.signal.outputGain.get(), c)) return false;
  change = {c.index, c.value};
  return true;
}

// link_ is declared before editor_, so it exists when editor_ receives it and is destroyed after
// it.
PluginEditor::PluginEditor(MultibandEffect& effect) : AEffEditor(&effect), link_(effect), editor_(link_) {}

// Hands out the address of a member, so the rectangle is valid only as long as this object lives.
std::int32_t PluginEditor::getRect(ERect** rect) {
  *rect = &rect_;
  return 1;
}

// Nothing of this object may be touched once the editor's open returns: a
// message box inside it runs the host's messages, which may free the instance.
std::int32_t PluginEditor::open(void* parentWindow) { return editor_.open(parentWindow); }
void PluginEditor::close() { editor_.close(); }

void PluginEditor::idle() { editor_.idle(); }
void PluginEditor::update() { editor_.update(); }
void PluginEditor::postUpdate() { editor_.postUpdate(); }
