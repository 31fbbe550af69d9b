#include "summation.h"

std::uint32_t counter_passes(float n)
{
    if (!(n >= 1.0f))
        return 0;
    if (n >= static_cast<float>(last_counter))
        return last_counter;
    // n is below 2^24 here, so truncation is the floor of the count.
    return static_cast<std::uint32_t>(n);
}

// One pass of the counter loop collapses to a few integer facts, since
// k <= 16777214 keeps 3k - 1 and 4k + 5 below 2^26 and exact as integers:
//
//  - i is 3k - 1 rounded to single precision (one rounding, nearest-even,
//    as the conversion from an integer does). The numerator loop runs once
//    when that rounding went down or was exact, and not at all when it went
//    up: the term is then dropped and sign is not flipped. 3 + i always lies
//    above the bound, so the loop never runs twice.
//  - j is 4k + 5 rounded likewise, never above its bound (from 2^24 on it
//    becomes 4k + 4), and 4 + j always lies above it: the denominator loop
//    runs exactly once with that j.
//
// The term's intermediates are carried in binary64 instead of the 64-bit
// significand of the extended format: for every count below 16777215 this
// stores the same sum after every term, which the tests check against the
// literal loops in extended precision. Each line below is one IEEE
// operation in binary64, and the store to sum is the one rounding to
// binary32.
void add_terms(std::uint32_t first, std::uint32_t last, float& sign, float& sum)
{
    float s = sign;
    float total = sum;
    for (std::uint32_t k = first; k <= last; ++k) {
        const std::uint32_t bound = 3 * k - 1;
        const float i = static_cast<float>(bound);
        if (static_cast<std::uint32_t>(i) > bound)
            continue;
        const float j = static_cast<float>(4 * k + 5);
        const double q = static_cast<double>(i) / static_cast<double>(j);
        const double t = q * static_cast<double>(s) + static_cast<double>(total);
        total = static_cast<float>(t);
        s = -s;
    }
    sign = s;
    sum = total;
}

void sum_series(float n, float& sign, float& sum)
{
    const std::uint32_t passes = counter_passes(n);
    if (passes > 0)
        add_terms(1, passes, sign, sum);
}
