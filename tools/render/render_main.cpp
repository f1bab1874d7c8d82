// orvalis-render: runs audio files through the effect offline, as a host
// would, optionally to a loudness target, and reports what it did to the
// levels.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/render/render_batch.h"
#include "tools/render/render_options.h"

int main(int argc, char** argv) {
  const ParsedOptions parsed = parseRenderOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.help) {
    std::fputs(parsed.text.c_str(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "orvalis-render: %s\n(orvalis-render --help lists the options)\n", parsed.error.c_str());
    return 2;
  }
  // With the JSON on standard output the summary moves to standard error.
  const bool jsonOnStdout = parsed.options.json && *parsed.options.json == "-";
  return runRender(parsed.options, jsonOnStdout ? stderr : stdout);
}
