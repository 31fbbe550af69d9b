// The summation: adds the terms (3k - 1)/(4k + 5) of the alternating series
// 2/9 - 5/13 + 8/17 - ... into a single-precision sum, as the program's
// counter loop over single-precision k, i and j would.
#ifndef SERIES_SUMMATION_H
#define SERIES_SUMMATION_H

#include <cstdint>

// The last counter value whose pass of the loops ends. For k = 16777215 the
// single-precision denominator j sticks at 2^26 and its loop would never
// end; every larger count stops here instead, with the sum 3EDD1F22.
constexpr std::uint32_t last_counter = 16777214;

// The number of passes of the counter loop for the count n: every k from 1
// with k <= n, capped at last_counter. A count below 1 (or NaN, which the
// count reader never delivers) gives no pass.
std::uint32_t counter_passes(float n);

// Runs the passes k = first .. last of the counter loop (1 <= first,
// last <= last_counter) on sign and sum. A pass adds at most one term:
// none when 3k - 1, rounded to single precision, lies above its bound.
void add_terms(std::uint32_t first, std::uint32_t last, float& sign, float& sum);

// The summation as the dialogue runs it, with sign = +1 and sum = +0 on
// entry; leaves the result in sum.
void sum_series(float n, float& sign, float& sum);

#endif
