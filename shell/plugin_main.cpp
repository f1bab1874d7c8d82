/*
 * Creates plug-in instances for a host. Both entry points share createInstance, which questions
 * the host before it allocates anything.
 */
#include "shell/plugin_main.h"

#include <new>

#include "shell/multiband_effect.h"

namespace {
AEffect* createInstance(audioMasterCallback audioMaster, bool withEditor) {
  if (!audioMaster) return nullptr;
  if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  auto* effect = new (std::nothrow) MultibandEffectEdit(audioMaster, withEditor);
  if (!effect) return nullptr;
  // The nothrow new covers only the object itself; a failed program table shows up here.
  if (!effect->isReady()) {
    delete effect;
    return nullptr;
  }
  return effect->getAeffect();
}
}  // namespace

extern "C" AEffect* orvalisMain(audioMasterCallback audioMaster) { return createInstance(audioMaster, true); }

AEffect* orvalisMainWithoutEditor(audioMasterCallback audioMaster) { return createInstance(audioMaster, false); }
