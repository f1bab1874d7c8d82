// orvalis-host: the project's test host for the plug-in DLL.
//   orvalis-host.exe info [DLL]
//   orvalis-host.exe render IN.f32 OUT.f32 [--program N] [--block N] [--rate HZ] [--set INDEX=VALUE ...]
//   orvalis-host.exe bench [--seconds S]
//   orvalis-host.exe editor [--seconds S] [--capture FILE.bmp] [--close-order editor-first|window-first]
//                           [--play PROGRAM]
//   orvalis-host.exe editor-bench [--ticks N] [--program N]
// Every command takes --dll PATH; the default is Orvalis.dll beside this program.
#include <windows.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/signals.h"
#include "tools/host/plugin_host.h"

using namespace orvalis::host;

namespace {

// Exit code for a bad command line; a run that fails later exits with 1.
constexpr int kUsageError = 2;

// Returns the exit code, so that a command can reject its arguments with a single return
// statement.
int usage() {
  std::fputs(
      "usage: orvalis-host.exe COMMAND [--dll PATH] ...\n"
      "  info [DLL]\n"
      "  render IN.f32 OUT.f32 [--program N] [--block N] [--rate HZ] [--set INDEX=VALUE ...]\n"
      "  bench [--seconds S]\n"
      "  editor [--seconds S] [--capture FILE.bmp] [--close-order editor-first|window-first] [--play PROGRAM]\n"
      "  editor-bench [--ticks N] [--program N]\n",
      stderr);
  return kUsageError;
}

// Keeps the path up to and including its last slash of either kind, so "C:\t\orvalis-host.exe"
// gives "C:\t\" plus the file name. Without a slash the bare name is returned and Windows searches
// for it.
std::string besideThisProgram(const char* fileName) {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, length);
  const std::size_t slash = dir.find_last_of("\\/");
  dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
  return dir + fileName;
}

// The whole text has to be a decimal number: "12x" stops at the x and fails. The empty text needs
// its own check, because strtol then stops at the terminator just as it does after a good number.
// The output is overwritten even on failure.
bool parseInt(const std::string& text, long& out) {
  char* end = nullptr;
  out = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0';
}

// Follows the same whole-text rule as parseInt. strtod also accepts "nan", which is why callers
// write their range checks as !(x > 0): a comparison with NaN is false, so the negated form
// rejects it.
bool parseFloat(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

// The command line after the command word, split but not yet checked against what the command
// allows.
struct Options {
  std::string dll;
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> named;  // in command-line order; --set repeats

  // Returns the last value given for a name, so a repeated option overrides the earlier one, or
  // null when it is absent. The pointer refers into named and holds only while that list is
  // unchanged.
  const std::string* find(const std::string& name) const {
    const std::string* last = nullptr;
    for (const auto& [key, value] : named)
      if (key == name) last = &value;
    return last;
  }
};

// Options all take one value; anything not starting with "--" is positional.
bool parseOptions(int argc, char** argv, Options& options) {
  // Starts after the program name and the command word.
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only a double dash marks an option, so "-1" on its own is positional.
    if (arg.rfind("--", 0) != 0) {
      options.positional.push_back(arg);
      continue;
    }
    // The next argument is taken as the value whatever it looks like, so "--program --block" makes
    // "--block" the program text, which parseInt then refuses.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s needs a value\n", arg.c_str());
      return false;
    }
    // The DLL path is stored apart from the named options, so the per-command check in main never
    // sees it.
    if (arg == "--dll")
      options.dll = argv[++i];
    else
      options.named.emplace_back(arg, argv[++i]);
  }
  if (options.dll.empty()) options.dll = besideThisProgram("Orvalis.dll");
  return true;
}

// Each name gets a leading space because the result is printed straight after the hexadecimal
// value. The bits in the table are gathered as it is walked, so a set bit without a name is still
// reported at the end.
std::string flagNames(std::int32_t flags) {
  static constexpr std::pair<std::int32_t, const char*> kFlags[] = {
      {effFlagsHasEditor, "HasEditor"},
      {effFlagsHasClip, "HasClip"},
      {effFlagsHasVu, "HasVu"},
      {effFlagsCanMono, "CanMono"},
      {effFlagsCanReplacing, "CanReplacing"},
      {effFlagsProgramChunks, "ProgramChunks"},
  };
  std::string names;
  std::int32_t known = 0;
  for (const auto& [bit, name] : kFlags) {
    known |= bit;
    if (flags & bit) names += std::string(" ") + name;
  }
  if (flags & ~known) names += " (other bits)";
  return names;
}

// Prints the plug-in's record, then the parameters, then the programs. The parameters come first
// because listing the program names selects each program in turn and so leaves the instance on the
// last one.
int commandInfo(const PluginLibrary& library, const Options& options) {
  Instance instance(library.create());
  if (!instance) {
    std::fputs("main returned null: no instance\n", stderr);
    return 1;
  }
  const AEffect& e = *instance.get();
  std::printf("Library      %s\n", options.dll.c_str());
  std::printf("magic        %s\n", fourCharText(e.magic).c_str());
  std::printf("uniqueID     %s\n", fourCharText(e.uniqueID).c_str());
  std::printf("version      %d\n", e.version);
  std::printf("inputs       %d\n", e.numInputs);
  std::printf("outputs      %d\n", e.numOutputs);
  std::printf("parameters   %d\n", e.numParams);
  std::printf("programs     %d\n", e.numPrograms);
  std::printf("flags        0x%08x%s\n", static_cast<unsigned>(e.flags), flagNames(e.flags).c_str());
  std::printf("initialDelay %d\n", e.initialDelay);

  std::printf("\nParameters (program %d)\n", instance.program());
  std::printf("  #  %-10s  %-10s  %s\n", "name", "value", "unit");
  for (std::int32_t i = 0; i < e.numParams; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, " %2d  %-10s  %-10s  %s", i, trimRight(instance.paramName(i)).c_str(),
                  trimRight(instance.paramDisplay(i)).c_str(), trimRight(instance.paramLabel(i)).c_str());
    // The assembled line is trimmed again, so a parameter without a unit leaves no trailing
    // blanks.
    std::printf("%s\n", trimRight(line).c_str());
  }
  std::printf("\nPrograms\n");
  for (std::int32_t p = 0; p < e.numPrograms; ++p) {
    instance.setProgram(p);
    std::printf(" %2d  %s\n", p, instance.programName().c_str());
  }
  instance.close();
  return 0;
}

// Checks every option before it reads the input or creates an instance, so a mistyped command line
// has no effect on the output file. The input is then processed in one go and written only after
// the plug-in has been closed.
int commandRender(const PluginLibrary& library, const Options& options) {
  if (options.positional.size() != 2) return usage();
  long program = 0, block = 1024;
  double rate = 44100.0;
  if (const std::string* v = options.find("--program"); v && !parseInt(*v, program)) return usage();
  if (const std::string* v = options.find("--block"); v && (!parseInt(*v, block) || block < 1)) return usage();
  if (const std::string* v = options.find("--rate"); v && !parseFloat(*v, rate)) return usage();

  std::vector<std::pair<long, double>> sets;
  for (const auto& [key, value] : options.named) {
    if (key == "--set") {
      // Splits at the first equals sign: "19=0.5" gives index 19 and value 0.5. Both halves must
      // be complete numbers.
      const std::size_t eq = value.find('=');
      long index = 0;
      double x = 0.0;
      if (eq == std::string::npos || !parseInt(value.substr(0, eq), index) || !parseFloat(value.substr(eq + 1), x))
        return usage();
      sets.emplace_back(index, x);
    }
  }

  std::vector<float> input;
  std::string error;
  if (!readStereoF32(options.positional[0], input, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  Instance instance(library.create());
  if (!instance) {
    std::fputs("main returned null: no instance\n", stderr);
    return 1;
  }
  // The sample rate travels in the float argument and the block size in the value argument. Both
  // are sent before processing is switched on, as a host does.
  instance.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
  instance.dispatch(effSetBlockSize, 0, block);
  // The program is selected before the single settings, so that these apply on top of it.
  instance.setProgram(static_cast<std::int32_t>(program));
  // Applied in command-line order, so the later of two settings for one index wins.
  for (const auto& [index, value] : sets)
    instance.setParameter(static_cast<std::int32_t>(index), static_cast<float>(value));
  // A value of 1 resumes the plug-in before the first block, and 0 suspends it after the last.
  instance.dispatch(effMainsChanged, 0, 1);

  std::vector<float> output(input.size());
  // Samples are interleaved left and right, so the frame count is half the sample count.
  renderInterleaved(instance, input.data(), output.data(), input.size() / 2, static_cast<std::int32_t>(block));
  instance.dispatch(effMainsChanged, 0, 0);
  instance.close();
  if (!writeStereoF32(options.positional[1], output, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("rendered %zu frames, program %ld, block %ld, rate %g\n", input.size() / 2, program, block, rate);
  return 0;
}

// The benchmarks' material, interleaved: the music-like mix, or the signal
// that makes the look-ahead ramps walk as far and as often as they can.
std::vector<float> musicLikeSignal(std::size_t frames, double sampleRate) {
  std::vector<float> samples(2 * frames);
  // Starts from 1 on every call, so no seed carries over from one signal to the next.
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < frames; ++i)
    benchsignals::musicLikeFrame(i, sampleRate, seed, samples[2 * i], samples[2 * i + 1]);
  return samples;
}

std::vector<float> lookAheadWorstCaseSignal(std::size_t frames) {
  // The cycle is computed once and then read by frame index; both channels receive the same
  // sample.
  const std::vector<double> cycle = benchsignals::lookAheadWorstCaseCycle();
  std::vector<float> samples(2 * frames);
  for (std::size_t i = 0; i < frames; ++i)
    samples[2 * i] = samples[2 * i + 1] = benchsignals::lookAheadWorstCaseSample(i, cycle);
  return samples;
}

double secondsNow() {
  // The counter's frequency is fixed while the system runs, so it is asked for once. On the first
  // call this happens before the counter is read, which keeps the query out of the measured span.
  static const double ticksPerSecond = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / ticksPerSecond;
}

// CPU time of the calling thread in seconds, in the system's ticks (10 ms
// under Wine): on a machine shared with other work, wall time also counts
// the time the thread waited for a core.
double threadCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  // A FILETIME counts units of 100 ns in two 32-bit halves, which are joined before scaling:
  // 100000 units are 0.01 s.
  auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
  };
  return seconds(kernel) + seconds(user);
}

// The starting values lie far above any real duration, so the first pass always replaces them.
struct PassTimes {
  double wall = 1e300;
  double cpu = 1e300;
};

// The best of three passes over the signal in blocks of the given size,
// timing only the processReplacing calls, in seconds.
PassTimes bestOfThree(const Instance& instance, std::vector<float>& left, std::vector<float>& right, std::size_t frames,
                      std::int32_t block, std::vector<float>& outLeft, std::vector<float>& outRight) {
  // Every block is written to the same place and overwrites the last, so the output vectors need
  // room for only one block, but for no less than the size passed in.
  float* outputs[2] = {outLeft.data(), outRight.data()};
  PassTimes best;
  // The passes continue on one instance without a reset. The best wall time and the best CPU time
  // are kept separately and may come from different passes.
  for (int run = 0; run < 3; ++run) {
    const double start = secondsNow();
    const double cpuStart = threadCpuSeconds();
    for (std::size_t first = 0; first < frames; first += static_cast<std::size_t>(block)) {
      float* inputs[2] = {left.data() + first, right.data() + first};
      // The last block is shortened to what is left: 441000 frames in blocks of 1024 are 430 full
      // blocks and one of 680.
      const auto count = static_cast<std::int32_t>(std::min<std::size_t>(block, frames - first));
      instance.processReplacing(inputs, outputs, count);
    }
    best.wall = std::min(best.wall, secondsNow() - start);
    best.cpu = std::min(best.cpu, threadCpuSeconds() - cpuStart);
  }
  return best;
}

// A new instance at 44.1 kHz, set up and resumed, or none.
Instance benchInstance(const PluginLibrary& library, std::int32_t block) {
  Instance instance(library.create());
  if (!instance) {
    std::fputs("main returned null: no instance\n", stderr);
    return instance;
  }
  // Processing is not switched on here. Callers first choose their parameter or program and then
  // send effMainsChanged with 1.
  instance.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  instance.dispatch(effSetBlockSize, 0, block);
  return instance;
}

// Prints two tables: fixed signals with the look-ahead on or off, then each factory program at
// several block sizes. All signals are built before the first measurement.
int commandBench(const PluginLibrary& library, const Options& options) {
  double seconds = 10.0;
  if (const std::string* v = options.find("--seconds"); v && (!parseFloat(*v, seconds) || !(seconds > 0)))
    return usage();
  // Hosts run plug-ins with denormals flushed; time what a user gets.
  _mm_setcsr(_mm_getcsr() | 0x8040);

  constexpr double kRate = 44100.0;
  constexpr std::int32_t kBlock = 1024;
  // Ten seconds, the default, are 441000 frames.
  const auto frames = static_cast<std::size_t>(seconds * kRate);
  const std::vector<float> music = musicLikeSignal(frames, kRate);
  const std::vector<float> silence(2 * frames, 0.0f);
  const std::vector<float> worst = lookAheadWorstCaseSignal(frames);
  // One line of the first table; the input points to a vector above and is not copied.
  struct Case {
    const char* name;
    const std::vector<float>* input;
    float lookAhead;
  };
  const Case cases[] = {
      {"music, LookAhead on ", &music, 1.0f},
      {"music, LookAhead off", &music, 0.0f},
      {"silence             ", &silence, 1.0f},
      {"look-ahead worst case", &worst, 1.0f},
  };
  std::vector<float> left(frames), right(frames), outLeft(kBlock), outRight(kBlock);
  std::printf("processReplacing, %g s at 44100 Hz in blocks of %d frames, best of 3 runs\n", seconds, kBlock);
  for (const Case& c : cases) {
    // A new instance for each case, so no filter or gain state from the previous signal affects
    // the next.
    Instance instance = benchInstance(library, kBlock);
    if (!instance) return 1;
    // Parameter 19 receives the case's look-ahead value, 1 for on and 0 for off.
    instance.setParameter(19, c.lookAhead);
    instance.dispatch(effMainsChanged, 0, 1);
    // The channels are split beforehand, so that only the processReplacing
    // calls are timed, as a host hands over its own buffers.
    for (std::size_t i = 0; i < frames; ++i) {
      left[i] = (*c.input)[2 * i];
      right[i] = (*c.input)[2 * i + 1];
    }
    const PassTimes best = bestOfThree(instance, left, right, frames, kBlock, outLeft, outRight);
    // Ten seconds of signal processed in 0.1 s are 0.1e9 / 441000 = 226.8 ns per frame and 100
    // times real time.
    std::printf("%s  %8.1f ns/frame  %8.1fx real time  (CPU time: %8.1f ns/frame)\n", c.name,
                best.wall * 1e9 / static_cast<double>(frames), seconds / best.wall,
                best.cpu * 1e9 / static_cast<double>(frames));
  }

  // Each factory program at each host block size, on the material with quiet
  // and loud passages.
  benchsignals::programMaterial(kRate, frames, left.data(), right.data());
  // From here on left and right hold the program material in place of the last case's input.
  std::printf("\nfactory programs, best of 3 runs: ns/frame (x real time) CPU-time ns/frame\n%-12s", "program");
  for (const int block : benchsignals::kBlockSizes) std::printf("  %26s", ("block " + std::to_string(block)).c_str());
  std::printf("\n");
  for (int program = 0; program < benchsignals::kFactoryPrograms; ++program) {
    // One instance serves all block sizes of a program, so each size continues from the state the
    // previous one left.
    Instance instance = benchInstance(library, kBlock);
    if (!instance) return 1;
    instance.setProgram(program);
    instance.dispatch(effMainsChanged, 0, 1);
    std::printf("%-12s", instance.programName().c_str());
    // The output vectors hold kBlock = 1024 frames, so no entry of kBlockSizes may be larger
    // unless they grow too.
    for (const int block : benchsignals::kBlockSizes) {
      const PassTimes best = bestOfThree(instance, left, right, frames, block, outLeft, outRight);
      std::printf("  %7.1f (%7.1fx) %8.1f", best.wall * 1e9 / static_cast<double>(frames), seconds / best.wall,
                  best.cpu * 1e9 / static_cast<double>(frames));
    }
    std::printf("\n");
  }
  return 0;
}

// --- editor ---------------------------------------------------------------

struct EditorSession {
  // What the window procedure needs while the message loop runs. The effect and the instance are
  // borrowed from commandEditor; a null instance means that no music is played.
  AEffect* effect = nullptr;
  UINT_PTR idleTimer = 1;
  UINT_PTR stopTimer = 2;
  // With --play: the music played in real time, one idle period per tick.
  const Instance* instance = nullptr;
  std::vector<float> music, output;
  std::size_t playFrame = 0;
};

constexpr UINT kIdlePeriodMs = 50;
// 44100 * 50 / 1000 = 2205 frames, which is five blocks of the 441 frames used for playing.
constexpr std::size_t kFramesPerIdle = 44100 * kIdlePeriodMs / 1000;

// Processes one timer period of music on the GUI thread. Does nothing without an instance or with
// less than one period of music. When the next period would run past the end it starts over, so a
// shorter remainder is skipped.
void playNextPeriod(EditorSession& s) {
  const std::size_t frames = s.music.size() / 2;
  if (s.instance == nullptr || frames < kFramesPerIdle) return;
  if (s.playFrame + kFramesPerIdle > frames) s.playFrame = 0;
  renderInterleaved(*s.instance, s.music.data() + 2 * s.playFrame, s.output.data(), kFramesPerIdle, 441);
  s.playFrame += kFramesPerIdle;
}
// The window procedure gets no context of its own, so it finds the session here. It points to a
// local of commandEditor and must be null again before that function returns.
EditorSession* gSession = nullptr;

LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && gSession != nullptr) {
    // The music goes first, so that the idle call which follows can already show its effect.
    if (wParam == gSession->idleTimer) {
      playNextPeriod(*gSession);
      gSession->effect->dispatcher(gSession->effect, effEditIdle, 0, 0, nullptr, 0.0f);
      return 0;
    }
    // Ends the message loop in commandEditor, which then captures and closes.
    if (wParam == gSession->stopTimer) {
      PostQuitMessage(0);
      return 0;
    }
  }
  // Only ends the loop. The default handling would destroy the window at once, but commandEditor
  // still needs it for the capture and for the chosen closing order.
  if (message == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Copies the window's pixels into a memory bitmap, reads them back as 24-bit rows and writes them
// as a BMP file. The drawing objects are released before the result is checked, so the failure
// path needs no cleanup.
bool writeBmp24(const std::string& path, HWND source, int width, int height, std::string& error) {
  HDC sourceDc = GetDC(source);
  HDC memoryDc = CreateCompatibleDC(sourceDc);
  HBITMAP bitmap = CreateCompatibleBitmap(sourceDc, width, height);
  HGDIOBJ previous = SelectObject(memoryDc, bitmap);
  const BOOL copied = BitBlt(memoryDc, 0, 0, width, height, sourceDc, 0, 0, SRCCOPY);
  // GetDIBits requires a bitmap that is not selected into a device context, so the old one is put
  // back first.
  SelectObject(memoryDc, previous);

  // BMP rows are padded to a multiple of four bytes: a width of 10 needs 30 bytes and takes 32.
  const int stride = (width * 3 + 3) & ~3;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) * height);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as BMP files store rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  const int rows = GetDIBits(memoryDc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memoryDc);
  ReleaseDC(source, sourceDc);
  if (!copied || rows != height) {
    error = "screen capture failed";
    return false;
  }

  BITMAPFILEHEADER file = {};
  file.bfType = 0x4d42;
  // The pixels follow the two headers directly, 14 + 40 = 54 bytes into the file, since 24-bit
  // images have no palette.
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  info.bmiHeader.biSizeImage = static_cast<DWORD>(pixels.size());
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    error = "cannot create " + path;
    return false;
  }
  bool ok = std::fwrite(&file, sizeof file, 1, out) == 1;
  ok = ok && std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1;
  ok = ok && std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
  // fclose stands first so that the file is closed even after a failed write. Its own result
  // counts too, because buffered data may only reach the disk here.
  ok = (std::fclose(out) == 0) && ok;
  if (!ok) error = "cannot write " + path;
  return ok;
}

// Opens the editor in a real window, runs it for the given time, optionally captures it, and
// closes it in the requested order. Closing in both orders matters because hosts differ in whether
// the window or the editor goes first.
int commandEditor(const PluginLibrary& library, const Options& options) {
  double seconds = 1.0;
  std::string order = "editor-first";
  if (const std::string* v = options.find("--seconds"); v && (!parseFloat(*v, seconds) || !(seconds >= 0)))
    return usage();
  if (const std::string* v = options.find("--close-order")) order = *v;
  if (order != "editor-first" && order != "window-first") return usage();
  const std::string* capture = options.find("--capture");
  // -1 means that nothing is played; a negative number on the command line is refused, so the two
  // cannot be confused.
  long playProgram = -1;
  if (const std::string* v = options.find("--play"); v && (!parseInt(*v, playProgram) || playProgram < 0))
    return usage();

  Instance instance(library.create());
  if (!instance) {
    std::fputs("main returned null: no instance\n", stderr);
    return 1;
  }
  HINSTANCE module = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = hostWindowProc;
  windowClass.hInstance = module;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = "OrvalisHostWindow";
  if (RegisterClassA(&windowClass) == 0) {
    std::fputs("RegisterClass failed\n", stderr);
    return 1;
  }
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  // Created hidden and at a provisional size, because the plug-in is asked for its size only
  // afterwards.
  HWND window = CreateWindowA("OrvalisHostWindow", "Orvalis", style, 0, 0, 320, 200, nullptr, nullptr, module, nullptr);
  if (window == nullptr) {
    std::fputs("CreateWindow failed\n", stderr);
    return 1;
  }

  // The plug-in answers by storing a pointer to its own rectangle. Starting from null shows
  // whether it did, and without one the provisional 320 x 200 stays.
  ERect* rect = nullptr;
  const VstIntPtr rectAnswer = instance.dispatch(effEditGetRect, 0, 0, &rect);
  int width = 320, height = 200;
  if (rectAnswer != 0 && rect != nullptr) {
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    std::printf("effEditGetRect: %d x %d (top %d, left %d)\n", width, height, rect->top, rect->left);
  } else {
    std::printf("effEditGetRect answered %lld without a rectangle\n", static_cast<long long>(rectAnswer));
  }
  // The editor's size is that of the inner area. AdjustWindowRect adds the border and caption and
  // may move the left and top edges below zero, so the outer size is taken from the differences.
  RECT frame = {0, 0, width, height};
  AdjustWindowRect(&frame, style, FALSE);
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  // An answer of 0 is reported but does not end the run, so a plug-in without an editor still goes
  // through the timers and the closing steps.
  const VstIntPtr opened = instance.dispatch(effEditOpen, 0, 0, window);
  std::printf("effEditOpen answered %lld%s\n", static_cast<long long>(opened),
              opened == 0 ? " (no editor window opened)" : "");
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);

  EditorSession session;
  session.effect = instance.get();
  if (playProgram >= 0) {
    instance.setProgram(static_cast<std::int32_t>(playProgram));
    instance.dispatch(effMainsChanged, 0, 1);
    session.instance = &instance;
    // 80 periods of 2205 frames are 4 s of music, repeated for as long as the window stays open.
    session.music = musicLikeSignal(kFramesPerIdle * 80, 44100.0);
    session.output.resize(2 * kFramesPerIdle);
  }
  gSession = &session;
  SetTimer(window, session.idleTimer, kIdlePeriodMs, nullptr);
  SetTimer(window, session.stopTimer, static_cast<UINT>(seconds * 1000.0), nullptr);
  MSG message;
  // GetMessage returns 0 for the quit message and -1 on an error; both end the loop.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  KillTimer(window, session.idleTimer);
  KillTimer(window, session.stopTimer);
  // KillTimer does not remove timer messages that are already queued. With the session cleared, a
  // late one falls through to the default handling instead of reaching an editor that is closing.
  gSession = nullptr;

  int status = 0;
  if (capture != nullptr) {
    // The editor normally appears as a child of the host window; without a child, the host window
    // itself is captured.
    HWND child = GetWindow(window, GW_CHILD);
    HWND source = child != nullptr ? child : window;
    RECT client;
    GetClientRect(source, &client);
    std::string error;
    if (writeBmp24(*capture, source, client.right, client.bottom, error)) {
      std::printf("captured %ld x %ld of the %s to %s\n", client.right, client.bottom,
                  child != nullptr ? "plug-in's window" : "host window", capture->c_str());
    } else {
      std::fprintf(stderr, "%s\n", error.c_str());
      // A failed capture only changes the exit code, and the closing steps still run.
      status = 1;
    }
  }

  // Destroying the host window also destroys its children, so in this order effEditClose arrives
  // when the editor's window is already gone.
  if (order == "window-first") {
    DestroyWindow(window);
    instance.dispatch(effEditClose);
  } else {
    instance.dispatch(effEditClose);
    DestroyWindow(window);
  }
  std::printf("closed: %s\n",
              order == "window-first" ? "window destroyed, then effEditClose" : "effEditClose, then window destroyed");
  instance.close();
  UnregisterClassA("OrvalisHostWindow", module);
  return status;
}

// --- editor-bench ---------------------------------------------------------

// The audio thread of the editor benchmark: on each request it processes one
// tick's worth of music at the Fast speed, so that every tick finds fresh
// captures, and its processing stays out of the GUI thread's time.
struct AudioFeeder {
  // No lock guards these fields. After a request the GUI thread waits for finished, so while the
  // audio thread uses the instance, the buffers and the position, nobody else touches them.
  const Instance* instance = nullptr;
  std::vector<float> music, output;
  std::size_t frame = 0;
  HANDLE request = nullptr, finished = nullptr;
  std::atomic<bool> stop{false};
};

constexpr UINT kFastTickMs = 100;
// 44100 * 100 / 1000 = 4410 frames, ten blocks of 441.
constexpr std::size_t kFramesPerFastTick = 44100 * kFastTickMs / 1000;

DWORD WINAPI feedAudio(void* context) {
  auto& f = *static_cast<AudioFeeder*>(context);
  // The floating-point control register belongs to each thread, so the setting made in
  // commandEditorBench does not reach this one.
  _mm_setcsr(_mm_getcsr() | 0x8040);
  // The stop flag is read only after a request wakes the thread, so ending it takes both: set the
  // flag, then signal once more.
  while (WaitForSingleObject(f.request, INFINITE) == WAIT_OBJECT_0 && !f.stop.load()) {
    if (f.frame + kFramesPerFastTick > f.music.size() / 2) f.frame = 0;
    renderInterleaved(*f.instance, f.music.data() + 2 * f.frame, f.output.data(), kFramesPerFastTick, 441);
    f.frame += kFramesPerFastTick;
    SetEvent(f.finished);
  }
  return 0;
}

// Returns user plus kernel time and stores the user part separately, so the caller can derive the
// kernel part. 10000 units of 100 ns make one millisecond. If the query fails, both are 0.
double threadCpuMs(HANDLE thread, double& userMs) {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return userMs = 0.0;
  auto ms = [](const FILETIME& t) {
    return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
  };
  userMs = ms(user);
  return ms(user) + ms(kernel);
}

// Handles whatever is queued and returns once the queue is empty, unlike the loop in
// commandEditor, which waits for more.
void pumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// The GUI thread's CPU time per refresh tick of an open editor (all four wave
// displays, the meters and, every 12th tick, the RMS readout). The ticks are
// sent to the editor window directly, one after each 100 ms of processed
// music; the editor's own timers are stopped so that no other tick is counted.
// Time spent in the X server and in wineserver is not in the figure.
int commandEditorBench(const PluginLibrary& library, const Options& options) {
  long ticks = 600, program = 0;
  if (const std::string* v = options.find("--ticks"); v && (!parseInt(*v, ticks) || ticks <= 0)) return usage();
  if (const std::string* v = options.find("--program"); v && (!parseInt(*v, program) || program < 0)) return usage();
  _mm_setcsr(_mm_getcsr() | 0x8040);

  Instance instance(library.create());
  if (!instance) {
    std::fputs("main returned null: no instance\n", stderr);
    return 1;
  }
  instance.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  instance.dispatch(effSetBlockSize, 0, 441);
  instance.setProgram(static_cast<std::int32_t>(program));
  // Processing is switched on before the editor opens, since the feeder starts sending music soon
  // after.
  instance.dispatch(effMainsChanged, 0, 1);

  HINSTANCE module = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass = {};
  // The default procedure is enough, because this host sends no idle calls and runs no timers.
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = module;
  windowClass.lpszClassName = "OrvalisBenchWindow";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowA("OrvalisBenchWindow", "Orvalis", WS_OVERLAPPED | WS_CAPTION, 0, 0, 760, 480, nullptr,
                              nullptr, module, nullptr);
  // The left side is tested first, so the editor is never opened on a null window. Unlike
  // commandEditor, this needs an editor and stops without one.
  if (window == nullptr || instance.dispatch(effEditOpen, 0, 0, window) != 1) {
    std::fputs("no editor window\n", stderr);
    return 1;
  }
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  HWND editor = GetWindow(window, GW_CHILD);
  for (UINT_PTR id = 1; id <= 3; ++id) KillTimer(editor, id);
  // Works off timer messages that were queued before the timers were stopped, so none falls into
  // the measurement.
  pumpMessages();

  AudioFeeder feeder;
  feeder.instance = &instance;
  feeder.music = musicLikeSignal(kFramesPerFastTick * 80, 44100.0);
  feeder.output.resize(2 * kFramesPerFastTick);
  // Both events reset themselves and start unsignalled, so each signal releases exactly one wait
  // and the two threads take strict turns.
  feeder.request = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  feeder.finished = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE audio = CreateThread(nullptr, 0, feedAudio, &feeder, 0, nullptr);

  constexpr UINT kRefreshMessage = 0x0400 + 5;
  // One measured step. The clock starts after the audio thread has finished, so the wait is not in
  // the wall time. SendMessage returns once the editor has handled the message, and the pump then
  // carries out any painting it caused.
  auto tick = [&] {
    SetEvent(feeder.request);
    WaitForSingleObject(feeder.finished, INFINITE);
    const double start = secondsNow();
    SendMessageA(editor, kRefreshMessage, 0, 0);
    pumpMessages();
    return secondsNow() - start;
  };
  for (int i = 0; i < 24; ++i) tick();  // the meters fall from their full start
  double userBefore = 0.0, userAfter = 0.0;
  // Read after the warm-up ticks, so their cost is left out.
  const double cpuBefore = threadCpuMs(GetCurrentThread(), userBefore);
  double wall = 0.0;
  for (long i = 0; i < ticks; ++i) wall += tick();
  const double cpuMs = threadCpuMs(GetCurrentThread(), userAfter) - cpuBefore;

  // The flag is set before the signal, so the feeder sees it on waking and leaves without
  // processing. The thread has to end before the events are closed and before the feeder and the
  // instance go away.
  feeder.stop = true;
  SetEvent(feeder.request);
  WaitForSingleObject(audio, INFINITE);
  CloseHandle(audio);
  CloseHandle(feeder.request);
  CloseHandle(feeder.finished);
  instance.dispatch(effEditClose);
  DestroyWindow(window);
  UnregisterClassA("OrvalisBenchWindow", module);

  // 300 ms of CPU time over 600 ticks are 0.5 ms per tick, or 0.50 % of one core with a tick every
  // 100 ms.
  const double perTick = cpuMs / static_cast<double>(ticks);
  std::printf("editor refresh, %ld ticks of program %ld, music processed on another thread between ticks\n", ticks,
              program);
  std::printf("GUI thread CPU  %7.3f ms per tick (user %.3f, kernel %.3f)\n", perTick,
              (userAfter - userBefore) / static_cast<double>(ticks),
              (cpuMs - (userAfter - userBefore)) / static_cast<double>(ticks));
  std::printf("wall clock      %7.3f ms per tick\n", wall * 1e3 / static_cast<double>(ticks));
  std::printf("one core at the Fast speed (a tick every %u ms): %.2f %%\n", kFastTickMs, 100.0 * perTick / kFastTickMs);
  return 0;
}
}  // namespace

// Validates the command line as far as it can before loading the DLL, then passes the library to
// one command, whose result is the exit code.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  Options options;
  if (!parseOptions(argc, argv, options)) return usage();
  // The info command also takes the DLL as a plain argument, which replaces a path given with
  // --dll. It is then cleared so that the next check finds nothing left over.
  if (command == "info" && options.positional.size() == 1) {
    options.dll = options.positional[0];
    options.positional.clear();
  }
  if (command != "render" && !options.positional.empty()) return usage();
  // An unknown command gets an empty list, so any option given with it is refused here; without
  // options it reaches the usage text at the end.
  const std::vector<std::string> allowed =
      command == "render"         ? std::vector<std::string>{"--program", "--block", "--rate", "--set"}
      : command == "bench"        ? std::vector<std::string>{"--seconds"}
      : command == "editor"       ? std::vector<std::string>{"--seconds", "--capture", "--close-order", "--play"}
      : command == "editor-bench" ? std::vector<std::string>{"--ticks", "--program"}
                                  : std::vector<std::string>{};
  for (const auto& named : options.named) {
    if (std::find(allowed.begin(), allowed.end(), named.first) == allowed.end()) {
      std::fprintf(stderr, "unknown option %s for %s\n", named.first.c_str(), command.c_str());
      return usage();
    }
  }

  // Lives in main and so outlasts the instances the commands create, whose code is in this DLL.
  PluginLibrary library(options.dll);
  if (!library.loaded()) {
    std::fprintf(stderr, "%s\n", library.error().c_str());
    return 1;
  }
  if (command == "info") return commandInfo(library, options);
  if (command == "render") return commandRender(library, options);
  if (command == "bench") return commandBench(library, options);
  if (command == "editor") return commandEditor(library, options);
  if (command == "editor-bench") return commandEditorBench(library, options);
  return usage();
}
