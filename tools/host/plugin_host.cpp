/*
 * Drives a VST 2 plug-in from the host side and moves raw stereo float audio between files and its
 * process call. A PluginLibrary's entry function receives a callback and returns an effect, which
 * Instance then controls through the effect's own function pointers. Calls the plug-in makes back
 * to hostCallback land in one process-wide log, so a caller wanting counts for a single run resets
 * it first.
 */
#include "tools/host/plugin_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace orvalis::host {

HostLog& hostLog() {
  static HostLog log;
  return log;
}

// Assigns over the same static object, so references from hostLog() stay valid; versionAnswer also
// returns to 2400.
void resetHostLog() { hostLog() = HostLog{}; }

VstIntPtr VSTCALL hostCallback(AEffect* effect, std::int32_t opcode, std::int32_t index, VstIntPtr /*value*/,
                               void* /*ptr*/, float opt) {
  HostLog& log = hostLog();
  switch (opcode) {
    case audioMasterVersion:
      ++log.versionRequests;
      if (effect != nullptr) ++log.versionRequestsWithEffect;
      return log.versionAnswer;
    case audioMasterAutomate:
      log.automations.push_back({effect, index, opt});
      return 0;
    default:
      log.otherOpcodes.push_back(opcode);
      return 0;
  }
}

AEffect* PluginLibrary::create(audioMasterCallback callback) const {
  return entry_ != nullptr ? entry_(callback) : nullptr;
}

VstIntPtr Instance::dispatch(std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr, float opt) const {
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

// Clearing effect_ makes a second call, or the destructor after an explicit close, do nothing, so
// effClose is not sent twice.
void Instance::close() {
  if (effect_ == nullptr) return;
  effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
  effect_ = nullptr;
}

std::string Instance::text(std::int32_t opcode, std::int32_t index) const {
  char buffer[64] = {};
  dispatch(opcode, index, 0, buffer);
  // Terminates the text even if the plug-in filled all 64 bytes.
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

std::string trimRight(std::string text) {
  // For an empty or all-space text the search gives npos, and npos + 1 wraps to 0, so everything
  // is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string fourCharText(std::int32_t code) {
  const auto bits = static_cast<std::uint32_t>(code);
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<char>((bits >> shift) & 0xff);
    // Bytes outside printable ASCII become '?', keeping the result at four characters: 0x41620043
    // gives "Ab?C".
    text += (c >= 32 && c < 127) ? c : '?';
  }
  return text;
}

bool readStereoF32(const std::string& path, std::vector<float>& samples, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open " + path;
    return false;
  }
  std::vector<char> bytes;
  char chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  // One frame is 8 bytes, so 20 bytes are refused and samples keeps its old content.
  if (bytes.size() % (2 * sizeof(float)) != 0) {
    error = path + " is not whole stereo float32 frames (" + std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  samples.resize(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), bytes.size());
  return true;
}

bool writeStereoF32(const std::string& path, const std::vector<float>& samples, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot create " + path;
    return false;
  }
  const std::size_t written = std::fwrite(samples.data(), sizeof(float), samples.size(), file);
  // Closing flushes buffered data, so a write error may only show up here.
  const bool closed = std::fclose(file) == 0;
  if (written != samples.size() || !closed) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

void renderInterleaved(const Instance& instance, const float* input, float* output, std::size_t frames,
                       std::int32_t blockFrames) {
  // A zero or negative blockFrames becomes 1; otherwise start would not advance properly.
  const auto block = static_cast<std::size_t>(std::max<std::int32_t>(blockFrames, 1));
  std::vector<float> left(block), right(block), outLeft(block), outRight(block);
  float* inputs[2] = {left.data(), right.data()};
  float* outputs[2] = {outLeft.data(), outRight.data()};
  for (std::size_t start = 0; start < frames; start += block) {
    // With 10 frames and blocks of 4, count runs 4, 4, 2, and the last pass reads input[16] to
    // input[19].
    const std::size_t count = std::min(block, frames - start);
    for (std::size_t i = 0; i < count; ++i) {
      left[i] = input[2 * (start + i)];
      right[i] = input[2 * (start + i) + 1];
    }
    instance.processReplacing(inputs, outputs, static_cast<std::int32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
      output[2 * (start + i)] = outLeft[i];
      output[2 * (start + i) + 1] = outRight[i];
    }
  }
}

}  // namespace orvalis::host
