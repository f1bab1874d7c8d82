#include "core/number_text.h"

#include "core/float_bits.h"

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/maths.h"

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

using floatbits::kFracMask;

using floatbits::bitsOf;
using floatbits::fromBits;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Unsigned integer in little-endian 32-bit words. The largest values needed
// are a double times 10^1074 when printing (about 4600 bits) and the
// midpoint comparisons when parsing (about 3800 bits).
class BigNum {
 public:
  explicit BigNum(u64 v = 0) {
    for (; v != 0; v >>= 32) push(u32(v));
  }

  bool isZero() const { return size_ == 0; }
  bool isOdd() const { return size_ > 0 && (w_[0] & 1) != 0; }

  bool bit(int i) const {
    int k = i / 32;
    return k < size_ && ((w_[k] >> (i % 32)) & 1) != 0;
  }

  // Whether any of the bits below bit i is set.
  bool anyBitBelow(int i) const {
    int k = i / 32;
    for (int j = 0; j < k && j < size_; ++j)
      if (w_[j] != 0) return true;
    return k < size_ && (w_[k] & ((u32(1) << (i % 32)) - 1)) != 0;
  }

  void mulSmall(u32 f) {
    u64 carry = 0;
    for (int i = 0; i < size_; ++i) {
      carry += u64(w_[i]) * f;
      w_[i] = u32(carry);
      carry >>= 32;
    }
    if (carry != 0) push(u32(carry));
  }

  void addSmall(u32 a) {
    u64 carry = a;
    for (int i = 0; carry != 0 && i < size_; ++i) {
      carry += w_[i];
      w_[i] = u32(carry);
      carry >>= 32;
    }
    if (carry != 0) push(u32(carry));
  }

  void mulPow10(int k) {
    static constexpr u32 kSmall[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    for (; k >= 9; k -= 9) mulSmall(1000000000);
    if (k > 0) mulSmall(kSmall[k]);
  }

  void shiftLeft(int bits) {
    if (size_ == 0 || bits <= 0) return;
    int words = bits / 32, s = bits % 32;
    int n = size_ + words + 1;
    if (n > kWords) n = kWords;  // never reached with the sizes above
    for (int i = n - 1; i >= 0; --i) {
      int j = i - words;
      u32 v = (j >= 0 && j < size_) ? w_[j] << s : 0;
      if (s != 0 && j >= 1 && j - 1 < size_) v |= w_[j - 1] >> (32 - s);
      w_[i] = v;
    }
    size_ = n;
    trim();
  }

  void shiftRight(int bits) {
    int words = bits / 32, s = bits % 32;
    if (words >= size_) {
      size_ = 0;
      return;
    }
    int n = size_ - words;
    for (int i = 0; i < n; ++i) {
      u32 v = w_[i + words] >> s;
      if (s != 0 && i + words + 1 < size_) v |= w_[i + words + 1] << (32 - s);
      w_[i] = v;
    }
    size_ = n;
    trim();
  }

  // Divides in place and returns the remainder.
  u32 divSmall(u32 d) {
    u64 rem = 0;
    for (int i = size_ - 1; i >= 0; --i) {
      u64 cur = (rem << 32) | w_[i];
      w_[i] = u32(cur / d);
      rem = cur % d;
    }
    trim();
    return u32(rem);
  }

  friend int compare(const BigNum& a, const BigNum& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_ - 1; i >= 0; --i)
      if (a.w_[i] != b.w_[i]) return a.w_[i] < b.w_[i] ? -1 : 1;
    return 0;
  }

 private:
  static constexpr int kWords = 160;

  void push(u32 v) {
    if (size_ < kWords) w_[size_++] = v;
  }

  void trim() {
    while (size_ > 0 && w_[size_ - 1] == 0) --size_;
  }

  u32 w_[kWords];
  int size_ = 0;
};

// Writes the decimal digits of n (consumed) so that they end just before
// `end`, and returns where they start; zero gives no digits.
char* writeDecimal(BigNum& n, char* end) {
  char* p = end;
  while (!n.isZero()) {
    u32 chunk = n.divSmall(1000000000);
    for (int i = 0; i < 9; ++i, chunk /= 10) *--p = char('0' + chunk % 10);
  }
  while (p < end && *p == '0') ++p;
  return p;
}

// Copies into the caller's buffer while there is room and counts everything.
class Output {
 public:
  Output(char* out, std::size_t size) : out_(out), size_(size) {}

  void put(const char* s, long long n) {
    for (long long i = 0; i < n && pos_ + 1 < size_; ++i) out_[pos_++] = s[i];
    total_ += n;
  }

  void fill(char c, long long n) {
    for (long long i = 0; i < n && pos_ + 1 < size_; ++i) out_[pos_++] = c;
    total_ += n;
  }

  int finish() {
    if (size_ > 0) out_[pos_] = '\0';
    return total_ > INT_MAX ? -1 : int(total_);
  }

 private:
  char* out_;
  std::size_t size_;
  std::size_t pos_ = 0;
  long long total_ = 0;
};

// Sign of digits 10^exp10 minus the midpoint between a (finite, >= 0) and
// the next double up, in exact integers.
int compareWithMidpoint(const BigNum& digits, int exp10, double a) {
  u64 b = bitsOf(a);
  int biased = int(b >> 52);
  u64 m = b & kFracMask;
  int e = -1074;
  if (biased != 0) {
    m |= u64(1) << 52;
    e = biased - 1075;
  }
  BigNum lhs = digits;
  BigNum rhs(2 * m + 1);  // the midpoint is (2m + 1) 2^(e-1)
  if (exp10 >= 0)
    lhs.mulPow10(exp10);
  else
    rhs.mulPow10(-exp10);
  if (e >= 1)
    rhs.shiftLeft(e - 1);
  else
    lhs.shiftLeft(1 - e);
  return compare(lhs, rhs);
}

}  // namespace

int formatFixed(char* out, std::size_t outSize, double value, int width, int precision) {
  // A double has at most 1074 decimals (2^-1074); the rest are zeros.
  constexpr int kMaxDecimals = 1074;
  if (precision < 0) precision = 6;
  int decimals = precision < kMaxDecimals ? precision : kMaxDecimals;
  long long zerosAfter = precision - decimals;

  u64 b = bitsOf(value);
  bool negative = (b >> 63) != 0;
  int biased = int(b >> 52) & 0x7ff;
  u64 frac = b & kFracMask;

  // Up to 309 integer digits, 1074 decimals, the point and the sign.
  char text[1408];
  char* end = text + sizeof text;
  char* start;
  if (biased == 0x7ff) {
    start = end - 3;
    std::memcpy(start, frac != 0 ? "nan" : "inf", 3);
    zerosAfter = 0;
  } else {
    // |value| 10^decimals rounded half-to-even to an integer, exactly.
    int e = biased != 0 ? biased - 1075 : -1074;
    BigNum n(biased != 0 ? frac | (u64(1) << 52) : frac);
    n.mulPow10(decimals);
    if (e >= 0) {
      n.shiftLeft(e);
    } else {
      bool half = n.bit(-e - 1);
      bool beyondHalf = n.anyBitBelow(-e - 1);
      n.shiftRight(-e);
      if (half && (beyondHalf || n.isOdd())) n.addSmall(1);
    }
    start = writeDecimal(n, end);
    while (end - start < decimals + 1) *--start = '0';
    if (precision > 0) {
      char* point = end - decimals - 1;
      std::memmove(start - 1, start, std::size_t(point - start + 1));
      --start;
      *point = '.';
    }
  }
  if (negative) *--start = '-';

  long long length = (end - start) + zerosAfter;
  long long field = width < 0 ? -static_cast<long long>(width) : width;
  long long pad = field > length ? field - length : 0;
  Output o(out, outSize);
  if (width >= 0) o.fill(' ', pad);
  o.put(start, end - start);
  o.fill('0', zerosAfter);
  if (width < 0) o.fill(' ', pad);
  return o.finish();
}

double parseDecimal(const char* text) {
  if (text == nullptr) return 0.0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';

  // The value is digits * 10^exp10, digits without leading zeros. Past 800
  // digits only "is anything nonzero left" matters: the midpoint between two
  // doubles never has more than 767 significant digits.
  constexpr int kMaxDigits = 800;
  char digits[kMaxDigits + 1];
  int count = 0;
  bool droppedNonZero = false;
  bool sawDigit = false;
  long long exp10 = 0;
  auto take = [&](char c, bool afterPoint) {
    sawDigit = true;
    if (count == 0 && c == '0') {
      if (afterPoint) --exp10;
    } else if (count < kMaxDigits) {
      digits[count++] = c;
      if (afterPoint) --exp10;
    } else {
      droppedNonZero = droppedNonZero || c != '0';
      if (!afterPoint) ++exp10;
    }
  };
  for (; isDigit(*p); ++p) take(*p, false);
  if (*p == '.')
    for (++p; isDigit(*p); ++p) take(*p, true);
  if (!sawDigit) return 0.0;

  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    bool expNegative = false;
    if (*q == '+' || *q == '-') expNegative = *q++ == '-';
    long long e = 0;
    for (; isDigit(*q); ++q)
      if (e < 100000000) e = e * 10 + (*q - '0');
    exp10 += expNegative ? -e : e;
  }

  const double zero = negative ? -0.0 : 0.0;
  const double inf = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (count == 0) return zero;
  if (droppedNonZero) {
    // Stands for the dropped tail: above the kept digits, below the next step.
    digits[count++] = '1';
    --exp10;
  } else {
    while (digits[count - 1] == '0') {
      --count;
      ++exp10;
    }
  }
  long long magnitude = count + exp10;  // 10^(magnitude-1) <= value < 10^magnitude
  if (magnitude > 310) return inf;
  if (magnitude < -323) return zero;  // below 1e-324, under half the least subnormal

  // A first guess within a few ulps from the leading 18 digits, then exact
  // comparisons with the neighbouring midpoints settle the rounding. Eighteen
  // digits fit a signed 64-bit integer, whose conversion 32-bit x86 does
  // without x87 arithmetic.
  int lead = count < 18 ? count : 18;
  u64 top = 0;
  for (int i = 0; i < lead; ++i) top = top * 10 + u64(digits[i] - '0');
  int scale = int(exp10) + (count - lead);
  double z = double(static_cast<std::int64_t>(top));
  if (scale < -300)
    z = z * maths::pow10(scale + 40) * 1e-40;
  else if (scale > 290)
    z = z * maths::pow10(scale - 30) * 1e30;
  else
    z = z * maths::pow10(scale);
  if (!(z <= DBL_MAX)) z = DBL_MAX;

  BigNum exact;
  for (int i = 0; i < count;) {
    int n = count - i < 9 ? count - i : 9;
    u32 chunk = 0;
    for (int j = 0; j < n; ++j) chunk = chunk * 10 + u32(digits[i + j] - '0');
    exact.mulPow10(n);
    exact.addSmall(chunk);
    i += n;
  }
  // Ties go to the even neighbour.
  for (;;) {
    int c = compareWithMidpoint(exact, int(exp10), z);
    if (c > 0 || (c == 0 && (bitsOf(z) & 1) != 0)) {
      if (z == DBL_MAX) return inf;
      z = fromBits(bitsOf(z) + 1);
      continue;
    }
    if (z == 0.0) break;
    double below = fromBits(bitsOf(z) - 1);
    c = compareWithMidpoint(exact, int(exp10), below);
    if (c < 0 || (c == 0 && (bitsOf(z) & 1) != 0)) {
      z = below;
      continue;
    }
    break;
  }
  return negative ? -z : z;
}
