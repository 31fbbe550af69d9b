// The summation against the known sums and the literal loops
// (summation_reference.h), and its count of passes.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "float_bits.h"

#include "summation.h"
#include "summation_reference.h"

namespace {

using namespace reference;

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

// One line a failure: the count, then both sums as bits and value.
void expect_sum(const count_case& c, float got)
{
    if (bits(got) != c.sum_bits)
        ADD_FAILURE() << "count " << c.n << ": got " << describe(got) << ", expected " << describe(float_of(c.sum_bits));
}

TEST(Summation, KnownCountsGiveKnownBits)
{
    // sum_series itself for every count it ends quickly; the others take up
    // one running sum from row to row, in the order of their passes, so an
    // emulator runs the 16777214 passes once instead of some 53 million.
    // Both ways are add_terms over the same passes: splitting them only
    // adds the checks at the rows in between.
    std::vector<count_case> rows(std::begin(known_sums), std::end(known_sums));
    std::stable_sort(rows.begin(), rows.end(), [](const count_case& a, const count_case& b) {
        return counter_passes(a.n) < counter_passes(b.n);
    });
    float sign = 1.0f, sum = 0.0f;
    std::uint32_t done = 0;
    for (const count_case& c : rows) {
        const std::uint32_t passes = counter_passes(c.n);
        if (passes <= 100000) {
            expect_sum(c, program_sum(c.n));
            continue;
        }
        add_terms(done + 1, passes, sign, sum); // none when passes == done
        done = passes;
        expect_sum(c, sum);
    }
}

TEST(Summation, LiteralLoopsAgreeWithKnownBitsForSmallCounts)
{
    // Guards the reference itself before it judges the program.
    for (const count_case& c : known_sums) {
        if (c.n <= 100000.0f) {
            expect_sum(c, literal_sum(c.n));
        }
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
