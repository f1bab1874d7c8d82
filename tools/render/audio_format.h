#pragma once
// Which container and sample format a rendered file gets, and the text
// metadata it carries over from its input.
#include <sndfile.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

std::string lowerExtension(const std::string& path);

// The output's format: the container its extension names (the input's own
// container when that is of the same family, so a WAVEX input stays WAVEX),
// else the input's; the input's sample format, or 32-bit float when asked.
// In a batch a container libsndfile cannot write becomes WAV and the path's
// extension follows. A WAV past 4 GB becomes RF64.
struct OutputFormat {
  int format = 0;
  std::string path;
  std::string error;
};
OutputFormat chooseOutputFormat(const SF_INFO& input, const std::string& path, bool floatOutput, bool batch);

// "WAV (Microsoft), Signed 24 bit PCM".
std::string describeFormat(int format);

// The text metadata libsndfile reads from an open file, by string type.
std::vector<std::pair<int, std::string>> readStrings(SNDFILE* file);

// Whether a file name looks like audio, for picking the files in a folder.
bool hasAudioExtension(const std::string& path);
