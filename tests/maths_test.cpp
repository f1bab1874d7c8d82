#include "core/maths.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kHalfPi = 0x1.921fb54442d18p+0;  // pi/2 rounded

std::uint64_t bitsOf(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Distance in representable doubles, across zero; two NaNs are 0 apart,
// a NaN and a number are "far".
std::int64_t ulpDistance(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
  auto ordered = [](double x) {
    std::int64_t i = std::int64_t(bitsOf(x) & ~(std::uint64_t(1) << 63));
    return (bitsOf(x) >> 63) ? -i : i;
  };
  std::int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

std::string hex(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", x);
  return buf;
}

// Sanitizer and emulated builds set ORVALIS_QUICK_MATHS to sweep a twentieth.
int sweepSize(int full) { return std::getenv("ORVALIS_QUICK_MATHS") ? full / 20 : full; }

double uniform(std::mt19937_64& rng, double lo, double hi) { return lo + (hi - lo) * (double(rng() >> 11) * 0x1p-53); }

double anyFinite(std::mt19937_64& rng) {
  for (;;) {
    std::uint64_t b = rng();
    double x;
    std::memcpy(&x, &b, sizeof x);
    if (std::isfinite(x)) return x;
  }
}

// glibc's double log10 is off by up to 2 ulp near 1, so the 1-ulp reference
// for it is its long double log10 rounded to double.
double referenceLog10(double x) { return double(std::log10((long double)x)); }

// 64-bit references, a few units of 2^-64 off: near enough to measure our
// error in double ulps to about 1/1000.
long double preciseSin(double x) { return std::sin((long double)x); }
long double preciseCos(double x) { return std::cos((long double)x); }
long double preciseLog10(double x) { return std::log10((long double)x); }
long double precisePow10(double x) {
  // A long double x log2(10) would lose bits for |x| near 300, so split off
  // the integer power, which strtold rounds exactly.
  static const std::vector<long double> powers = [] {
    std::vector<long double> p;
    for (int n = -400; n <= 400; ++n) p.push_back(std::strtold(("1e" + std::to_string(n)).c_str(), nullptr));
    return p;
  }();
  const long double ln10 = 2.30258509299404568401799145468436421L;
  double n = std::floor(x);
  return powers.at(std::size_t(n + 400)) * std::exp((long double)(x - n) * ln10);
}

// |ours - precise| in units of the last place of the double nearest precise.
double errorInUlps(double ours, long double precise) {
  if (std::isnan(ours) || std::isnan(precise)) return std::isnan(ours) && std::isnan(precise) ? 0 : 1e9;
  double nearest = std::fabs(double(precise));
  if (std::isinf(nearest)) return std::isinf(ours) ? 0 : 1e9;
  double ulp = (long double)nearest > std::fabs(precise) ? nearest - std::nextafter(nearest, 0.0)
                                                         : std::nextafter(nearest, kInf) - nearest;
  return double(std::fabs((long double)ours - precise) / ulp);
}

// Our results are correctly rounded: within half an ulp plus the reference's
// own error. A slip to 0.51 ulp fails here long before 1 ulp.
constexpr double kMaxError = 0.5 + 1.0 / 256;

// Runs `count` arguments from `gen` through ours, requiring every result
// within 1 ulp of `ref` (glibc) and within kMaxError of `precise`. Prints
// how many differ from glibc at all.
template <class Gen, class Ours, class Ref, class Precise>
void sweep(const char* what, int count, Gen gen, Ours ours, Ref ref, Precise precise) {
  std::mt19937_64 rng(20240611);
  long differ = 0;
  std::int64_t worst = 0;
  double worstX = 0.0, maxError = 0.0, maxErrorX = 0.0;
  for (int i = 0; i < count; ++i) {
    double x = gen(rng);
    double y = ours(x);
    std::int64_t d = ulpDistance(y, ref(x));
    if (d != 0) ++differ;
    if (d > worst) {
      worst = d;
      worstX = x;
    }
    double e = errorInUlps(y, precise(x));
    if (e > maxError) {
      maxError = e;
      maxErrorX = x;
    }
  }
  std::printf("[  maths   ] %-24s %8d args, %5ld differ from glibc by 1 ulp, max error %.4f ulp\n", what, count, differ,
              maxError);
  EXPECT_LE(worst, 1) << what << ": x = " << hex(worstX) << " gives " << hex(ours(worstX)) << ", glibc "
                      << hex(ref(worstX));
  EXPECT_LE(maxError, kMaxError) << what << ": x = " << hex(maxErrorX) << " gives " << hex(ours(maxErrorX));
}

double ourSin(double x) { return maths::sin(x); }
double ourCos(double x) { return maths::cos(x); }
double libSin(double x) { return std::sin(x); }
double libCos(double x) { return std::cos(x); }

TEST(MathsSweep, SinCosInThePluginRange) {
  auto gen = [](std::mt19937_64& r) { return uniform(r, 0.0, 3.2); };
  sweep("sin [0, 3.2]", sweepSize(1000000), gen, ourSin, libSin, preciseSin);
  sweep("cos [0, 3.2]", sweepSize(1000000), gen, ourCos, libCos, preciseCos);
}

TEST(MathsSweep, SinCosWideArguments) {
  auto medium = [](std::mt19937_64& r) { return uniform(r, -1e4, 1e4); };
  sweep("sin [-1e4, 1e4]", sweepSize(500000), medium, ourSin, libSin, preciseSin);
  sweep("cos [-1e4, 1e4]", sweepSize(500000), medium, ourCos, libCos, preciseCos);
  sweep("sin any finite", sweepSize(500000), anyFinite, ourSin, libSin, preciseSin);
  sweep("cos any finite", sweepSize(500000), anyFinite, ourCos, libCos, preciseCos);
}

// Arguments next to multiples of pi/2 leave a tiny remainder: the reduction
// must keep its bits.
TEST(MathsSweep, SinCosNearMultiplesOfHalfPi) {
  auto gen = [](std::mt19937_64& r) {
    double k = double(r() % 100000000);
    double x = k * kHalfPi;
    for (int steps = int(r() % 5); steps > 0; --steps) x = std::nextafter(x, (r() & 1) ? 0.0 : kInf);
    return (r() & 1) ? -x : x;
  };
  sweep("sin near k pi/2", sweepSize(200000), gen, ourSin, libSin, preciseSin);
  sweep("cos near k pi/2", sweepSize(200000), gen, ourCos, libCos, preciseCos);
}

TEST(MathsSweep, Log10) {
  auto ours = [](double x) { return maths::log10(x); };
  auto positive = [](std::mt19937_64& r) { return std::fabs(anyFinite(r)); };
  auto nearOne = [](std::mt19937_64& r) { return uniform(r, 0.5, 2.0); };
  auto closeToOne = [](std::mt19937_64& r) { return 1.0 + uniform(r, -1e-9, 1e-9); };
  sweep("log10 any positive", sweepSize(1000000), positive, ours, referenceLog10, preciseLog10);
  sweep("log10 [0.5, 2]", sweepSize(500000), nearOne, ours, referenceLog10, preciseLog10);
  sweep("log10 1 +- 1e-9", sweepSize(100000), closeToOne, ours, referenceLog10, preciseLog10);
}

TEST(MathsSweep, Pow10) {
  auto ours = [](double x) { return maths::pow10(x); };
  auto ref = [](double x) { return std::pow(10.0, x); };
  auto whole = [](std::mt19937_64& r) { return uniform(r, -330.0, 312.0); };
  auto small = [](std::mt19937_64& r) { return uniform(r, -2.0, 2.0); };
  auto subnormal = [](std::mt19937_64& r) { return uniform(r, -324.0, -307.0); };
  sweep("pow10 [-330, 312]", sweepSize(1000000), whole, ours, ref, precisePow10);
  sweep("pow10 [-2, 2]", sweepSize(500000), small, ours, ref, precisePow10);
  sweep("pow10 into subnormals", sweepSize(200000), subnormal, ours, ref, precisePow10);
}

TEST(MathsEdges, SinCos) {
  EXPECT_EQ(bitsOf(maths::sin(0.0)), bitsOf(0.0));
  EXPECT_EQ(bitsOf(maths::sin(-0.0)), bitsOf(-0.0));
  EXPECT_EQ(maths::cos(-0.0), 1.0);
  EXPECT_EQ(maths::sin(DBL_TRUE_MIN), DBL_TRUE_MIN);
  EXPECT_EQ(maths::sin(-1e-300), -1e-300);
  EXPECT_EQ(maths::cos(1e-9), 1.0);
  for (double x : {kInf, -kInf, kNaN}) {
    EXPECT_TRUE(std::isnan(maths::sin(x))) << x;
    EXPECT_TRUE(std::isnan(maths::cos(x))) << x;
  }
  // Huge arguments and the double closest to a multiple of pi/2, where
  // glibc's own cos is 8 ulp off: values worked out to 6000 bits.
  const struct {
    double x, sin, cos;
  } hard[] = {
      {DBL_MAX, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
      {0x1p+1023, 0x1.205248cbdb760p-1, -0x1.a719f26c232bfp-1},
      {1e22, -0x1.b453ab76bf397p-1, 0x1.0be2cef01c8f4p-1},
      {6381956970095103.0 * 0x1p797, 1.0, -0x1.14ae72e6ba22fp-61},
      {kHalfPi, 1.0, 0x1.1a62633145c07p-54},
      {2 * kHalfPi, 0x1.1a62633145c07p-53, -1.0},
  };
  for (const auto& h : hard) {
    EXPECT_EQ(maths::sin(h.x), h.sin) << hex(h.x);
    EXPECT_EQ(maths::cos(h.x), h.cos) << hex(h.x);
    EXPECT_EQ(maths::sin(-h.x), -h.sin) << hex(h.x);
    EXPECT_EQ(maths::cos(-h.x), h.cos) << hex(h.x);
  }
}

TEST(MathsEdges, Log10) {
  EXPECT_EQ(maths::log10(0.0), -kInf);
  EXPECT_EQ(maths::log10(-0.0), -kInf);
  EXPECT_EQ(maths::log10(kInf), kInf);
  EXPECT_TRUE(std::isnan(maths::log10(-1.0)));
  EXPECT_TRUE(std::isnan(maths::log10(-kInf)));
  EXPECT_TRUE(std::isnan(maths::log10(-DBL_TRUE_MIN)));
  EXPECT_TRUE(std::isnan(maths::log10(kNaN)));
  EXPECT_EQ(bitsOf(maths::log10(1.0)), bitsOf(0.0));
  for (double x : {DBL_TRUE_MIN, 3 * DBL_TRUE_MIN, DBL_MIN, std::nextafter(DBL_MIN, 0.0), DBL_MAX,
                   std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0)})
    EXPECT_LE(ulpDistance(maths::log10(x), referenceLog10(x)), 1) << hex(x);
  double p = 1.0;
  for (int n = 0; n <= 22; ++n, p *= 10.0) EXPECT_EQ(maths::log10(p), double(n)) << "10^" << n;
}

TEST(MathsEdges, Pow10) {
  EXPECT_TRUE(std::isnan(maths::pow10(kNaN)));
  EXPECT_EQ(maths::pow10(kInf), kInf);
  EXPECT_EQ(bitsOf(maths::pow10(-kInf)), bitsOf(0.0));
  EXPECT_EQ(maths::pow10(0.0), 1.0);
  EXPECT_EQ(maths::pow10(-0.0), 1.0);
  EXPECT_EQ(maths::pow10(1e-300), 1.0);
  EXPECT_EQ(maths::pow10(309.0), kInf);
  EXPECT_EQ(maths::pow10(308.26), kInf);  // 1.8e308
  EXPECT_EQ(maths::pow10(308.25), std::pow(10.0, 308.25));
  EXPECT_EQ(maths::pow10(-323.3), DBL_TRUE_MIN);  // 5.0e-324 rounds to the least subnormal
  EXPECT_EQ(maths::pow10(-323.7), 0.0);           // 2.0e-324 is under half of it
  EXPECT_EQ(maths::pow10(-400.0), 0.0);

  // Every integer power is correctly rounded, 1e23 (an exact tie) included;
  // strtod rounds the literal exactly.
  for (int n = -325; n <= 309; ++n) {
    char text[16];
    std::snprintf(text, sizeof text, "1e%d", n);
    EXPECT_EQ(bitsOf(maths::pow10(n)), bitsOf(std::strtod(text, nullptr))) << text;
  }
}

// The arguments and results the plug-in itself uses, against values worked
// out to 300 bits.
TEST(MathsPinned, PluginValues) {
  struct Rate {
    float rate;
    const char* sinText;
    const char* cosText;
    double sinExact, cosExact;
  };
  const Rate rates[] = {
      {44100.0f, "0.136350766", "0.990660608", 0x1.173f11f56a6c0p-3, 0x1.fb37de7d27007p-1},
      {48000.0f, "0.125333235", "0.992114723", 0x1.00aeb6b6e20b7p-3, 0x1.fbf675411464ap-1},
  };
  for (const Rate& r : rates) {
    float t = 6.2831855f / r.rate;
    float w0 = t * 960.0f;
    double s = maths::sin(double(w0)), c = maths::cos(double(w0));
    EXPECT_EQ(s, r.sinExact) << r.rate;
    EXPECT_EQ(c, r.cosExact) << r.rate;
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(float(s)));
    EXPECT_STREQ(text, r.sinText);
    std::snprintf(text, sizeof text, "%.9g", double(float(c)));
    EXPECT_STREQ(text, r.cosText);
    EXPECT_EQ(float(s), float(std::sin(double(w0))));
    EXPECT_EQ(float(c), float(std::cos(double(w0))));
  }

  const struct {
    double x, exact;
  } powers[] = {
      {-9 / 40.0, 0x1.30faa0e3d83f5p-1}, {24000 / 20000.0, 0x1.fb2a734897866p+3}, {-0.05, 0x1.c8520affa0a4bp-1},
      {0.5, 0x1.94c583ada5b53p+1},       {-3.0 / 20, 0x1.6a77deae8ab8ap-1},
  };
  for (const auto& p : powers) {
    EXPECT_EQ(maths::pow10(p.x), p.exact) << p.x;
    EXPECT_LE(ulpDistance(maths::pow10(p.x), std::pow(10.0, p.x)), 1) << p.x;
  }

  const struct {
    double gain, exact;
  } gains[] = {
      {0.5, -0x1.34413509f79ffp-2},
      {2.0, 0x1.34413509f79ffp-2},
      {0.7071067811865476, -0x1.34413509f79fep-3},
      {3.0, 0x1.e8927964fd5fdp-2},
      {0.001, -3.0},
      {1e-5, -5.0},
      {15.848931924611133, 0x1.3333333333333p+0},
  };
  for (const auto& g : gains) {
    EXPECT_EQ(maths::log10(g.gain), g.exact) << g.gain;
    EXPECT_LE(ulpDistance(maths::log10(g.gain), referenceLog10(g.gain)), 1) << g.gain;
  }
}

}  // namespace
