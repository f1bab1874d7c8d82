/*
 * Matches a file name's extension and an input's SF_INFO to a container and sample format that
 * libsndfile can write, and reads the text tags to carry over. chooseOutputFormat starts from the
 * input's own format, lets the extension override it through the table below, then steps down
 * through fallbacks, asking writable after each one. What still cannot be written comes back as an
 * error text, with the format left at 0. The lookup compares in lower case, which lowerExtension
 * supplies.
 */
#include "tools/render/audio_format.h"

#include <cctype>
#include <cstdint>

namespace {

struct Container {
  const char* extension;
  int major;
  int subtype;  // the codec a lossy container implies, else 0
};

constexpr Container kContainers[] = {
    {"wav", SF_FORMAT_WAV, 0},
    {"wave", SF_FORMAT_WAV, 0},
    {"aif", SF_FORMAT_AIFF, 0},
    {"aiff", SF_FORMAT_AIFF, 0},
    {"aifc", SF_FORMAT_AIFF, 0},
    {"flac", SF_FORMAT_FLAC, 0},
    {"caf", SF_FORMAT_CAF, 0},
    {"w64", SF_FORMAT_W64, 0},
    {"rf64", SF_FORMAT_RF64, 0},
    {"au", SF_FORMAT_AU, 0},
    {"snd", SF_FORMAT_AU, 0},
    {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {"oga", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
    {"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
};

// Gives a pointer into the static table, or null for an unknown or empty extension; the comparison
// is exact.
const Container* containerFor(const std::string& extension) {
  for (const Container& c : kContainers) {
    if (extension == c.extension) return &c;
  }
  return nullptr;
}

// Containers that share a file extension and differ in their header only.
int family(int major) { return major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ? SF_FORMAT_WAV : major; }

// Other compressed subtypes, ADPCM for one, count as not lossy here and are kept wherever the
// container takes them.
bool isLossy(int subtype) {
  switch (subtype) {
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
      return true;
    default:
      return false;
  }
}

// The default of 4 is exact for 32-bit integer and float. For the remaining codecs it is a rough
// figure, used in the size estimate that decides on RF64.
int bytesPerSample(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return 1;
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:
      return 4;
  }
}

bool writable(const SF_INFO& input, int format) {
  // Opus knows five sample rates; libsndfile's format check does not ask.
  if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS) {
    const int r = input.samplerate;
    if (r != 8000 && r != 12000 && r != 16000 && r != 24000 && r != 48000) return false;
  }
  SF_INFO info{};
  info.samplerate = input.samplerate;
  info.channels = input.channels;
  info.format = format;
  return sf_format_check(&info) != 0;
}

std::string withExtension(const std::string& path, const char* extension) {
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of('/');
  // A dot before the last slash belongs to a folder: "a.b/take" becomes "a.b/take.wav", while
  // "out/take.mp3" becomes "out/take.wav".
  const std::string stem =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
  return stem + "." + extension;
}

}  // namespace

std::string lowerExtension(const std::string& path) {
  const auto dot = path.find_last_of('.');
  // A slash after the last dot means the dot is in a folder name, so "a.b/take" has no extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
  std::string ext = path.substr(dot + 1);
  // tolower is undefined for negative values, which a plain char can hold in a non-ASCII name.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool hasAudioExtension(const std::string& path) { return containerFor(lowerExtension(path)) != nullptr; }

OutputFormat chooseOutputFormat(const SF_INFO& input, const std::string& path, bool floatOutput, bool batch) {
  OutputFormat out;
  out.path = path;
  const int inMajor = input.format & SF_FORMAT_TYPEMASK;
  const int inSubtype = input.format & SF_FORMAT_SUBMASK;
  const Container* named = containerFor(lowerExtension(path));
  int major = inMajor;
  int subtype = floatOutput ? SF_FORMAT_FLOAT : inSubtype;
  // A FLAC input named "x.wav" takes this branch and becomes WAV with the FLAC's bit depth; a
  // WAVEX input named "x.wav" does not, and keeps its header type.
  if (named && family(named->major) != family(inMajor)) {
    major = named->major;
    if (named->subtype && !floatOutput) subtype = named->subtype;
  } else if (named && named->major == SF_FORMAT_OGG && !floatOutput) {
    subtype = named->subtype;  // .opus or .ogg chooses the codec
  }
  // A lossy codec is not carried into a container that implies none: an MP3 input written to
  // "x.wav" becomes 24-bit PCM. With an unknown extension the input's own codec is compared with
  // itself and stays.
  if (!floatOutput && isLossy(subtype) && !isLossy(named ? named->subtype : inSubtype)) subtype = SF_FORMAT_PCM_24;
  if (!writable(input, major | subtype) && !floatOutput) subtype = SF_FORMAT_PCM_24;  // e.g. float WAV written as FLAC
  // The subtype is already 24-bit PCM here, as the line above has just replaced it. Outside a
  // batch the name was given for this one file, so it is kept and the error below is returned.
  if (!writable(input, major | subtype) && batch && !floatOutput) {
    major = SF_FORMAT_WAV;  // a container libsndfile reads but cannot write
    out.path = withExtension(path, "wav");
  }
  if (!writable(input, major | subtype)) {
    out.error = "cannot write " + std::string(floatOutput ? "32-bit float samples" : "that sample format") + " to '" +
                path + "' (" + describeFormat(major) + ")";
    return out;
  }
  // The 32-bit sizes of a RIFF header end at 4 GB.
  const double bytes = static_cast<double>(input.frames) * input.channels * bytesPerSample(subtype);
  // The limit of 4.0e9 stays below 2^32 (4294967296) and leaves room for the header and tags.
  // Stereo 24-bit at 48000 Hz makes 288000 bytes a second, so the change comes after about 3 h 51
  // min.
  if (family(major) == SF_FORMAT_WAV && bytes > 4.0e9) major = SF_FORMAT_RF64;
  out.format = major | subtype;
  return out;
}

std::string describeFormat(int format) {
  auto name = [](int f, int command) -> std::string {
    SF_FORMAT_INFO info{};
    info.format = f;
    // sf_command answers 0 on success; an unknown format gives an empty name instead of a null
    // pointer.
    return sf_command(nullptr, command, &info, sizeof info) == 0 && info.name ? info.name : "";
  };
  std::string text = name(format & SF_FORMAT_TYPEMASK, SFC_GET_FORMAT_INFO);
  // chooseOutputFormat passes a bare container in its error text, so a zero subtype is left out.
  const std::string subtype = (format & SF_FORMAT_SUBMASK) ? name(format & SF_FORMAT_SUBMASK, SFC_GET_FORMAT_INFO) : "";
  if (!subtype.empty()) text += ", " + subtype;
  return text;
}

std::vector<std::pair<int, std::string>> readStrings(SNDFILE* file) {
  static constexpr int kTypes[] = {SF_STR_TITLE, SF_STR_COPYRIGHT, SF_STR_SOFTWARE, SF_STR_ARTIST,      SF_STR_COMMENT,
                                   SF_STR_DATE,  SF_STR_ALBUM,     SF_STR_LICENSE,  SF_STR_TRACKNUMBER, SF_STR_GENRE};
  std::vector<std::pair<int, std::string>> strings;
  for (int type : kTypes) {
    // Absent and empty tags are both skipped, and the text is copied, so the result outlives the
    // open file.
    if (const char* text = sf_get_string(file, type); text && *text) strings.emplace_back(type, text);
  }
  return strings;
}
