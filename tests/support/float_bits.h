// The bits of binary32 and binary64 values, for tables of expected bits.
#ifndef SERIES_TESTS_FLOAT_BITS_H
#define SERIES_TESTS_FLOAT_BITS_H

#include <cstdint>
#include <cstring>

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

#endif
