#pragma once
// The effect object: live parameter values, program table, signal state and
// the normalizer's control side, one object per instance. Its editor sees it
// only through an EffectLink (shell/plugin_editor.h).
#include <atomic>
#include <cstdint>
#include <mutex>

#include "dsp/process.h"
#include "dsp/signal_state.h"
#include "params/programs.h"
#include "shell/audio_effect.h"
#include "shell/normalizer_control.h"

constexpr std::int32_t kUniqueId = fourCharCode('O', 'r', 'K', 'm');

class MultibandEffect : public AudioEffect {
 public:
  explicit MultibandEffect(audioMasterCallback audioMaster);
  ~MultibandEffect() override;

  void setParameter(std::int32_t index, float value) override;
  float getParameter(std::int32_t index) override;
  void setParameterAutomated(std::int32_t index, float value) override;
  void process(float** inputs, float** outputs, std::int32_t frames) override;
  void processReplacing(float** inputs, float** outputs, std::int32_t frames) override;
  void setProgram(std::int32_t program) override;
  void setProgramName(const char* name) override;
  void getProgramName(char* name) override;
  void getParameterLabel(std::int32_t index, char* label) override;
  void getParameterDisplay(std::int32_t index, char* text) override;
  void getParameterName(std::int32_t index, char* text) override;
  float getVu() override { return 0.0f; }
  void suspend() override;

  // Runs f as one host-side change: no other parameter, program or name
  // change interleaves with it, and a block sees all of it or none of it.
  // f may call setParameter and setProgram.
  template <class F>
  void asOneHostChange(F&& f) {
    HostChange change(*this);
    f();
  }

  // setParameter for a host that makes every call of an instance from its
  // audio thread, between blocks (an LV2 plug-in's run): no other thread can
  // change a value while a block reads it, so neither the host mutex nor the
  // sequence is needed, and the audio path takes no lock.
  void setParameterBetweenBlocks(std::int32_t index, float value) {
    applyParameter(index, value);
    settingsSequence_ = kNoSettings;
  }

  // The settings the last block ran with. Audio thread only.
  const BlockSnapshot& lastBlockSnapshot() const { return snapshots_[current_]; }

  // The working values the next block reads, as the live values hold them
  // now. Public so that the signal-path tests run the chain with the very
  // settings an instance gives it.
  BlockSettings blockSettings() const;

  // False when construction could not allocate the program table.
  bool isReady() const { return programs_ != nullptr; }
  Program& currentProgram() { return (*programs_)[curProgram_.get()]; }
  Program& program(std::int32_t index) { return (*programs_)[index]; }

  // The normalizer's control side; the editor's follow-ups go through it
  // inside a host-side change.
  NormalizerControl& normalizer() { return normalizer_; }
  const NormalizerControl& normalizer() const { return normalizer_; }

  // The live working values, read by the signal path and continuously by the
  // editor. The signal path's values are written only through setParameter,
  // setProgram and setParameterBetweenBlocks: a block keeps the last block's
  // reading while none of them has run since.
  LiveValues live;
  SignalState signal;

 private:
  // Host-side writers (parameter, program and name calls from host threads
  // and the editor) take hostMutex_, so a parameter lands in the program that
  // is current while it is written and names never tear. The audio thread
  // never takes it: the outermost change makes hostSequence_ odd while it
  // stores and even again when it is done, and a block that meets an odd or
  // moved sequence runs on the last complete snapshot instead.
  class HostChange {
   public:
    explicit HostChange(MultibandEffect& effect);
    ~HostChange();
    HostChange(const HostChange&) = delete;
    HostChange& operator=(const HostChange&) = delete;

   private:
    MultibandEffect& effect_;
    std::lock_guard<std::recursive_mutex> lock_;
  };

  void applyParameter(std::int32_t index, float value);
  void readSettings(BlockSettings& s) const;
  BlockSnapshot& hostSnapshot();

  ProgramTable* programs_ = nullptr;
  std::recursive_mutex hostMutex_;
  std::int32_t hostChangeDepth_ = 0;  // guarded by hostMutex_
  std::atomic<std::uint32_t> hostSequence_{0};
  // Audio thread only, after construction. The last block's snapshot is
  // snapshots_[current_]; the next one is read into the other, so that a
  // change under way leaves the last one whole, and neither is copied.
  BlockSnapshot snapshots_[2]{};
  int current_ = 0;
  // The host sequence at which the last block's settings were read (audio
  // thread only); odd, which the sequence never is between changes, where
  // they must be read afresh.
  static constexpr std::uint32_t kNoSettings = 1;
  std::uint32_t settingsSequence_ = kNoSettings;
  NormalizerControl normalizer_;
};

class MultibandEffectEdit : public MultibandEffect {
 public:
  // Without an editor the effect does not tell the host it has one, and the
  // host shows its own view of the parameters.
  explicit MultibandEffectEdit(audioMasterCallback audioMaster, bool withEditor = true);
  ~MultibandEffectEdit() override = default;
};
