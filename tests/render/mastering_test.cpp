#include "tools/render/mastering.h"

#include <gtest/gtest.h>

#include <cmath>

#include "params/parameters.h"
#include "tools/render/render_options.h"

namespace {
TEST(Mastering, Placeholder) {}
}  // namespace
