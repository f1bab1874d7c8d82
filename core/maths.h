#pragma once

// Elementary functions that give the same bits in every build.
//
// glibc, the mingw-w64 runtime and msvcrt.dll disagree in the last bit of
// sin, cos, pow and log10, so nothing on the audio path may call them. These
// use plain IEEE double arithmetic only (no long double, no FMA), evaluate in
// double-double and round once at the end: the results are correctly rounded
// except in very rare near-tie cases and always within 1 ulp.
namespace maths {

// Any finite argument; the reduction by pi/2 is exact for huge ones too.
// NaN and infinities give NaN.
double sin(double x);
double cos(double x);

// log10(0) = -inf, negative -> NaN, +inf -> +inf; exact powers of ten give
// exact integers.
double log10(double x);

// 10^x. Overflows to +inf, underflows gradually to subnormals and 0;
// pow10(n) is exact for integers 0..22.
double pow10(double x);

}  // namespace maths
