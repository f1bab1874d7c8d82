#include "core/maths.h"

#include "core/float_bits.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

// The double-double steps below rely on every operation rounding to double.
// x87 code keeps extra bits and would give other results (32-bit x86 needs
// -msse2 -mfpmath=sse).
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "maths.cpp needs double operations rounded to double (SSE2 maths on x86)"
#endif

namespace maths {
namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using floatbits::kFracMask;
using floatbits::kSignBit;

using floatbits::bitsOf;
using floatbits::fromBits;

double absOf(double x) { return fromBits(bitsOf(x) & ~kSignBit); }

// 2^k for k in the normal exponent range.
double pow2(int k) { return fromBits(u64(k + 1023) << 52); }

// Nearest integer (ties to even) for |x| < 2^51, without the C library.
double nearestInt(double x) { return (x + 0x1.8p52) - 0x1.8p52; }

// An unevaluated sum hi + lo with |lo| <= ulp(hi) / 2: about 106 bits.
struct DD {
  double hi, lo;
};

constexpr DD twoSum(double a, double b) {
  double s = a + b;
  double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// Needs |a| >= |b| (or a == 0).
constexpr DD fastTwoSum(double a, double b) {
  double s = a + b;
  return {s, b - (s - a)};
}

// Veltkamp split into 26-bit halves, so the partial products below are exact
// without a fused multiply-add.
constexpr DD split(double a) {
  double c = 134217729.0 * a;  // 2^27 + 1
  double hi = c - (c - a);
  return {hi, a - hi};
}

constexpr DD twoProd(double a, double b) {
  double p = a * b;
  DD x = split(a), y = split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

constexpr DD add(DD a, DD b) {
  DD s = twoSum(a.hi, b.hi);
  DD t = twoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = fastTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return fastTwoSum(s.hi, s.lo);
}

constexpr DD mul(DD a, DD b) {
  DD p = twoProd(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return fastTwoSum(p.hi, p.lo);
}

constexpr DD mul(DD a, double b) {
  DD p = twoProd(a.hi, b);
  p.lo += a.lo * b;
  return fastTwoSum(p.hi, p.lo);
}

constexpr DD div(DD a, double b) {
  double q = a.hi / b;
  DD p = twoProd(q, b);
  double r = ((a.hi - p.hi) - p.lo + a.lo) / b;
  return fastTwoSum(q, r);
}

constexpr DD div(DD a, DD b) {
  double q = a.hi / b.hi;
  DD rest = add(a, mul(b, -q));
  return fastTwoSum(q, rest.hi / b.hi);
}

constexpr DD neg(DD a) { return {-a.hi, -a.lo}; }

// Power series sum c[k] t^k. The leading terms are summed in double-double;
// the rest together scale the result by less than 2^-27, so plain doubles
// keep the total error near 2^-80.
struct Series {
  static constexpr int kMax = 19;
  DD c[kMax];
  int terms;
  int exactTerms;
};

DD evaluate(const Series& s, DD t) {
  double tail = s.c[s.terms - 1].hi;
  for (int k = s.terms - 2; k >= s.exactTerms; --k) tail = s.c[k].hi + t.hi * tail;
  DD v = {tail, 0.0};
  for (int k = s.exactTerms - 1; k >= 0; --k) {
    // No cancellation here (|t v| < 0.42 |c[k]|), so the short sum is exact enough.
    DD tv = mul(t, v);
    DD sum = twoSum(s.c[k].hi, tv.hi);
    v = fastTwoSum(sum.hi, sum.lo + (s.c[k].lo + tv.lo));
  }
  return v;
}

// A series whose coefficients follow c[0] = 1, c[k] = c[k-1] / step(k),
// negated at each step for an alternating series.
template <class Step>
constexpr Series recurrentSeries(int terms, int exactTerms, bool alternating, Step step) {
  Series s{};
  s.terms = terms;
  s.exactTerms = exactTerms;
  DD c = {1.0, 0.0};
  for (int k = 0; k < s.terms; ++k) {
    if (k > 0) {
      c = div(c, step(k));
      if (alternating) c = neg(c);
    }
    s.c[k] = c;
  }
  return s;
}

// sin r / r in z = r^2, |r| <= pi/4: (-1)^k / (2k+1)!
constexpr Series sinSeries() {
  return recurrentSeries(12, 5, true, [](int k) { return double(2 * k * (2 * k + 1)); });
}

// cos r in z = r^2: (-1)^k / (2k)!
constexpr Series cosSeries() {
  return recurrentSeries(13, 6, true, [](int k) { return double((2 * k - 1) * 2 * k); });
}

// exp g, |g| <= 0.35: 1 / k!
constexpr Series expSeries() {
  return recurrentSeries(19, 8, false, [](int k) { return double(k); });
}

// atanh(s) / s in w = s^2, |s| <= 0.172: 1 / (2k+1)
constexpr Series atanhSeries() {
  Series s{};
  s.terms = 16;
  s.exactTerms = 5;
  for (int k = 0; k < s.terms; ++k) s.c[k] = div(DD{1.0, 0.0}, double(2 * k + 1));
  return s;
}

constexpr Series kSin = sinSeries();
constexpr Series kCos = cosSeries();
constexpr Series kExp = expSeries();
constexpr Series kAtanh = atanhSeries();

constexpr DD kPiOver2 = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr DD kLn2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
constexpr DD kInvLn10 = {0x1.bcb7b1526e50ep-2, 0x1.95355baaafad3p-57};
constexpr DD kLog2Of10 = {0x1.a934f0979a371p+1, 0x1.7f2495fb7fa6dp-53};
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;

// Leading 1280 bits of 2/pi, enough to reduce the largest double exactly.
constexpr int kTwoOverPiWords = 40;
constexpr u32 kTwoOverPi[kTwoOverPiWords] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561,
    0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484,
    0xe99c7026, 0xb45f7e41, 0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f,
    0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b,
    0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08, 0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d,
};

// 32 bits of 2/pi starting `skip` bits after the binary point; the bits
// before the point (skip < 0) are zeros.
u32 twoOverPiBits(int skip) {
  auto word = [](int i) -> u32 { return (i < 0 || i >= kTwoOverPiWords) ? 0 : kTwoOverPi[i]; };
  int i = skip >= 0 ? skip / 32 : -((31 - skip) / 32);
  int s = skip - 32 * i;
  u32 w = word(i) << s;
  if (s != 0) w |= word(i + 1) >> (32 - s);
  return w;
}

// Writes r = ax - q pi/2 with |r| <= pi/4 and returns q mod 4, for finite
// ax > pi/4. Payne-Hanek in integers: ax = m 2^e, and only the 2/pi bits of
// weight below 2^(2-e) can change ax * 2/pi mod 4. A 224-bit window leaves an
// error near 2^-169 quadrants, far below the closest any double comes to a
// multiple of pi/2 (about 2^-62), so one path serves every argument.
int reduce(double ax, DD& r) {
  constexpr int kWords = 7;
  constexpr int kFracBits = 32 * kWords - 2;
  u64 b = bitsOf(ax);
  int e = int(b >> 52) - 1075;
  u64 m = (b & kFracMask) | (u64(1) << 52);

  u32 w[kWords];  // little-endian window of 2/pi
  for (int i = 0; i < kWords; ++i) w[kWords - 1 - i] = twoOverPiBits(e - 2 + 32 * i);

  // p = m * w mod 2^(32 kWords): 2 bits of quadrant, then the fraction.
  u32 p[kWords];
  u32 mlo = u32(m), mhi = u32(m >> 32);
  u64 c = 0;
  for (int i = 0; i < kWords; ++i) {
    c += u64(mlo) * w[i];
    p[i] = u32(c);
    c >>= 32;
  }
  c = 0;
  for (int i = 1; i < kWords; ++i) {
    c += u64(mhi) * w[i - 1] + p[i];
    p[i] = u32(c);
    c >>= 32;
  }

  int q = int(p[kWords - 1] >> 30);
  p[kWords - 1] &= 0x3fffffff;
  bool negative = (p[kWords - 1] & 0x20000000) != 0;
  if (negative) {  // fraction >= 1/2: take the next quadrant, 1 - fraction
    ++q;
    u64 carry = 1;
    for (int i = 0; i < kWords; ++i) {
      carry += u32(~p[i]);
      p[i] = u32(carry);
      carry >>= 32;
    }
    p[kWords - 1] &= 0x3fffffff;
  }

  // The top four nonzero words carry at least 97 bits, plenty for a
  // double-double; they do not overlap, so one two-sum makes the pair exact.
  int t = kWords - 1;
  while (t > 3 && p[t] == 0) --t;
  double scale = pow2(32 * (t - 3) - kFracBits);
  DD f = twoSum(double(p[t]) * 0x1p96 * scale, double(p[t - 1]) * 0x1p64 * scale);
  f = fastTwoSum(f.hi, f.lo + (double(p[t - 2]) * 0x1p32 + double(p[t - 3])) * scale);
  r = mul(f, kPiOver2);
  if (negative) r = neg(r);
  return q & 3;
}

DD sinKernel(DD r) { return mul(r, evaluate(kSin, mul(r, r))); }

DD cosKernel(DD r) { return evaluate(kCos, mul(r, r)); }

// ln m for m in [sqrt(1/2), sqrt(2)]: 2 atanh(s) with s = (m-1)/(m+1), so
// |s| <= 0.172 and the series in s^2 converges fast.
DD lnKernel(double m) {
  double f = m - 1.0;  // exact (Sterbenz)
  DD s = div(DD{f, 0.0}, twoSum(2.0, f));
  DD l = mul(s, evaluate(kAtanh, mul(s, s)));
  return {2.0 * l.hi, 2.0 * l.lo};
}

// v 2^n correctly rounded, including gradual underflow and overflow;
// v in [0.7, 1.5].
double scaleRounded(DD v, int n) {
  if (n > 1024) return kInf;
  if (n == 1024) {
    v = {2.0 * v.hi, 2.0 * v.lo};
    n = 1023;
  }
  // v.hi is already v rounded to 53 bits, and scaling a normal result is exact.
  if (n > -1022) return v.hi * pow2(n);

  // Results below 2^-1021 sit on the grid of 2^-1074: round v 2^(n+1074)
  // to an integer here, so the final scaling is exact and rounds only once.
  double s = pow2(n + 1074);
  double uh = v.hi * s, ul = v.lo * s;
  double k = uh >= 0x1p52 ? uh : (uh + 0x1p52) - 0x1p52;
  double d = (uh - k) + ul;
  bool odd = (std::int64_t(k) & 1) != 0;
  if (d > 0.5 || (d == 0.5 && odd))
    k += 1.0;
  else if (d < -0.5 || (d == -0.5 && odd))
    k -= 1.0;
  return k * 0x1p-1074;
}

}  // namespace

double sin(double x) {
  double ax = absOf(x);
  if (!(ax < kInf)) return x - x;
  if (ax < 0x1p-27) return x;
  DD r = {ax, 0.0};
  int q = ax > 0.5 * kPiOver2.hi ? reduce(ax, r) : 0;
  DD v = (q & 1) ? cosKernel(r) : sinKernel(r);
  double y = v.hi + v.lo;
  if (q & 2) y = -y;
  return (bitsOf(x) & kSignBit) ? -y : y;
}

double cos(double x) {
  double ax = absOf(x);
  if (!(ax < kInf)) return x - x;
  if (ax < 0x1p-27) return 1.0;
  DD r = {ax, 0.0};
  int q = ax > 0.5 * kPiOver2.hi ? reduce(ax, r) : 0;
  DD v = (q & 1) ? sinKernel(r) : cosKernel(r);
  double y = v.hi + v.lo;
  return (q == 1 || q == 2) ? -y : y;
}

double log10(double x) {
  if (x != x) return x + x;
  if (x == 0.0) return -kInf;
  if (x < 0.0) return kNaN;
  if (x == kInf) return x;

  int e = 0;
  if (x < DBL_MIN) {
    x *= 0x1p54;
    e = -54;
  }
  u64 b = bitsOf(x);
  e += int(b >> 52) - 1023;
  double m = fromBits((b & kFracMask) | (u64(1023) << 52));
  if (m > kSqrt2) {
    m *= 0.5;
    ++e;
  }
  DD ln = add(mul(kLn2, double(e)), lnKernel(m));
  DD r = mul(ln, kInvLn10);
  return r.hi + r.lo;
}

double pow10(double x) {
  if (x != x) return x + x;
  if (x > 309.0) return kInf;  // 10^309 > DBL_MAX
  if (x < -324.0) return 0.0;  // 10^-324 < 2^-1075, half the least subnormal

  // 10^23 lies exactly halfway between two doubles, the only power of ten
  // that does; no approximation can round it, so small powers come from a
  // table of literals.
  static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23};
  if (x >= 0.0 && x <= 23.0 && nearestInt(x) == x) return kExact[int(x)];

  // 10^x = 2^n 2^f with n an integer and |f| <= 1/2.
  DD y = twoProd(x, kLog2Of10.hi);
  y.lo += x * kLog2Of10.lo;
  double n = nearestInt(y.hi);
  DD f = twoSum(y.hi - n, y.lo);
  return scaleRounded(evaluate(kExp, mul(f, kLn2)), int(n));
}

}  // namespace maths
