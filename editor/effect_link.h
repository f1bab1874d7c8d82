#pragma once
// Everything the editor may do with the effect it edits. The editor sees the
// effect only through this: it reads the live values, changes parameters as a
// host would, takes the meter readings the signal path published and asks for
// the normalizer's follow-ups. The shell implements it for the effect that
// creates the editor.
#include <cstdint>
#include <type_traits>

#include "editor/meter_math.h"
#include "params/parameters.h"
#include "params/programs.h"

// What one refresh tick takes from the signal path. Each capture is taken and
// cleared in one step, so an extreme published while the displays are drawn
// waits for the next tick instead of being lost.
struct MeterSnapshot {
  float outputGain;
  CaptureValues captures[4];
  bool meterClamp;  // the one-shot flag: the output meter jumps to its normalized level
};

struct RmsSums {
  float sumLeft, sumRight;
  std::int32_t frames;
};

// A parameter change the editor is asked to send as automation.
struct ParameterChange {
  std::int32_t index;
  float value;
};

class EffectLink {
 public:
  virtual ~EffectLink() = default;

  // The live working values, for reading; they change only through the
  // calls below, so every change passes the effect's host-side lock.
  virtual const LiveValues& live() const = 0;
  // A change as the host makes it, unseen by the host's automation.
  virtual void setParameter(std::int32_t index, float value) = 0;
  // A change the user made: the effect applies it and tells the host.
  virtual void setParameterAutomated(std::int32_t index, float value) = 0;
  // Runs f as one host-side change: no program load or other change
  // interleaves with what f reads and sets through this link.
  template <class F>
  void asOneHostChange(F&& f) {
    using Function = std::remove_reference_t<F>;
    runAsOneHostChange([](void* context) { (*static_cast<Function*>(context))(); },
                       const_cast<void*>(static_cast<const void*>(&f)));
  }

  // The limiter threshold as the signal path applies it (linear).
  virtual float limiterThresholdGain() const = 0;
  // Takes the tick's captures and meter clamp flag, clearing them.
  virtual MeterSnapshot takeMeterSnapshot() = 0;
  // The RMS sums as one consistent reading; with reset they start again.
  virtual RmsSums readRms(bool reset) = 0;

  // The normalizer's ceiling follows the editor's "Auto Normalize to" setting.
  virtual void setNormalizeTarget(std::int32_t target) = 0;
  // While Normalize is on, takes over the gain the normalizer has settled on
  // as the live output value, without telling the host. True with the new
  // output working value when it moved since the last call.
  virtual bool followNormalizer(std::int32_t& output) = 0;
  // The change that follows the user switching Normalize to `sent`; false
  // when there is none.
  virtual bool normalizeSwitchFollowUp(float sent, ParameterChange& change) const = 0;

 protected:
  virtual void runAsOneHostChange(void (*f)(void*), void* context) = 0;
};
