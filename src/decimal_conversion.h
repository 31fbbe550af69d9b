// The arithmetic of the count reader: a decimal mantissa and exponent to an
// extended value, and that value to single precision. Written for any type
// with the interface of `extended` (see extended.h), so the hardware and the
// software format run the very same steps; the reader uses `extended`.
#ifndef SERIES_DECIMAL_CONVERSION_H
#define SERIES_DECIMAL_CONVERSION_H

#include <cerrno>
#include <cfloat>
#include <cstdint>

#include "extended.h"

// M := M * 10 + digit, each operation rounded to the 64-bit significand.
// False when M has overflowed the extended range.
template <class X>
bool append_digit(X& m, int digit)
{
    m = m * static_cast<X>(10);
    m = m + static_cast<X>(digit);
    return !is_infinite(m);
}

// 10^count in binary64 by repeated squaring. Each product is formed with a
// 64-bit significand and then rounded to binary64, so from 10^23 on P
// carries those double roundings; up to 10^22 every step is exact.
template <class X>
double power_of_ten(std::uint32_t count)
{
    double p = 1.0;
    double factor = 10.0;
    while (count > 0) {
        if (count & 1u)
            p = static_cast<double>(static_cast<X>(p) * static_cast<X>(factor));
        count >>= 1;
        if (count > 0)
            factor = static_cast<double>(static_cast<X>(factor) * static_cast<X>(factor));
    }
    return p;
}

// The magnitude of M * 10^E, in extended precision; errno is ERANGE when it
// lies beyond the binary64 range.
template <class X>
X scale(X m, std::int32_t e)
{
    if (m == static_cast<X>(0))
        return m;
    // A mantissa of many digits holds powers of ten that E does not show:
    // they are taken from it, each division rounded to the 64-bit
    // significand, until E is in range or M has none left. M is below
    // 1.19e4932, so this ends within 4,933 steps.
    for (; e < -307 && m >= static_cast<X>(1); ++e)
        m = m / static_cast<X>(10);
    if (e > 308) {
        // E alone decides, whatever the digits.
        errno = ERANGE;
        return static_cast<X>(DBL_MAX);
    }
    if (e < -307) {
        errno = ERANGE;
        return static_cast<X>(0);
    }
    if (e == 0)
        return m;
    const std::uint32_t count = static_cast<std::uint32_t>(e < 0 ? -e : e);
    const X p = static_cast<X>(power_of_ten<X>(count));
    if (e < 0)
        return m / p;
    if (m <= static_cast<X>(1))
        return m * p;
    if (static_cast<X>(DBL_MAX) / m < p) {
        errno = ERANGE;
        return static_cast<X>(DBL_MAX);
    }
    return m * p;
}

// The extended value rounded once to single precision. Compared before
// rounding: a value just beyond the largest float, one that rounding would
// bring back to it, becomes the largest float of its sign all the same,
// with errno ERANGE.
template <class X>
float narrow(X value)
{
    const X limit = static_cast<X>(FLT_MAX);
    if (value > limit) {
        errno = ERANGE;
        return FLT_MAX;
    }
    if (value < -limit) {
        errno = ERANGE;
        return -FLT_MAX;
    }
    return static_cast<float>(value);
}

#endif
