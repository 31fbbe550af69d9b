// The summation against the counter loop over single-precision k, i and j
// exactly as the program was first written, evaluated with 64-bit
// significand intermediates: the reference for every count.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "float_bits.h"

#include "extended.h"
#include "summation.h"

namespace {

extended ext(float x)
{
    return static_cast<extended>(x);
}

// One pass of the counter loop for the stored k: the numerator and
// denominator loops, their bounds evaluated unrounded at every test, every
// store rounded to binary32 and the update of sum rounded three times.
void literal_pass(float k, float& i, float& j, float& sign, float& sum)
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

// The whole literal summation; only for counts whose loops end.
float literal_sum(float n)
{
    float sign = 1.0f, sum = 0.0f, i = 0.0f, j = 0.0f;
    for (float k = 1.0f; !(k > n); k = static_cast<float>(ext(1.0f) + ext(k)))
        literal_pass(k, i, j, sign, sum);
    return sum;
}

float program_sum(float n)
{
    float sign = 1.0f, sum = 0.0f;
    sum_series(n, sign, sum);
    return sum;
}

struct count_case {
    float n;
    std::uint32_t sum_bits;
};

const count_case known_sums[] = {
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

TEST(Summation, KnownCountsGiveKnownBits)
{
    // Every count from 16777214 on runs the same passes: their sum is
    // computed once, which under an emulator saves seconds a row.
    const float largest = program_sum(16777214.0f);
    for (const count_case& c : known_sums) {
        const bool capped = counter_passes(c.n) == last_counter;
        EXPECT_EQ(bits(capped ? largest : program_sum(c.n)), c.sum_bits) << "count " << c.n;
    }
}

TEST(Summation, LiteralLoopsAgreeWithKnownBitsForSmallCounts)
{
    // Guards the reference itself before it judges the program.
    for (const count_case& c : known_sums) {
        if (c.n <= 100000.0f) {
            EXPECT_EQ(bits(literal_sum(c.n)), c.sum_bits) << "count " << c.n;
        }
    }
}

// The passes compared after every pass: all of them, or under an emulator
// (SERIES_PASS_STRIDE above 1) every stride-th and the two on either side
// of each count in the table, so every range of k between two rows is
// still met. A compared pass starts from the program's sign and sum, so a
// sampled pass is judged as it would be in the full run.
#ifndef SERIES_PASS_STRIDE
#define SERIES_PASS_STRIDE 1
#endif
constexpr std::uint32_t pass_stride = SERIES_PASS_STRIDE;

TEST(Summation, AgreesWithTheLiteralLoopsAfterEveryTerm)
{
    std::vector<std::uint32_t> near_rows;
    for (const count_case& c : known_sums) {
        const std::uint32_t pass = counter_passes(c.n);
        for (std::uint32_t k = pass < 3 ? 1 : pass - 2; k <= pass + 2 && k <= last_counter; ++k)
            near_rows.push_back(k);
    }
    std::sort(near_rows.begin(), near_rows.end());
    auto next_near = near_rows.begin();

    // Every count below 16777215 ends after its pass for k = floor(n), so
    // comparing sign and sum after every pass covers every count. The full
    // run steps the literal loop's own single-precision counter.
    float sign = 1.0f, sum = 0.0f, kf = 1.0f;
    std::uint32_t mismatches = 0, dropped = 0, compared = 0;
    for (std::uint32_t k = 1; k <= last_counter; ++k) {
        bool compare = k % pass_stride == 0;
        for (; next_near != near_rows.end() && *next_near <= k; ++next_near)
            compare = compare || *next_near == k;
        if (compare) {
            float ref_sign = sign, ref_sum = sum, i = 0.0f, j = 0.0f;
            literal_pass(pass_stride == 1 ? kf : static_cast<float>(k), i, j, ref_sign, ref_sum);
            dropped += ref_sign == sign;
            add_terms(k, k, sign, sum);
            ++compared;
            if (bits(sum) != bits(ref_sum) || sign != ref_sign) {
                if (++mismatches <= 5) {
                    ADD_FAILURE() << "k " << k << ": 0x" << std::hex << bits(sum) << " != 0x" << bits(ref_sum);
                }
            }
        } else {
            add_terms(k, k, sign, sum);
        }
        if (pass_stride == 1)
            kf = static_cast<float>(ext(1.0f) + ext(kf));
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(bits(sum), 0x3EDD1F22u);
    if (pass_stride == 1) {
        EXPECT_EQ(kf, 16777215.0f);
        EXPECT_EQ(compared, last_counter);
        EXPECT_EQ(dropped, 3495253u);
    } else {
        std::printf("compared %u of the %u passes, every %u-th and those next to the table's counts\n",
                    compared, last_counter, pass_stride);
    }
}

TEST(Summation, CountsOfPasses)
{
    const struct {
        float n;
        std::uint32_t passes;
    } cases[] = {
        {-1.0f, 0},         {0.0f, 0},         {0.999999f, 0},         {1.0f, 1},
        {2.5f, 2},          {4194302.5f, 4194302}, {16777213.0f, 16777213}, {16777214.0f, 16777214},
        {16777215.0f, 16777214}, {3e38f, 16777214},
    };
    for (const auto& c : cases)
        EXPECT_EQ(counter_passes(c.n), c.passes) << "count " << c.n;
}

} // namespace
