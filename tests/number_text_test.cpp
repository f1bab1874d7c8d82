/*
 * Checks formatFixed and parseDecimal against tables of hand-picked cases and against glibc's
 * snprintf and strtod, which act as the reference for digits, rounding and returned length. Parsed
 * values are mostly compared as bit patterns, so a wrong zero sign or a last-bit rounding slip
 * counts as a failure. The random tests use fixed seeds, so one build sees the same inputs on
 * every run. The hardest parser inputs come from midpointText, which does decimal arithmetic on
 * glibc's exact digits, so the C library must print doubles exactly.
 */
#include "core/number_text.h"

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

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Comparing bits tells -0.0 from 0.0, which == treats as equal.
std::uint64_t bitsOf(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Adding 1 to the bits of a non-negative finite double and converting back gives the next double
// up; the midpoint tests depend on this.
double fromBits(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// Hexadecimal floating point shows the value exactly, so two doubles one bit apart look different
// in a failure message.
std::string hex(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", x);
  return buf;
}

// Sanitizer and emulated builds set ORVALIS_QUICK_MATHS to run a twentieth.
int sweepSize(int full) { return std::getenv("ORVALIS_QUICK_MATHS") ? full / 20 : full; }

// The buffer must hold the whole text: formatFixed returns the untruncated length, so a cut text
// would fail the strlen check.
std::string formatted(double value, int width, int precision) {
  char buf[2048];
  int n = formatFixed(buf, sizeof buf, value, width, precision);
  EXPECT_EQ(n, int(std::strlen(buf)));
  return buf;
}

std::string glibcFormatted(double value, int width, int precision) {
  char buf[2048];
  std::snprintf(buf, sizeof buf, "%*.*f", width, precision, value);
  return buf;
}

// Expected texts are written out by hand, so this table does not depend on the C library. Width
// and precision follow printf's '*' rules, including their negative forms.
TEST(FormatFixed, Cases) {
  const struct {
    double value;
    int width, precision;
    const char* text;
  } cases[] = {
      {0.125, 2, 2, "0.12"},  // exact ties go to even
      {0.375, 0, 2, "0.38"},
      {2.5, 0, 0, "2"},
      {3.5, 0, 0, "4"},
      {0.5, 0, 0, "0"},
      {-0.5, 0, 0, "-0"},
      {2.675, 0, 2, "2.67"},  // really 2.67499999...
      {2.4999999, 2, 1, "2.5"},
      {999.9996, 0, 3, "1000.000"},
      {-0.0, 2, 1, "-0.0"},
      {0.0, 2, 1, "0.0"},
      {-1e-7, 0, 6, "-0.000000"},
      {12.0, 2, 1, "12.0"},
      {24.0, 2, 2, "24.00"},
      {5.0, 2, 0, " 5"},
      {-2.0, 5, 1, " -2.0"},
      {-2147483648.0, 2, 1, "-2147483648.0"},
      {1e30, 0, 0, "1000000000000000019884624838656"},
      {0.1, 0, 20, "0.10000000000000000555"},
      {1.5, -6, 1, "1.5   "},    // negative width left-aligns, as printf's '*'
      {1.5, 0, -1, "1.500000"},  // negative precision means 6
      {kInf, 5, 1, "  inf"},
      {-kInf, 0, 3, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), 4, 2, " nan"},
      {-std::numeric_limits<double>::quiet_NaN(), 0, 2, "-nan"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatted(c.value, c.width, c.precision), c.text)
        << hex(c.value) << " %" << c.width << "." << c.precision << "f";
}

// Full exact digits at the extremes of the double range and of precision.
TEST(FormatFixed, ExtremesMatchGlibc) {
  // The least subnormal needs 1074 decimal places to be exact, so 1074 shows its last digit and
  // 1100 requires zeros after it. The longest text, DBL_MAX or -1e308 at 1100 places, is about
  // 1410 characters and fits the 2048-byte buffers.
  for (double v : {DBL_MAX, -1e308, DBL_TRUE_MIN, -DBL_MIN, 0.1, 123456.789, 0x1p-1060})
    for (int precision : {0, 17, 340, 1074, 1100}) {
      char ours[2048];
      int n = formatFixed(ours, sizeof ours, v, 3, precision);
      EXPECT_EQ(ours, glibcFormatted(v, 3, precision)) << hex(v) << " precision " << precision;
      EXPECT_EQ(n, int(std::strlen(ours)));
    }
}

TEST(FormatFixed, TruncatesLikeSnprintf) {
  char buf[16];
  std::memset(buf, '#', sizeof buf);
  // The full text "12345.6" has 7 characters, and 7 is returned although only three and the
  // terminator fit. Byte 4 lies past the given size and must keep its '#'.
  EXPECT_EQ(formatFixed(buf, 4, 12345.6, 0, 1), 7);
  EXPECT_STREQ(buf, "123");
  EXPECT_EQ(buf[4], '#');

  std::memset(buf, '#', sizeof buf);
  // A size of 1 leaves room for the terminator alone; the result is still the padded width of 8.
  EXPECT_EQ(formatFixed(buf, 1, -1.0, 8, 2), 8);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], '#');

  std::memset(buf, '#', sizeof buf);
  // With size 0 not even a terminator may be written, which is why a null buffer is also allowed
  // in the second call.
  EXPECT_EQ(formatFixed(buf, 0, 1.0, 0, 2), 4);
  EXPECT_EQ(buf[0], '#');
  EXPECT_EQ(formatFixed(nullptr, 0, 1.0, 0, 2), 4);

  std::memset(buf, '#', sizeof buf);
  // "2.0" at width 12 starts with nine spaces, so the seven characters that fit are all padding.
  EXPECT_EQ(formatFixed(buf, 8, 2.0, 12, 1), 12);  // cut inside the padding
  EXPECT_STREQ(buf, "       ");

  std::memset(buf, '#', sizeof buf);
  // Five characters need six bytes with the terminator, so the final 0 is lost.
  EXPECT_EQ(formatFixed(buf, 5, 2.0, 5, 1), 5);  // exactly one too long
  EXPECT_STREQ(buf, "  2.");
}

// Mixes four families of values, because uniformly random bits would almost never give an exact
// tie or an everyday magnitude.
double randomValue(std::mt19937_64& rng) {
  std::uint64_t r = rng();
  switch (rng() % 4) {
    case 0:  // anything, NaN and infinities included
      return fromBits(r);
    case 1:  // few binary digits: exact decimal ties at small precisions
      // A signed 24-bit integer divided by up to 2^23. For example 1 / 2^3 = 0.125 is an exact tie
      // at two decimals.
      return std::ldexp(double(std::int64_t(r >> 40) - (std::int64_t(1) << 23)), -int(rng() % 24));
    case 2:  // the sizes parameters show
      // A fraction from -0.5 up to 0.5 times a power of ten from 10^-4 to 10^9, so magnitudes stay
      // within 5e8.
      return (double(r >> 11) * 0x1p-53 - 0.5) * std::pow(10.0, int(rng() % 14) - 4);
    default:
      // A 53-bit integer scaled by 2^-160 to 2^79: full-precision values, both tiny and far above
      // the 64-bit integer range.
      return std::ldexp(double(r >> 11), int(rng() % 240) - 160);
  }
}

TEST(FormatFixed, RandomMatchesGlibc) {
  std::mt19937_64 rng(77);
  const int count = sweepSize(2000000);
  long mismatches = 0;
  for (int i = 0; i < count; ++i) {
    double v = randomValue(rng);
    int width = int(rng() % 13);
    int precision = int(rng() % 7);
    // At most 6 decimals are asked for, so even DBL_MAX with its 309 integer digits fits in 1024
    // bytes.
    char ours[1024], theirs[1024];
    int n = formatFixed(ours, sizeof ours, v, width, precision);
    int m = std::snprintf(theirs, sizeof theirs, "%*.*f", width, precision, v);
    if (n != m || std::strcmp(ours, theirs) != 0) {
      // Only the first five mismatches are printed, but counting goes on so that the summary gives
      // the true total.
      if (++mismatches <= 5)
        ADD_FAILURE() << hex(v) << " %" << width << "." << precision << "f: ours \"" << ours << "\", glibc \"" << theirs
                      << "\"";
    }
  }
  std::printf("[ numtext  ] formatFixed: %d random values, %ld differ from glibc\n", count, mismatches);
  EXPECT_EQ(mismatches, 0);
}

// The parser takes the longest decimal number at the start of the text and ignores the rest. An
// exponent without digits is dropped, so "1e+" is 1, and text with no number gives 0. Unlike
// strtod it does not accept "inf", "nan" or hexadecimal: "0x10" stops at the x. A huge exponent
// must saturate instead of wrapping round.
TEST(ParseDecimal, Cases) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"4.0 : 1", 4.0},
      {"  -3.5e2x", -350.0},
      {"e5", 0.0},
      {"1e", 1.0},
      {"1e+", 1.0},
      {"2E-x", 2.0},
      {"7e+2", 700.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"-.5e-1", -0.05},
      {"\t\n\v\f\r +8", 8.0},
      {"abc", 0.0},
      {"", 0.0},
      {"+", 0.0},
      {"-", 0.0},
      {".", 0.0},
      {"-.e3", 0.0},
      {"- 1", 0.0},
      {"inf", 0.0},
      {"nan", 0.0},
      {"0x10", 0.0},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e-400", 0.0},
      {"0.1", 0.1},
      {"000000000000000000000001.5", 1.5},
      {"0.000000000000000000000000000000000000000000001e45", 1.0},
      {"1e99999999999999999999", kInf},
      {"123456789012345678901234567890123456789", 123456789012345678901234567890123456789.0},
      {"1.7976931348623157e308", DBL_MAX},
      {"1.7976931348623158e308", DBL_MAX},  // just under the rounding boundary
      {"1.7976931348623159e308", kInf},
      {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
      {"4.9406564584124654e-324", DBL_TRUE_MIN},
      {"2.4703282292062328e-324", DBL_TRUE_MIN},  // just over half the least subnormal
      {"2.4703282292062327e-324", 0.0},
      {"9007199254740993", 9007199254740992.0},  // 2^53 + 1: a tie, to even
      {"9007199254740995", 9007199254740996.0},
      {"9007199254740993.0000000000000000000000001", 9007199254740994.0},
      {"1e23", 1e23},
  };
  for (const auto& c : cases) {
    double v = parseDecimal(c.text);
    EXPECT_EQ(bitsOf(v), bitsOf(c.value)) << "\"" << c.text << "\" gives " << hex(v);
  }
}

// The minus survives whenever digits were read, even if the value underflows to zero. Without
// digits the result is plain +0.0.
TEST(ParseDecimal, SignOfZero) {
  EXPECT_EQ(bitsOf(parseDecimal("-0")), bitsOf(-0.0));
  EXPECT_EQ(bitsOf(parseDecimal("-0.000e7")), bitsOf(-0.0));
  EXPECT_EQ(bitsOf(parseDecimal("-1e-400")), bitsOf(-0.0));
  EXPECT_EQ(bitsOf(parseDecimal("-x")), bitsOf(0.0));  // no number at all
  EXPECT_EQ(bitsOf(parseDecimal(nullptr)), bitsOf(0.0));
}

// More significant digits than the parser keeps, before and after the point.
TEST(ParseDecimal, LongTexts) {
  // 1 followed by 899 zeros is 10^899, and e-850 brings it to 1e49. Dropped digits must therefore
  // still count towards the exponent.
  EXPECT_EQ(parseDecimal(("1" + std::string(899, '0') + "e-850").c_str()), 1e49);
  // After 1200 zeros the 1 stands for 10^-1201, so e1300 gives 1e99; leading zeros must not use up
  // the digits kept.
  EXPECT_EQ(parseDecimal(("0." + std::string(1200, '0') + "1e1300").c_str()), 1e99);
  EXPECT_EQ(parseDecimal(("-" + std::string(1000, '3') + "e-1000").c_str()), -1.0 / 3);
  std::mt19937_64 rng(11);
  for (int i = 0; i < 200; ++i) {
    std::string text(1 + rng() % 2000, '0');
    for (char& c : text) c = char('0' + rng() % 10);
    // The insert position is below the text's size, so the point may come first but at least one
    // digit follows it.
    text.insert(rng() % text.size(), ".");
    text += "e" + std::to_string(int(rng() % 2400) - 1200);
    EXPECT_EQ(bitsOf(parseDecimal(text.c_str())), bitsOf(std::strtod(text.c_str(), nullptr)))
        << text.substr(0, 40) << "... (" << text.size() << " characters)";
  }
}

// The exact decimal midpoint between v >= 0 and the next double up (finite),
// from glibc's exact digits of both; an integer midpoint ends in '.'.
std::string midpointText(double v) {
  char a[1600], b[1600];
  // Width 1500 with 1100 decimals leaves 399 zero-padded integer digits, so both texts have their
  // point at the same index and can be added column by column. A midpoint needs at most 1075
  // decimals, one more than the least subnormal, so halving has room to end exactly.
  std::snprintf(a, sizeof a, "%01500.1100f", v);
  std::snprintf(b, sizeof b, "%01500.1100f", fromBits(bitsOf(v) + 1));
  std::string sum(std::strlen(a), '0');
  int carry = 0;
  // Schoolbook addition from the right. The final carry is 0, since a double has at most 309
  // integer digits and the columns before them are zeros.
  for (int i = int(sum.size()) - 1; i >= 0; --i) {
    if (a[i] == '.') {
      sum[i] = '.';
      continue;
    }
    int d = (a[i] - '0') + (b[i] - '0') + carry;
    sum[i] = char('0' + d % 10);
    carry = d / 10;
  }
  int rem = carry;  // halve, from the left
  for (char& c : sum) {
    if (c == '.') continue;
    // Long division by 2: a sum of 3.0 gives 1 with remainder 1, then 10 / 2 = 5, so 1.5.
    int d = rem * 10 + (c - '0');
    c = char('0' + d / 2);
    rem = d % 2;
  }
  std::size_t first = sum.find_first_not_of('0');
  // Below 1 the first character that is not a zero is the point, so one zero before it is kept.
  if (sum[first] == '.') --first;
  std::size_t last = sum.find_last_not_of('0');
  return sum.substr(first, last - first + 1);
}

// Exact ties between neighbours, and texts a hair either side of them, are
// where rounding goes wrong; some are longer than the digits kept.
TEST(ParseDecimal, MidpointsBetweenDoubles) {
  std::mt19937_64 rng(5);
  const int count = sweepSize(3000);
  for (int i = 0; i < count; ++i) {
    double v;
    switch (i % 4) {
      case 0:
        // Bit patterns below the top binade: zero, subnormals and normal values, all with a finite
        // neighbour above.
        v = fromBits(rng() % (std::uint64_t(0x7fe) << 52));
        break;
      case 1:
        v = fromBits(rng() % (std::uint64_t(1) << 53));
        break;  // subnormals, DBL_MIN region
      case 2:
        v = std::ldexp(double(rng() >> 11), int(rng() % 120) - 60);
        break;
      default:  // the top binade, DBL_MAX excluded (its neighbour is inf)
        v = fromBits((std::uint64_t(0x7fe) << 52) + rng() % ((std::uint64_t(1) << 52) - 1));
        break;
    }
    double up = fromBits(bitsOf(v) + 1);
    // Neighbouring doubles differ in their lowest bit, so exactly one of the two is even, and a
    // tie must round to it.
    double even = (bitsOf(v) & 1) ? up : v;
    std::string mid = midpointText(v);
    // The closing 1 lies over 900 digits in. A parser that drops late digits without noting that
    // one was not zero would see a tie here.
    std::string above = mid + std::string(900, '0') + "1";
    std::string below = mid;  // one unit less in the last place, then 900 nines
    if (below.back() == '.') below.pop_back();
    std::size_t at = below.size() - 1;
    // Borrows as in subtraction by hand: trailing zeros become 9 and the first other digit goes
    // down by one. An integer midpoint 1250 becomes 1249, and the nines make it 1249.999..., just
    // under the tie.
    for (; below[at] == '0' || below[at] == '.'; --at)
      if (below[at] == '0') below[at] = '9';
    --below[at];
    below += (below.find('.') == std::string::npos ? "." : "") + std::string(900, '9');
    const struct {
      const std::string& text;
      double expected;
    } checks[] = {{mid, even}, {above, up}, {below, v}};
    for (const auto& c : checks) {
      double ours = parseDecimal(c.text.c_str());
      ASSERT_EQ(bitsOf(ours), bitsOf(c.expected)) << c.text.substr(0, 60) << "... gives " << hex(ours);
      // Checks the expected value as well: if strtod disagreed with it, the error would be in the
      // midpoint construction.
      ASSERT_EQ(bitsOf(ours), bitsOf(std::strtod(c.text.c_str(), nullptr))) << c.text.substr(0, 60);
    }
  }
}

std::string randomDecimalText(std::mt19937_64& rng) {
  static const char* const kSpace[] = {"", "", " ", "\t", "  \n"};
  // These tails test where parsing stops. Some extend the number instead: "5" after "e12" makes
  // the exponent 125, which is fine because both parsers read the same text.
  static const char* const kTail[] = {"", "", "x", " 1", "e", "e+", ".", "5"};
  std::string s = kSpace[rng() % 5];
  if (rng() % 3 == 0) s += "+-"[rng() % 2];
  int digits = 1 + int(rng() % 40);
  // Values of digits or digits + 1 are never reached by the loop, which leaves a number without a
  // point; 0 puts the point first.
  int point = int(rng() % (digits + 2));
  int zeros = rng() % 4 == 0 ? int(rng() % 30) : 0;  // leading zeros
  for (int i = 0; i < zeros; ++i) s += '0';
  for (int i = 0; i < digits; ++i) {
    if (i == point) s += '.';
    s += char('0' + rng() % 10);
  }
  if (rng() % 4 != 0) s += (rng() % 2 ? "e" : "E") + std::to_string(int(rng() % 701) - 350);
  return s + kTail[rng() % 8];
}

// The inputs avoid infinities, NaN and hexadecimal numbers, where strtod and parseDecimal differ
// by design.
TEST(ParseDecimal, RandomMatchesGlibc) {
  std::mt19937_64 rng(99);
  const int count = sweepSize(600000);
  long mismatches = 0;
  for (int i = 0; i < count; ++i) {
    std::string text;
    if (i % 2 == 0) {
      text = randomDecimalText(rng);
    } else {  // shortest and near-shortest round trips sit close to midpoints
      char buf[64];
      double v = fromBits(rng() % (std::uint64_t(0x7ff) << 52));
      // 14 to 18 decimals make 15 to 19 significant digits; 17 are enough to identify any double.
      std::snprintf(buf, sizeof buf, "%.*e", 14 + int(rng() % 5), (rng() & 1) ? -v : v);
      text = buf;
    }
    double ours = parseDecimal(text.c_str());
    double theirs = std::strtod(text.c_str(), nullptr);
    // The counter sits behind &&, so it rises only on a mismatch, and messages stop after five.
    if (bitsOf(ours) != bitsOf(theirs) && ++mismatches <= 5)
      ADD_FAILURE() << "\"" << text << "\": ours " << hex(ours) << ", glibc " << hex(theirs);
  }
  std::printf("[ numtext  ] parseDecimal: %d random texts, %ld differ from glibc\n", count, mismatches);
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
