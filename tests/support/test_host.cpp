/*
 * Plays the host's side for the tests: one callback reports version 2400 and logs automation in a
 * list all instances share, the other answers 0 to everything.
 */
#include "tests/support/test_host.h"

std::vector<std::pair<std::int32_t, float>> TestHost::automation;

VstIntPtr VSTCALL TestHost::callback(AEffect*, std::int32_t opcode, std::int32_t index, VstIntPtr, void*, float opt) {
  if (opcode == audioMasterVersion) return 2400;
  if (opcode == audioMasterAutomate) automation.emplace_back(index, opt);
  return 0;
}

VstIntPtr VSTCALL TestHost::zeroVersionCallback(AEffect*, std::int32_t, std::int32_t, VstIntPtr, void*, float) {
  return 0;
}

std::string Instance::text(std::int32_t opcode, std::int32_t index) const {
  // Zero-filled, so a request that writes nothing reads as an empty string.
  char buffer[64] = {};
  dispatch(opcode, index, 0, buffer);
  return buffer;
}

std::string Instance::programName() const {
  char buffer[64] = {};
  dispatch(effGetProgramName, 0, 0, buffer);
  return buffer;
}
