// The extended intermediate: IEEE 754 double-extended with a 64-bit
// significand, 15-bit exponent, rounding to nearest with ties to even.
//
// Where long double is that format (the x87 on x86 and x86-64: Linux, and
// Windows with MinGW), the hardware serves. Everywhere else (binary128 on
// aarch64 Linux, binary64 on Apple arm64 and with MSVC) and whenever
// SERIES_SOFTWARE_EXTENDED is set, soft_extended computes the same bits in
// integer arithmetic.
//
// Both forms offer one interface, and code that uses `extended` writes
// every conversion out:
//   static_cast<extended>(int | float | double)   exact
//   + - * / between two extended values            one rounding to 64 bits
//   unary -, < <= > >= == !=                       exact
//   static_cast<double>(x), static_cast<float>(x)  one rounding, subnormals
//                                                  and overflow as IEEE says
//   is_infinite(x)                                 the overflow test
#ifndef SERIES_EXTENDED_H
#define SERIES_EXTENDED_H

#include <cfloat>

// The overflow test for long double, whichever format serves as extended.
inline bool is_infinite(long double x) { return x > LDBL_MAX || x < -LDBL_MAX; }

#if !defined(SERIES_SOFTWARE_EXTENDED) && LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384

using extended = long double;

#else

#include "soft_extended.h"
using extended = soft_extended;

#endif

#endif
