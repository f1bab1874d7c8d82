#pragma once
// A run of the renderer: one file or a batch, each file to its targets or
// an album to one setting, in parallel, with the summary, the JSON and the
// report picture.
#include <cstdio>

#include "tools/render/render_options.h"

// Exit statuses besides 0 (everything rendered, every target met) and 2 (a
// usage error, from the command line).
constexpr int kExitFailed = 1;        // a file or the run failed
constexpr int kExitTargetMissed = 3;  // every file rendered, a target was not met

// Runs the options; the summary goes to `summary`, errors to standard error.
int runRender(const RenderOptions& options, std::FILE* summary);
