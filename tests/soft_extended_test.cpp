// The software extended format: hand-picked cases with known bits on every
// CPU and, where long double is the x87 format, a seeded random comparison
// with the hardware.
#include "soft_extended.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "float_bits.h"

namespace {

// A value as the sign and exponent word beside the 64-bit significand. Bit 15 of se is the sign
// and the low 15 bits are the exponent, biased by 16383 (0x3FFF). The significand carries its
// integer bit openly as bit 63, so ten is {0x4002, 0xA000000000000000}: 1.25 times 2^3.
struct xbits {
    std::uint16_t se;
    std::uint64_t sig;
};

// Lets failure messages show operands as exact bits, which can be pasted back into a table here.
std::ostream& operator<<(std::ostream& os, xbits b)
{
    // std::hex sticks to a stream, so the caller's flags are put back for whatever is written
    // after the value.
    const auto flags = os.flags();
    os << std::hex << "{0x" << b.se << ", 0x" << b.sig << "}";
    os.flags(flags);
    return os;
}

soft_extended make(xbits b)
{
    return soft_extended::from_bits(b.se, b.sig);
}

::testing::AssertionResult same_bits(soft_extended x, xbits want)
{
    // Compared as bits and not with ==, which holds for +0 against -0 and fails for a NaN against
    // itself. This way the sign of a zero and the payload of a NaN are checked too.
    const xbits got{x.sign_exponent(), x.significand()};
    if (got.se == want.se && got.sig == want.sig)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}

bool is_nan(soft_extended x)
{
    // The shift drops the integer bit, which an infinity also has set; what remains is the
    // fraction, and it is nonzero for a NaN alone.
    return (x.sign_exponent() & 0x7FFFu) == 0x7FFFu && (x.significand() << 1) != 0;
}

// The largest finite value: exponent field 0x7FFE, since 0x7FFF is kept for infinities and NaNs.
// Its last bit is odd, so a tie above it rounds up, to infinity.
constexpr xbits ext_max{0x7FFE, 0xFFFFFFFFFFFFFFFF};
constexpr xbits min_normal{0x0001, 0x8000000000000000};
// Exponent field 0 has the same scale as field 1 but a clear integer bit. One unit here is
// therefore 2^-16382 * 2^-63 = 2^-16445.
constexpr xbits min_subnormal{0x0000, 0x0000000000000001};
constexpr xbits pos_inf{0x7FFF, 0x8000000000000000};
constexpr xbits neg_inf{0xFFFF, 0x8000000000000000};
constexpr xbits pos_zero{0x0000, 0};
constexpr xbits neg_zero{0x8000, 0};
constexpr xbits one{0x3FFF, 0x8000000000000000};
constexpr xbits half{0x3FFE, 0x8000000000000000};
constexpr xbits two{0x4000, 0x8000000000000000};
constexpr xbits three{0x4000, 0xC000000000000000};
constexpr xbits five{0x4001, 0xA000000000000000};
constexpr xbits ten{0x4002, 0xA000000000000000};
// At 2^63 one unit in the last place is exactly 1, so adding one half makes a tie.
constexpr xbits two_63{0x403E, 0x8000000000000000};
// The x87's answer to an invalid operation.
constexpr std::uint64_t top_bit = 0x8000000000000000;
// A quiet NaN with its sign set and no payload beyond the quiet bit. The tests match it bit for
// bit, so a positive NaN would fail.
constexpr xbits indefinite{0xFFFF, 0xC000000000000000};

// 10^27 is 5^27 * 2^27, and 5^27 fits in 63 bits, so nothing is rounded up to there. 5^28 needs
// more than 64 bits, and from that power on each product may round. The later values therefore
// belong to this path of single multiplications by ten, and another way to the same power could
// end in different bits.
TEST(SoftExtended, PowersOfTenAreExactTo10Pow27AndRoundFromThereToOverflow)
{
    const struct {
        int k;
        xbits want;
    } cases[] = {
        {19, {0x403E, 0x8AC7230489E80000}},   {20, {0x4041, 0xAD78EBC5AC620000}},
        {27, {0x4058, 0xCECB8F27F4200F3A}},   {28, {0x405C, 0x813F3978F8940984}},
        {29, {0x405F, 0xA18F07D736B90BE5}},   {30, {0x4062, 0xC9F2C9CD04674EDE}},
        {40, {0x4083, 0xEB194F8E1AE525FE}},   {4931, {0x7FFB, 0xAC23C22116CBF8A4}},
        {4932, {0x7FFE, 0xD72CB2A95C7EF6CD}}, {4933, pos_inf},
    };
    // m and k carry over from one case to the next, so the table must stay in ascending order of
    // k.
    soft_extended m = make(one);
    int k = 0;
    for (const auto& c : cases) {
        while (k < c.k) {
            m = m * make(ten);
            ++k;
        }
        EXPECT_TRUE(same_bits(m, c.want)) << "10^" << c.k;
    }
}

// Both the product and the sum round. For twenty nines, the first 19 digits are exact; times ten
// gives 99999999999999999990, where units are 8 apart, and it rounds to ...992. Adding 9 gives
// 10^20 + 1, which rounds to 10^20.
TEST(SoftExtended, DigitsAccumulatedAsTheCountReaderDoesRoundAtEachStep)
{
    const struct {
        const char* digits;
        xbits want;
    } cases[] = {
        {"123456789012345678901234567890", {0x405F, 0xC77487FB61B9F076}},
        {"99999999999999999999", {0x4041, 0xAD78EBC5AC620000}}, // rounds to 10^20
    };
    for (const auto& c : cases) {
        // The reading starts from the default value, which has to be +0.
        soft_extended m;
        for (const char* p = c.digits; *p != '\0'; ++p)
            m = m * make(ten) + soft_extended(static_cast<int>(*p - '0'));
        EXPECT_TRUE(same_bits(m, c.want)) << c.digits;
    }
}

TEST(SoftExtended, ArithmeticRoundsOnceWithGradualUnderflowOverflowAndSignedZeros)
{
    // Each row names the rounding it pins down. In the row with a bit far below the window, 1 -
    // 2^-65 * (1 + 2^-63) lies just past the midpoint between 1 and 1 - 2^-64, so it must go to
    // the latter. If the lowest bit of the small operand were lost on alignment, the case would
    // look like a tie and round to the even neighbour, 1. Subnormal rows count in smallest units:
    // 3 / 2 is 1.5 and goes to the even 2.
    const struct {
        const char* what;
        char op;
        xbits a, b, want;
    } cases[] = {
        {"tie to even, down", '+', two_63, half, two_63},
        {"tie to even, up", '+', {0x403E, 0x8000000000000001}, half, {0x403E, 0x8000000000000002}},
        {"half an ulp of 1 is a tie", '+', one, {0x3FBF, 0x8000000000000000}, one},
        {"just above the tie", '+', one, {0x3FBF, 0x8000000000000001}, {0x3FFF, 0x8000000000000001}},
        {"a bit far below the window decides a tie", '-', one, {0x3FBE, 0x8000000000000001}, {0x3FFE, 0xFFFFFFFFFFFFFFFF}},
        {"below 1, no rounding", '-', one, {0x3FBF, 0x8000000000000000}, {0x3FFE, 0xFFFFFFFFFFFFFFFF}},
        {"1/3", '/', one, three, {0x3FFD, 0xAAAAAAAAAAAAAAAB}},
        {"2/3", '/', two, three, {0x3FFE, 0xAAAAAAAAAAAAAAAB}},
        {"1/10", '/', one, ten, {0x3FFB, 0xCCCCCCCCCCCCCCCD}},
        {"overflow", '*', ext_max, ten, pos_inf},
        {"negative overflow", '*', ext_max, {0xC002, 0xA000000000000000}, neg_inf},
        {"overflow by rounding", '+', ext_max, {0x7FBE, 0x8000000000000000}, pos_inf},
        {"overflow of a sum", '+', ext_max, ext_max, pos_inf},
        {"gradual underflow", '/', min_normal, two, {0x0000, 0x4000000000000000}},
        {"half the smallest subnormal ties to zero", '/', min_subnormal, two, pos_zero},
        {"half the smallest subnormal, multiplied", '*', min_subnormal, half, pos_zero},
        {"three halves of it tie to two", '/', {0x0000, 3}, two, {0x0000, 2}},
        {"subnormal difference", '-', min_normal, min_subnormal, {0x0000, 0x7FFFFFFFFFFFFFFF}},
        {"subnormal sum reaches the normal range", '+', {0x0000, 0x7FFFFFFFFFFFFFFF}, min_subnormal, min_normal},
        {"-0 + -0", '+', neg_zero, neg_zero, neg_zero},
        {"-0 + +0", '+', neg_zero, pos_zero, pos_zero},
        {"-0 - +0", '-', neg_zero, pos_zero, neg_zero},
        {"x - x", '-', five, five, pos_zero},
        {"-0 * 5", '*', neg_zero, five, neg_zero},
        {"1 / -0", '/', one, neg_zero, neg_inf},
        {"5 / inf", '/', five, pos_inf, pos_zero},
        {"inf - 5", '-', pos_inf, five, pos_inf},
    };
    for (const auto& c : cases) {
        const soft_extended a = make(c.a), b = make(c.b);
        soft_extended r;
        // The default branch is division, so a new operator in the table needs its own case here.
        switch (c.op) {
        case '+': r = a + b; break;
        case '-': r = a - b; break;
        case '*': r = a * b; break;
        default: r = a / b; break;
        }
        EXPECT_TRUE(same_bits(r, c.want)) << c.what;
    }
}

TEST(SoftExtended, InvalidOperationsGiveAQuietNaNThatPropagatesAndComparesUnordered)
{
    const soft_extended inf = make(pos_inf), zero = make(pos_zero);
    // The invalid forms of subtraction, addition, division and multiplication, with unary minus
    // supplying the negative infinities.
    const soft_extended results[] = {inf - inf, inf + -inf, zero / zero, inf / inf, inf * zero, zero * -inf};
    for (const soft_extended& r : results) {
        EXPECT_TRUE(same_bits(r, indefinite));
        EXPECT_FALSE(r == r);
        EXPECT_TRUE(r != r);
        // Unordered means that all four ordering operators are false. An operator written as the
        // negation of another, such as <= as not >, would be caught here.
        EXPECT_FALSE(r < make(one) || r > make(one) || r <= make(one) || r >= make(one));
        EXPECT_FALSE(is_infinite(r));
        // Once a NaN enters a sum it has to come out as a NaN; its exact bits are not fixed by
        // this line.
        EXPECT_TRUE(is_nan(r + make(one)));
        EXPECT_TRUE(std::isnan(static_cast<double>(r)));
        EXPECT_TRUE(std::isnan(static_cast<float>(r)));
    }
}

TEST(SoftExtended, ComparisonsOrderByValueWithBothZerosEqual)
{
    const soft_extended z = make(pos_zero), nz = make(neg_zero);
    EXPECT_TRUE(z == nz);
    EXPECT_FALSE(z < nz || nz < z || z != nz);
    EXPECT_TRUE(z <= nz && nz >= z);
    // Strictly ascending, so that the order of two indexes stands for the order of two values. A
    // new entry must go in at its place by value, and -0 is left out because it would equal z at a
    // different index.
    const soft_extended ordered[] = {make(neg_inf), -make(ext_max), -make(one), -make(min_subnormal), z,
                                     make(min_subnormal), make({0x0000, 0x7FFFFFFFFFFFFFFF}), make(min_normal),
                                     make(one), make({0x3FFF, 0x8000000000000001}), make(ext_max), make(pos_inf)};
    const int n = static_cast<int>(sizeof ordered / sizeof ordered[0]);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Every ordered pair is tried, the pair of an element with itself included, so each
            // operator is seen both true and false.
            const soft_extended a = ordered[i], b = ordered[j];
            EXPECT_EQ(a < b, i < j) << i << " " << j;
            EXPECT_EQ(a <= b, i <= j) << i << " " << j;
            EXPECT_EQ(a > b, i > j) << i << " " << j;
            EXPECT_EQ(a >= b, i >= j) << i << " " << j;
            EXPECT_EQ(a == b, i == j) << i << " " << j;
            EXPECT_EQ(a != b, i != j) << i << " " << j;
        }
    }
}

TEST(SoftExtended, IsInfiniteHoldsForInfinitiesOnly)
{
    EXPECT_TRUE(is_infinite(make(pos_inf)));
    EXPECT_TRUE(is_infinite(make(neg_inf)));
    // The nearest finite neighbour of infinity, whose exponent field is one less.
    EXPECT_FALSE(is_infinite(make(ext_max)));
    EXPECT_FALSE(is_infinite(make(pos_zero)));
}

// Each int, float and double has an exact counterpart here, subnormals included: the smallest
// double, 2^-1074, becomes a normal value with exponent field 16383 - 1074 = 0x3BCD. INT_MIN
// matters because its magnitude, 2^31, does not fit in an int. A NaN's fraction moves up by 11
// places from a double and by 40 from a float, so payload 1 becomes 0x800 or 0x10000000000, with
// the quiet bit added.
TEST(SoftExtended, ConversionsFromIntFloatAndDoubleAreExact)
{
    const struct {
        const char* what;
        soft_extended x;
        xbits want;
    } cases[] = {
        {"default", soft_extended(), pos_zero},
        {"0", soft_extended(0), pos_zero},
        {"10", soft_extended(10), ten},
        {"-1", soft_extended(-1), {0xBFFF, 0x8000000000000000}},
        {"INT_MIN", soft_extended(INT_MIN), {0xC01E, 0x8000000000000000}},
        {"INT_MAX", soft_extended(INT_MAX), {0x401D, 0xFFFFFFFE00000000}},
        {"-0.0", soft_extended(-0.0), neg_zero},
        {"-0.0f", soft_extended(-0.0f), neg_zero},
        {"DBL_MAX", soft_extended(DBL_MAX), {0x43FE, 0xFFFFFFFFFFFFF800}},
        {"FLT_MAX", soft_extended(FLT_MAX), {0x407E, 0xFFFFFF0000000000}},
        {"the smallest double subnormal", soft_extended(double_of(1)), {0x3BCD, 0x8000000000000000}},
        {"the smallest float subnormal", soft_extended(float_of(1)), {0x3F6A, 0x8000000000000000}},
        {"1e-40f", soft_extended(1e-40f), {0x3F7A, 0x8B61000000000000}},
        {"-HUGE_VAL", soft_extended(-HUGE_VAL), neg_inf},
        {"HUGE_VALF", soft_extended(HUGE_VALF), pos_inf},
        {"a signalling double NaN, quieted", soft_extended(double_of(0x7FF0000000000001)), {0x7FFF, 0xC000000000000800}},
        {"a signalling float NaN, quieted", soft_extended(float_of(0x7F800001)), {0x7FFF, 0xC000010000000000}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(same_bits(c.x, c.want)) << c.what;
}

// A double keeps 53 of the 64 bits and a float 24, so 11 or 40 bits are dropped and a tie is 0x400
// or 0x8000000000 in them. Below the normal range more bits go, and the rounding must still happen
// once, at the final place: rounding first to full precision and then again could turn a value
// just off a tie into a tie.
TEST(SoftExtended, NarrowingToDoubleAndFloatRoundsOnceWithSubnormalsAndOverflow)
{
    enum target { to_double, to_float };
    const struct {
        const char* what;
        xbits x;
        target to;
        // Holds the bits of either target; those of a float stand in the low 32 bits.
        std::uint64_t want;
    } cases[] = {
        {"tie to even, down", {0x3FFF, 0x8000000000000400}, to_double, 0x3FF0000000000000},
        {"tie to even, up", {0x3FFF, 0x8000000000000C00}, to_double, 0x3FF0000000000002},
        {"above the tie", {0x3FFF, 0x8000000000000401}, to_double, 0x3FF0000000000001},
        {"subnormal tie, up to 2", {0x3FFF - 1074, 0xC000000000000000}, to_double, 0x0000000000000002},
        {"half the smallest subnormal", {0x3FFF - 1075, 0x8000000000000000}, to_double, 0},
        {"above half the smallest subnormal", {0x3FFF - 1075, 0x8000000000000001}, to_double, 1},
        {"subnormal rounding up to the smallest normal", {0x3C00, 0xFFFFFFFFFFFFFFFF}, to_double, 0x0010000000000000},
        {"far below the range", min_normal, to_double, 0},
        {"negative, far below the range", {0x8001, 0x8000000000000000}, to_double, 0x8000000000000000},
        {"DBL_MAX and half an ulp overflows", {0x43FE, 0xFFFFFFFFFFFFFC00}, to_double, 0x7FF0000000000000},
        {"just below that stays DBL_MAX", {0x43FE, 0xFFFFFFFFFFFFFBFF}, to_double, 0x7FEFFFFFFFFFFFFF},
        {"beyond the range", {0xC400, 0x8000000000000000}, to_double, 0xFFF0000000000000},
        {"infinity", pos_inf, to_double, 0x7FF0000000000000},
        {"negative zero", neg_zero, to_double, 0x8000000000000000},
        {"a NaN keeps its payload", {0x7FFF, 0xC000000000000800}, to_double, 0x7FF8000000000001},
        {"tie to even, down", {0x3FFF, 0x8000008000000000}, to_float, 0x3F800000},
        {"tie to even, up", {0x3FFF, 0x8000018000000000}, to_float, 0x3F800002},
        {"just above FLT_MAX rounds back to it", {0x407E, 0xFFFFFF0000000001}, to_float, 0x7F7FFFFF},
        {"just below FLT_MAX and half an ulp", {0x407E, 0xFFFFFF7FFFFFFFFF}, to_float, 0x7F7FFFFF},
        {"FLT_MAX and half an ulp overflows", {0x407E, 0xFFFFFF8000000000}, to_float, 0x7F800000},
        {"subnormal tie, up to 2", {0x3FFF - 149, 0xC000000000000000}, to_float, 0x00000002},
        {"half the smallest subnormal", {0x3FFF - 150, 0x8000000000000000}, to_float, 0},
        {"1e-40 as the count reader builds it", {0x3F7A, 0x8B61313BBABCE195}, to_float, 0x000116C2},
        {"negative, beyond the range", {0xC07F, 0x8000000000000000}, to_float, 0xFF800000},
        {"a NaN keeps its payload", {0x7FFF, 0xC000010000000000}, to_float, 0x7FC00001},
    };
    for (const auto& c : cases) {
        const soft_extended x = make(c.x);
        // The float's bits widen to 64 with zeros above, which is the form the table uses.
        const std::uint64_t got = c.to == to_double ? bits(static_cast<double>(x)) : bits(static_cast<float>(x));
        EXPECT_EQ(got, c.want) << c.what << (c.to == to_double ? ", to double" : ", to float");
    }
}

#if LDBL_MANT_DIG == 64

// The hardware as the reference: operands drawn at random from the whole
// range and from the edges where rounding, underflow and overflow happen.
class SoftExtendedAgainstX87 : public ::testing::Test {
protected:
    // The seed is fixed and the fixture is built anew for each test, so a given build draws the
    // same cases on each run, whichever tests are selected. Adding or reordering a draw changes
    // all the cases after it in that test.
    std::mt19937_64 rng{20240611};

    // Runs 200000 random cases, each giving success or what went wrong, and
    // stops after ten failures.
    template <class Case>
    void for_random_cases(Case one_case)
    {
        int failed = 0;
        for (int n = 0; n < 200000 && failed < 10; ++n) {
            // A case returns its result instead of using EXPECT itself, which lets the loop count
            // failures and stop early; a broken operation would otherwise flood the output.
            const ::testing::AssertionResult r = one_case();
            if (!r) {
                ++failed;
                ADD_FAILURE() << r.message();
            }
        }
    }

    // Places the ten bytes the x87 reads: the significand in bytes 0 to 7 and the sign and
    // exponent in bytes 8 and 9. A long double is stored in more bytes than that, and the rest is
    // padding.
    static long double hard(xbits b)
    {
        long double x = 0;
        std::memcpy(&x, &b.sig, sizeof b.sig);
        std::memcpy(reinterpret_cast<unsigned char*>(&x) + 8, &b.se, sizeof b.se);
        return x;
    }

    // The inverse of hard. It reads just those ten bytes, so the padding, whose content is
    // unspecified, cannot make equal values look different.
    static xbits bits_of(long double x)
    {
        xbits b;
        std::memcpy(&b.sig, &x, sizeof b.sig);
        std::memcpy(&b.se, reinterpret_cast<const unsigned char*>(&x) + 8, sizeof b.se);
        return b;
    }

    // A number from 0 to n - 1; n must be positive. Each call uses up one draw.
    int below(int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); }

    // A significand of 1 to 64 significant bits, so that ties come often.
    std::uint64_t significand()
    {
        const int width = 1 + below(64);
        // The top bit is forced on and the mask keeps the highest width bits: for width 3 it is ~0
        // << 61. The width starts at 1, so the shift stays at 63 or less; a shift by 64 would be
        // undefined.
        return (rng() | 0x8000000000000000u) & (~std::uint64_t{0} << (64 - width));
    }

    // A biased exponent near one of the places that matter.
    int exponent()
    {
        // The bottom of the range, 1.0, the top of the range, then the least and greatest normal
        // exponents of double and of float.
        static const int centres[] = {0, 16383, 32766, 16383 - 1022, 16383 + 1023, 16383 - 126, 16383 + 127};
        if (below(8) == 0)
            return 1 + below(32766);
        // Up to 70 places either side of a centre, a little more than the 64 bits of a
        // significand, so that values fall on both sides of the edge. The result is held to 0 to
        // 32766: 0 asks for a subnormal, and 32767 would mean infinity or NaN.
        const int e = centres[below(7)] + below(141) - 70;
        return e < 0 ? 0 : e > 32766 ? 32766 : e;
    }

    xbits finite(int e)
    {
        const std::uint16_t sign = below(2) ? 0x8000 : 0;
        // One value in 64 is a zero of either sign, which the exponents alone would not produce.
        if (below(64) == 0)
            return {sign, 0};
        std::uint64_t sig = significand();
        // The exponent may be negative here, as pair subtracts from one that can be 0. All such
        // values become subnormals: the shift by 1 to 63 clears the integer bit, as field 0
        // requires, and still leaves at least one bit set.
        if (e <= 0) {
            sig >>= 1 + below(63);
            e = 0;
        }
        return {static_cast<std::uint16_t>(sign | e), sig};
    }

    xbits operand(int e)
    {
        // Infinities are kept rare, one in 256, so that most draws exercise rounding.
        if (below(256) == 0)
            return below(2) ? pos_inf : neg_inf;
        return finite(e);
    }

    // Two operands, often of close exponents, for cancellation and ties.
    void pair(xbits& a, xbits& b)
    {
        // Half of the time the second exponent is taken within 70 places of the first, where the
        // significands overlap or just miss each other; two independent exponents would mostly lie
        // too far apart for that.
        const int e = exponent();
        a = operand(e);
        b = operand(below(2) ? exponent() : e + below(141) - 70);
    }
};

// Each pair goes through all four operations. The hardware must be rounding to nearest at its full
// 64-bit precision, since the hand-picked cases hold the software to that rounding.
TEST_F(SoftExtendedAgainstX87, ArithmeticGivesTheSameBits)
{
    for_random_cases([this]() -> ::testing::AssertionResult {
        xbits a, b;
        pair(a, b);
        const soft_extended sa = make(a), sb = make(b);
        const long double ha = hard(a), hb = hard(b);
        const struct {
            char op;
            soft_extended soft;
            long double want;
        } results[] = {
            {'+', sa + sb, ha + hb},
            {'-', sa - sb, ha - hb},
            {'*', sa * sb, ha * hb},
            {'/', sa / sb, ha / hb},
        };
        // The first operation that differs ends the case, so one pair of operands counts as one
        // failure.
        for (const auto& r : results) {
            const ::testing::AssertionResult same = same_bits(r.soft, bits_of(r.want));
            if (!same)
                return ::testing::AssertionFailure() << a << ' ' << r.op << ' ' << b << ": " << same.message();
        }
        return ::testing::AssertionSuccess();
    });
}

// The classic hard patterns, beside the random operands: a result that
// loses every high bit, exact cancellation and its zero's sign, the edges
// of the range, and ties at every alignment of the operands and at every
// rounding position of a subnormal result or a narrowing.
TEST_F(SoftExtendedAgainstX87, HardPatternsGiveTheSameBits)
{
    constexpr std::uint64_t all = ~std::uint64_t{0};
    // The neighbours just under 1 and 2, at 1 - 2^-64 and 2 - 2^-63. Subtracting them from 1 and 2
    // cancels every high bit and leaves a single low one.
    constexpr xbits below_one{0x3FFE, all};
    constexpr xbits below_two{0x3FFF, all};
    constexpr xbits below_max{0x7FFE, all - 1};
    // The shift clears the integer bit; adding min_subnormal carries into it and gives min_normal.
    constexpr xbits max_subnormal{0x0000, all >> 1};
    struct op_case {
        char op;
        xbits a, b;
    };
    // Several rows differ in a single bit around a tie. Half a unit added to ext_max, which is
    // odd, overflows; the same half added to below_max, which is even, rounds back to below_max;
    // and slightly less than half added to ext_max leaves it unchanged.
    std::vector<op_case> ops = {
        {'-', one, below_one},          {'-', below_one, one},          {'-', two, below_two},
        {'+', one, {0xBFFE, all}},      {'-', min_normal, max_subnormal}, {'-', five, five},
        {'+', five, {0xC001, 0xA000000000000000}}, {'-', {0xC001, 0xA000000000000000}, {0xC001, 0xA000000000000000}},
        {'-', min_subnormal, min_subnormal}, {'-', ext_max, ext_max},   {'+', neg_zero, pos_zero},
        {'-', pos_zero, pos_zero},      {'-', neg_zero, neg_zero},      {'*', neg_zero, pos_zero},
        {'+', ext_max, min_subnormal},  {'+', ext_max, {0x7FBD, 0xFFFFFFFFFFFFFFFF}}, {'+', ext_max, {0x7FBE, 0x8000000000000000}},
        {'+', below_max, {0x7FBE, 0x8000000000000000}}, {'-', ext_max, below_max}, {'*', below_max, one},
        {'*', ext_max, below_one},      {'/', ext_max, below_one},      {'*', {0x7FFD, all}, two},
        {'*', min_normal, below_one},   {'/', min_normal, below_two},   {'+', max_subnormal, min_subnormal},
        {'*', max_subnormal, two},      {'/', min_normal, {0x3FFF, 0x8000000000000001}}, {'*', min_subnormal, below_one},
        // Just above half the smallest subnormal: only bits far below the
        // quotient's 64 tell it from the tie.
        {'/', min_normal, {0x403E, all}}, {'/', {0x8001, top_bit}, {0x403E, all}},
    };
    // At d = 64 the small operand is the half unit alone, since its two bits would coincide, and
    // from 65 on it is less than half a unit. The upper end thus covers operands shifted wholly
    // past the significand.
    for (int d = 1; d <= 66; ++d) {
        // 2^-d plus half an ulp of [1, 2): ties after an alignment by d places.
        const xbits b = d <= 63 ? xbits{static_cast<std::uint16_t>(0x3FFF - d), top_bit | (std::uint64_t{1} << (d - 1))}
                                : xbits{static_cast<std::uint16_t>(0x3FFF - d), top_bit};
        // An even last bit, an odd one and all ones: ties go down and up, and the last makes the
        // sum carry into the next exponent.
        for (const std::uint64_t sig : {top_bit, top_bit | 1u, all}) {
            ops.push_back({'+', {0x3FFF, sig}, b});
            ops.push_back({'-', {0x3FFF, sig}, b});
        }
    }
    for (int s = 1; s <= 64; ++s) {
        // A product s places below the normal range, ties at every place it rounds.
        const xbits scale{static_cast<std::uint16_t>(0x3FFF - s), top_bit};
        // The highest of the s bits that are rounded away. With s = 2 it is 2: a significand
        // ending in binary 010 is a tie and goes down to even, 110 is a tie and goes up, and 001
        // lies below the tie. At s = 64 the whole significand is dropped, so the top bit by itself
        // is half the smallest subnormal.
        const std::uint64_t tie = std::uint64_t{1} << (s - 1);
        for (const std::uint64_t sig : {top_bit | tie, top_bit | tie | (tie << 1), top_bit | (tie - 1), all})
            ops.push_back({'*', {0x0001, sig}, scale});
    }
    // Quotients of significands shaped for the long division's digit steps
    // (a lower half of zeros or ones, a single bit at either end), in the
    // normal range and rounded at several places below it. By all ones, the
    // bit that tells the quotient from a tie lies 128 places down, in the
    // remainder alone.
    for (const std::uint64_t x : {top_bit, top_bit | 1u, all, all - 1, std::uint64_t{0xFFFFFFFF00000000},
                                  std::uint64_t{0x80000000FFFFFFFF}, std::uint64_t{0x8000000100000000},
                                  std::uint64_t{0xAAAAAAAAAAAAAAAB}, std::uint64_t{0xC000000000000000}}) {
        for (const std::uint64_t y : {top_bit, top_bit | 1u, all, all - 1, std::uint64_t{0xFFFFFFFF00000000},
                                      std::uint64_t{0x80000000FFFFFFFF}, std::uint64_t{0xFFFFFFFF80000000}}) {
            ops.push_back({'/', {0x3FFF, x}, {0x3FFF, y}});
            // Dividing the lowest normal exponent by 2^s puts the quotient about s places below
            // the range. The values sit at one bit, around the middle of the significand, and
            // where nearly all or all of it is rounded away.
            for (const int s : {1, 2, 31, 32, 33, 63, 64})
                ops.push_back({'/', {0x0001, x}, {static_cast<std::uint16_t>(0x3FFF + s), y}});
        }
    }
    for (const op_case& c : ops) {
        const soft_extended sa = make(c.a), sb = make(c.b);
        const long double ha = hard(c.a), hb = hard(c.b);
        // Both chains fall through to division and must treat the operators alike, or different
        // operations would be compared.
        const soft_extended got = c.op == '+' ? sa + sb : c.op == '-' ? sa - sb : c.op == '*' ? sa * sb : sa / sb;
        const long double want = c.op == '+' ? ha + hb : c.op == '-' ? ha - hb : c.op == '*' ? ha * hb : ha / hb;
        EXPECT_TRUE(same_bits(got, bits_of(want))) << c.a << ' ' << c.op << ' ' << c.b;
    }

    // The ends of the int range and their neighbours; the magnitude of INT_MIN is one more than
    // INT_MAX.
    for (const int i : {0, 1, -1, INT_MAX, INT_MIN, INT_MIN + 1, INT_MAX - 1})
        EXPECT_TRUE(same_bits(soft_extended(i), bits_of(static_cast<long double>(i)))) << i;
    for (const double d : {0.0, -0.0, DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN, 2147483648.0})
        EXPECT_TRUE(same_bits(soft_extended(d), bits_of(static_cast<long double>(d)))) << d;
    for (const float f : {0.0f, -0.0f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN})
        EXPECT_TRUE(same_bits(soft_extended(f), bits_of(static_cast<long double>(f)))) << f;

    // Narrowing: ties and their neighbours at the 53rd and 24th bit, and at
    // every place where a subnormal double or float rounds.
    std::vector<xbits> narrowed = {ext_max, below_max, min_normal, max_subnormal, pos_zero, neg_zero};
    // The bits lost in the normal range: 64 - 53 = 11 for a double, 64 - 24 = 40 for a float.
    for (const int dropped : {11, 40}) {
        const int normal_min = dropped == 11 ? 16383 - 1022 : 16383 - 126;
        const int places = dropped == 11 ? 52 : 23;
        // s = 0 is the smallest normal exponent, and each step below it loses one more bit. At the
        // last step, places + 1, the dropped bits number 11 + 53 or 40 + 24, which is all 64; the
        // shift below is then 63, the most allowed.
        for (int s = 0; s <= places + 1; ++s) {
            const int at = dropped + s; // the bits below this place are rounded away
            const std::uint64_t tie = std::uint64_t{1} << (at - 1);
            const std::uint16_t e = static_cast<std::uint16_t>(normal_min - s);
            // A tie on an even or an odd kept bit where one remains, a value just under the tie,
            // and all ones, which carries upward through the kept bits.
            for (const std::uint64_t sig : {top_bit | tie, top_bit | tie | (tie << 1), top_bit | (tie - 1), all})
                narrowed.push_back({e, sig});
        }
    }
    narrowed.push_back({0x43FE, all});              // rounds up past the largest double
    narrowed.push_back({0x407E, 0xFFFFFF7FFFFFFFFF}); // just below the float overflow tie
    narrowed.push_back({0x407E, 0xFFFFFF8000000000}); // the float overflow tie
    // Every pattern goes through both conversions, so those shaped for double also test float far
    // below or inside its range, and the other way round.
    for (const xbits x : narrowed) {
        const soft_extended sx = make(x);
        const long double hx = hard(x);
        EXPECT_EQ(bits(static_cast<double>(sx)), bits(static_cast<double>(hx))) << x << ", to double";
        EXPECT_EQ(bits(static_cast<float>(sx)), bits(static_cast<float>(hx))) << x << ", to float";
    }
}

// Division of an exact product q * b by b, and of its neighbour one unit
// in the last place away: a remainder of zero against a small one, in the
// normal range and where the quotient is subnormal and often a tie.
TEST_F(SoftExtendedAgainstX87, DivisionOfExactAndNearlyExactProductsGivesTheSameBits)
{
    for_random_cases([this]() -> ::testing::AssertionResult {
        // q of width bits and b of the rest of 64, so the product is exact.
        const int width = 1 + below(63);
        // With width 2, q keeps its top 2 bits and d its top 62. Their product needs at most 2 +
        // 62 = 64 bits, so the hardware multiplication below does not round and dividing by d
        // leaves no remainder.
        const std::uint64_t q = (rng() | top_bit) & (~std::uint64_t{0} << (64 - width));
        const std::uint64_t d = (rng() | top_bit) & (~std::uint64_t{0} << width);
        xbits a = bits_of(hard({0x3FFF, q}) * hard({0x3FFF, d}));
        const bool subnormal = below(2) == 0;
        // Replacing the exponent scales the product by a power of two and leaves its significand,
        // so the division still comes out even. In the subnormal half the dividend starts 0 to 7
        // places above the lowest normal exponent and the divisor can take it up to 69 places
        // down.
        a.se = static_cast<std::uint16_t>((below(2) ? 0x8000 : 0) | (subnormal ? 1 + below(8) : a.se - below(64)));
        const xbits b{static_cast<std::uint16_t>(0x3FFF + below(subnormal ? 70 : 64)), d};
        // Flipping the last bit moves the dividend by one unit, up or down. The remainder is then
        // no longer zero, and a quotient that was a tie must round by that remainder.
        for (const xbits x : {a, xbits{a.se, a.sig ^ 1u}}) {
            const ::testing::AssertionResult same = same_bits(make(x) / make(b), bits_of(hard(x) / hard(b)));
            if (!same)
                return ::testing::AssertionFailure() << x << " / " << b << ": " << same.message();
        }
        return ::testing::AssertionSuccess();
    });
}

TEST_F(SoftExtendedAgainstX87, ComparisonsOfEqualAndNearValuesAgree)
{
    for_random_cases([this]() -> ::testing::AssertionResult {
        xbits a, b;
        pair(a, b);
        // Random draws are seldom equal, so one case in four sets b to a itself or to a with its
        // sign flipped. A zero then also meets the zero of opposite sign.
        if (below(4) == 0)
            b = below(2) ? a : xbits{static_cast<std::uint16_t>(a.se ^ 0x8000u), a.sig};
        const soft_extended sa = make(a), sb = make(b);
        const long double ha = hard(a), hb = hard(b);
        // Both arrays list the operators in the same order, and the index in the failure message
        // refers to it: 0 is <, 1 <=, 2 >, 3 >=, 4 == and 5 !=.
        const bool soft[] = {sa < sb, sa <= sb, sa > sb, sa >= sb, sa == sb, sa != sb};
        const bool want[] = {ha < hb, ha <= hb, ha > hb, ha >= hb, ha == hb, ha != hb};
        for (int i = 0; i < 6; ++i) {
            if (soft[i] != want[i])
                return ::testing::AssertionFailure() << a << " vs " << b << ", comparison " << i;
        }
        return ::testing::AssertionSuccess();
    });
}

TEST_F(SoftExtendedAgainstX87, NarrowingToDoubleAndFloatGivesTheSameBits)
{
    for_random_cases([this]() -> ::testing::AssertionResult {
        // The exponents cluster around the limits of float and double among others, so many values
        // land on the subnormal and overflow edges of the two targets.
        const xbits x = operand(exponent());
        const soft_extended s = make(x);
        const long double h = hard(x);
        const std::uint64_t d = bits(static_cast<double>(s)), want_d = bits(static_cast<double>(h));
        const std::uint32_t f = bits(static_cast<float>(s)), want_f = bits(static_cast<float>(h));
        if (d != want_d || f != want_f)
            return ::testing::AssertionFailure() << x << std::hex << ": double 0x" << d << " want 0x" << want_d
                                                 << ", float 0x" << f << " want 0x" << want_f;
        return ::testing::AssertionSuccess();
    });
}

TEST_F(SoftExtendedAgainstX87, ConversionsFromIntFloatAndDoubleGiveTheSameBits)
{
    for_random_cases([this]() -> ::testing::AssertionResult {
        // One draw feeds all three types: the whole word as a double, its upper half as a float
        // and its lower half as an int. Any bit pattern can come up, NaNs, infinities and
        // subnormals included.
        const std::uint64_t r = rng();
        const double d = double_of(r);
        const float f = float_of(static_cast<std::uint32_t>(r >> 32));
        const int i = static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(r)));
        const ::testing::AssertionResult checks[] = {
            same_bits(soft_extended(d), bits_of(static_cast<long double>(d))),
            same_bits(soft_extended(f), bits_of(static_cast<long double>(f))),
            same_bits(soft_extended(i), bits_of(static_cast<long double>(i))),
        };
        for (const auto& c : checks) {
            // The drawn word is enough to rebuild all three inputs, so it is what the message
            // shows.
            if (!c)
                return ::testing::AssertionFailure() << std::hex << "from 0x" << r << ": " << c.message();
        }
        return ::testing::AssertionSuccess();
    });
}

#endif

} // namespace
