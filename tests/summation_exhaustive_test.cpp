// The summation against the literal loops after every pass: all 16,777,214
// of them, or a sample of them under an emulator. A test executable of its
// own, so CTest knows it as the longest and starts it first.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "float_bits.h"

#include "summation.h"
#include "summation_reference.h"

namespace {

using namespace reference;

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
                    ADD_FAILURE() << "after pass k = " << k << ": the program's sum " << describe(sum) << " sign "
                                  << sign << ", the literal loops' (expected) " << describe(ref_sum) << " sign "
                                  << ref_sign;
                }
            }
        } else {
            add_terms(k, k, sign, sum);
        }
        if (pass_stride == 1)
            kf = static_cast<float>(ext(1.0f) + ext(kf));
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(describe(sum), describe(float_of(0x3EDD1F22u))) << "the sum after the last pass (left: got)";
    if (pass_stride == 1) {
        EXPECT_EQ(kf, 16777215.0f);
        EXPECT_EQ(dropped, 3495253u);
    } else {
        std::printf("compared %u of the %u passes, every %u-th and those next to the table's counts\n",
                    compared, last_counter, pass_stride);
    }
}

} // namespace
