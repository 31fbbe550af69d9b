// The reference for the summation: the counter loop over single-precision
// k, i and j exactly as the program was first written, evaluated with
// 64-bit-significand intermediates, and the sums it gives for known counts.
#ifndef SERIES_TESTS_SUMMATION_REFERENCE_H
#define SERIES_TESTS_SUMMATION_REFERENCE_H

#include <cstdint>

#include "extended.h"

namespace reference {

inline extended ext(float x)
{
    return static_cast<extended>(x);
}

// One pass of the counter loop for the stored k: the numerator and
// denominator loops, their bounds evaluated unrounded at every test, every
// store rounded to binary32 and the update of sum rounded three times.
inline void literal_pass(float k, float& i, float& j, float& sign, float& sum)
{
    const extended three = ext(3.0f), four = ext(4.0f), five = ext(5.0f), one = ext(1.0f);
    for (i = static_cast<float>(three * ext(k) - one); !(three * ext(k) - one < ext(i));
         i = static_cast<float>(three + ext(i))) {
        for (j = static_cast<float>(four * ext(k) + five); !(four * ext(k) + five < ext(j));
             j = static_cast<float>(four + ext(j)))
            sum = static_cast<float>(ext(i) / ext(j) * ext(sign) + ext(sum));
        sign = static_cast<float>(ext(-1.0f) * ext(sign));
    }
}

struct count_case {
    float n;
    std::uint32_t sum_bits;
};

inline const count_case known_sums[] = {
    {0.0f, 0x00000000},        {-5.0f, 0x00000000},      {0.5f, 0x00000000},
    {1e-40f, 0x00000000},      {-0.0f, 0x00000000},      {1.0f, 0x3E638E39},
    {2.0f, 0xBE264A65},        {2.5f, 0xBE264A65},       {3.0f, 0x3E9DCBBE},
    {4.0f, 0xBE5CCA0A},        {5.0f, 0x3EB0534D},       {6.0f, 0xBE77A005},
    {7.0f, 0x3EBA7D91},        {8.0f, 0xBE83C79F},       {9.0f, 0x3EC0E735},
    {10.0f, 0xBE890D6A},       {11.0f, 0x3EC550A0},      {12.0f, 0xBE8CCC5B},
    {20.0f, 0xBE94E89E},       {50.0f, 0xBE9D0124},      {100.0f, 0xBE9FE401},
    {1000.0f, 0xBEA2932E},     {10000.0f, 0xBEA2D933},   {100000.0f, 0xBEA2E022},
    {1000000.0f, 0xBEA2E0CC},  {4194302.0f, 0xBEA2E0DA}, {4194303.0f, 0x3EDD1F1E},
    {5592407.0f, 0x3EDD1F1F},  {5592408.0f, 0x3EDD1F1F}, {5592409.0f, 0xBEA2E0DB},
    {10000000.0f, 0x3EDD1F24}, {16777214.0f, 0x3EDD1F22},
    // Counts whose loops would never end stop after the pass for 16777214.
    {16777215.0f, 0x3EDD1F22}, {16777216.0f, 0x3EDD1F22}, {16777218.0f, 0x3EDD1F22},
    {1e20f, 0x3EDD1F22},       {3.40282347e38f, 0x3EDD1F22},
};

} // namespace reference

#endif
