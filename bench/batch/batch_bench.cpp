// Throughput of an album master: ten tracks of music-like material rendered
// with --album to -14 LUFS under -1 dBTP, once on one core and once on two.
// Reports the real-time factor (seconds of audio mastered per second) per
// core, from the CPU time the run took, and for the whole batch on two cores,
// from the wall time. Every search render counts, so the figures are what a
// user waits for, not one pass. CPU time is the steadier figure on a machine
// that other work shares.
//
//   build/native/orvalis_batch_bench                 # ten 3-minute tracks
//   build/native/orvalis_batch_bench --seconds 2 --tracks 2   # the CI smoke run
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/signals.h"
#include "tools/render/render_batch.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;

// Each track at its own level, so the album search has work to do.
bool writeTrack(const std::string& path, double seconds, int index) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const auto frames = static_cast<std::size_t>(seconds * kRate);
  const float level = 0.35f + 0.06f * static_cast<float>(index % 8);
  std::uint32_t seed = 1u + static_cast<std::uint32_t>(index);
  std::vector<float> block(2 * 4096);
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min<std::size_t>(4096, frames - done);
    for (std::size_t i = 0; i < n; ++i) {
      benchsignals::musicLikeFrame(done + i + static_cast<std::size_t>(index) * 7919, kRate, seed, block[2 * i],
                                   block[2 * i + 1]);
      block[2 * i] *= level;
      block[2 * i + 1] *= level;
    }
    sf_writef_float(f, block.data(), static_cast<sf_count_t>(n));
    done += n;
  }
  return sf_close(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 180;
  int tracks = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--seconds") seconds = std::atof(argv[i + 1]);
    if (a == "--tracks") tracks = std::atoi(argv[i + 1]);
  }
  const fs::path dir = fs::temp_directory_path() / ("orvalis-batch-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "album");
  for (int t = 0; t < tracks; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "track%02d.wav", t + 1);
    if (!writeTrack((dir / "album" / name).string(), seconds, t)) {
      std::fprintf(stderr, "cannot write the album into %s\n", dir.c_str());
      return 1;
    }
  }
  const double audioSeconds = seconds * tracks;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("album: %d tracks of %.0f s (%.0f s of audio), --album --target-lufs -14 --true-peak-ceiling -1\n",
              tracks, seconds, audioSeconds);
  int status = 0;
  for (unsigned jobs : {1u, 2u}) {
    RenderOptions o;
    o.inputs = {(dir / "album").string()};
    o.outputDir = (dir / ("out" + std::to_string(jobs))).string();
    o.album = true;
    o.targetLufs = -14.0;
    o.truePeakCeilingDb = -1.0;
    o.jobs = jobs;
    o.quiet = true;
    const auto begin = std::chrono::steady_clock::now();
    const std::clock_t cpuBegin = std::clock();
    std::FILE* summary = std::tmpfile();
    status |= runRender(o, summary);
    const double cpu = static_cast<double>(std::clock() - cpuBegin) / CLOCKS_PER_SEC;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("--jobs %u: %.1f s wall, %.1f s CPU: %.1fx real time for the batch, %.1fx per core\n", jobs, wall, cpu,
                audioSeconds / wall, audioSeconds / cpu);
    // The number of album renders the search took, from the summary.
    std::rewind(summary);
    char line[512];
    while (std::fgets(line, sizeof line, summary)) {
      if (std::strstr(line, "chosen settings:")) std::printf("  %s", line);
    }
    std::fclose(summary);
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  return status == 0 ? 0 : 1;
}
