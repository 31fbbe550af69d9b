// The bits of binary32 and binary64 values, for tables of expected bits.
#ifndef SERIES_TESTS_FLOAT_BITS_H
#define SERIES_TESTS_FLOAT_BITS_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

inline std::uint32_t bits(float x)
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline std::uint64_t bits(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline float float_of(std::uint32_t b)
{
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

inline double double_of(std::uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// A float as a failure message shows it: its bits and, beside them, its
// value to the nine digits that tell every binary32 apart.
inline std::string describe(float x)
{
    char text[48];
    std::snprintf(text, sizeof text, "0x%08lx (%.9g)", static_cast<unsigned long>(bits(x)), static_cast<double>(x));
    return text;
}

#endif
