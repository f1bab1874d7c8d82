#pragma once

#include <cstddef>

// Number <-> text without the C library, so that every build (glibc, the
// mingw-w64 runtime, msvcrt.dll) shows and reads the same digits.

// Prints what printf("%*.*f", width, precision, value) prints with glibc:
// the exact decimal value of the double rounded half-to-even at `precision`
// digits, right-aligned with spaces to `width` (a negative width left-aligns,
// a negative precision means 6). The sign bit is always shown, so -0.0 prints
// "-0.0"; infinities and NaNs print "inf", "-inf", "nan", "-nan".
// Like snprintf: writes at most outSize - 1 characters and a terminator
// (nothing when outSize is 0) and returns the length of the full text
// (-1 if that exceeds INT_MAX).
int formatFixed(char* out, std::size_t outSize, double value, int width, int precision);

// Reads the leading decimal number of `text` the way strtod does: white space
// is skipped, then an optional sign, digits with an optional '.', and an
// optional exponent ('e' or 'E', optional sign, at least one digit); the
// first character that does not fit ends the number. The result is the
// correctly rounded double, +-inf on overflow, +-0 on underflow.
// Text without a leading number gives 0. The C library's "inf", "nan" and
// hexadecimal forms are not numbers here: they give 0 too ("0x10" reads as 0).
double parseDecimal(const char* text);
