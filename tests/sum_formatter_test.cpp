// The sum formatter on string streams and recording stream buffers: the
// characters written, checked against the exact decimal expansion of each
// value, the single flush and the stream state after failed writes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <random>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "float_bits.h"

#include "sum_formatter.h"

namespace {

std::string text_of(float x)
{
    std::ostringstream os;
    write_sum(os, x);
    return os.str();
}

// ---------------------------------------------------------------------------
// Reference: the exact value as a string of decimal digits, rounded by hand.

// A finite positive binary32 value as digits * 10^point, digits without
// leading zeros.
struct exact_decimal {
    std::string digits;
    int point;
};

// Little-endian decimal digits times factor.
void multiply(std::vector<std::uint32_t>& number, std::uint64_t factor)
{
    std::uint64_t carry = 0;
    for (std::uint32_t& digit : number) {
        const std::uint64_t t = digit * factor + carry;
        digit = static_cast<std::uint32_t>(t % 10u);
        carry = t / 10u;
    }
    for (; carry != 0; carry /= 10u)
        number.push_back(static_cast<std::uint32_t>(carry % 10u));
}

exact_decimal expand(float a)
{
    const std::uint32_t b = bits(a);
    const std::uint32_t biased = b >> 23;
    std::uint32_t m = b & 0x7FFFFFu;
    int e = -149;
    if (biased != 0) {
        m |= 0x800000u;
        e = static_cast<int>(biased) - 150;
    }
    std::vector<std::uint32_t> number;
    for (; m != 0; m /= 10u)
        number.push_back(m % 10u);
    // m * 2^e = m * 5^-e / 10^-e for e < 0.
    for (int left = e < 0 ? -e : e; left > 0; left -= 13) {
        const int step = left < 13 ? left : 13;
        std::uint64_t factor = 1;
        for (int i = 0; i < step; ++i)
            factor *= e < 0 ? 5u : 2u;
        multiply(number, factor);
    }
    exact_decimal d{std::string(), e < 0 ? e : 0};
    for (auto it = number.rbegin(); it != number.rend(); ++it)
        d.digits.push_back(static_cast<char>('0' + *it));
    return d;
}

// The first `keep` digits, rounded on all the rest; ties to the even
// digit. One digit longer when the rounding carries out of the first.
std::string round_digits(const std::string& digits, std::size_t keep)
{
    if (keep >= digits.size())
        return digits + std::string(keep - digits.size(), '0');
    std::string kept = digits.substr(0, keep);
    const char first_dropped = digits[keep];
    const bool beyond = digits.find_first_not_of('0', keep + 1) != std::string::npos;
    const bool odd = !kept.empty() && (kept.back() - '0') % 2 == 1;
    if (first_dropped > '5' || (first_dropped == '5' && (beyond || odd))) {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9')
            kept[--i] = '0';
        if (i == 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[i - 1];
    }
    return kept;
}

std::string without_trailing_zeros(std::string whole, std::string decimals)
{
    while (!decimals.empty() && decimals.back() == '0')
        decimals.pop_back();
    return decimals.empty() ? whole : whole + "." + decimals;
}

// The text the program gives: the plain form for 10^-4 <= a < 10^7, the
// exponent form for every other finite magnitude.
std::string reference_text(float x)
{
    if (std::isnan(x))
        return "nan";
    if (x == 0.0f)
        return "0";
    const std::string sign = x < 0.0f ? "-" : "";
    if (std::isinf(x))
        return sign + "inf";
    const exact_decimal d = expand(std::fabs(x));
    const int length = static_cast<int>(d.digits.size());
    int exponent = length - 1 + d.point;
    if (exponent >= -4 && exponent <= 6) {
        // The digits down to the place of 10^-6, as a count of millionths.
        std::string q = round_digits(d.digits, static_cast<std::size_t>(length + d.point + 6));
        if (q.size() < 7)
            q.insert(0, 7 - q.size(), '0');
        return sign + without_trailing_zeros(q.substr(0, q.size() - 6), q.substr(q.size() - 6));
    }
    std::string q = round_digits(d.digits, 7);
    if (q.size() == 8) {
        q.pop_back();
        ++exponent;
    }
    const int magnitude = exponent < 0 ? -exponent : exponent;
    return sign + without_trailing_zeros(q.substr(0, 1), q.substr(1)) + "e" +
           (exponent < 0 ? "-" : "+") + (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
}

// ---------------------------------------------------------------------------
// The texts of single values.

struct text_case {
    std::uint32_t value_bits;
    const char* text;
};

const text_case texts[] = {
    // Sums of the series.
    {0x3E638E39, "0.222222"},  // 1 term, 0.22222222387790679931640625
    {0xBE264A65, "-0.162393"}, // 2 terms, -0.16239316761493682861328125
    {0xBE890D6A, "-0.26768"},  // 10 terms, -0.267680466175079345703125
    {0x3EC550A0, "0.385381"},  // 11 terms, 0.38538074493408203125
    {0xBEA2E022, "-0.318116"}, // 100000 terms, -0.318116247653961181640625
    {0x3EDD1F24, "0.431878"},  // largest sum, 0.43187820911407470703125
    {0xBEA2E0DC, "-0.318122"}, // lowest sum, -0.31812179088592529296875
    {0x00000000, "0"},         // no term added
    {0x80000000, "0"},
    // Plain form.
    {0x3DCCCCCD, "0.1"},             // 0.100000001490116119384765625
    {0x3DCCCCCC, "0.1"},             // 0.0999999940395355224609375, carries
    {0x3C4A4533, "0.012346"},        // 0.012345599941909313201904296875
    {0x390173F8, "0.000123"},        // 0.000123456004075706005096435546875
    {0x38D1B718, "0.0001"},          // 0.0001000000047497451305389404296875
    {0x3A83126E, "0.001"},           // 0.00099999993108212947845458984375
    {0x3F7FFFFF, "1"},               // 0.999999940395355224609375
    {0x3F000000, "0.5"},
    {0x3F800000, "1"},
    {0x42C80000, "100"},
    {0x47F1205A, "123456.703125"},
    {0x4996B438, "1234567"},
    {0x497423FE, "999999.875"},
    {0x4B18967F, "9999999"},         // largest below 10^7
    // Halfway between two six-decimal results: to the even one.
    {0x3C000000, "0.007812"},        // 1/128
    {0x3CC00000, "0.023438"},        // 3/128
    {0x3F020000, "0.507812"},        // 65/128
    // Exponent form, E taken before rounding.
    {0x3727C5AC, "1e-05"},           // 0.00000999999974737875163555145263671875
    {0x38D1B717, "1e-04"},           // 0.0000999999974737875163555145263671875
    {0x374F2049, "1.234568e-05"},    // nearest to 1.2345678e-5
    {0x30CE288F, "1.5e-09"},         // nearest to 1.5e-9
    {0x322BCC77, "1e-08"},           // 9.99999993922529029077850282192230224609375e-9
    {0x30897060, "1e-09"},           // smallest at or above 10^-9
    // Outside 10^-9 <= a < 10^7: the exponent form all the same.
    {0x3089705F, "1e-09"},           // 9.9999997171806853657471947371959686279296875e-10
    {0x30800000, "9.313226e-10"},    // 2^-30
    {0x00800000, "1.175494e-38"},    // smallest normal
    {0x00000001, "1.401298e-45"},    // smallest subnormal
    {0x4B189680, "1e+07"},
    {0x7F7FFFFF, "3.402823e+38"},
    {0x7F800000, "inf"},
    {0x7FC00000, "nan"},
    {0x7F800001, "nan"},             // signalling NaNs, which a library may spell otherwise
    {0x7FA00000, "nan"},
};

TEST(SumFormatter, TextsAndTheirNegatives)
{
    for (const text_case& c : texts) {
        const std::string text = c.text;
        EXPECT_EQ(text_of(float_of(c.value_bits)), text) << std::hex << c.value_bits;
        // The value with the other sign bit differs only by the "-".
        std::string other = text;
        if (other[0] == '-')
            other.erase(0, 1);
        else if (other != "0" && other != "nan")
            other.insert(0, "-");
        const std::uint32_t flipped = c.value_bits ^ 0x80000000u;
        EXPECT_EQ(text_of(float_of(flipped)), other) << std::hex << flipped;
    }
}

// ---------------------------------------------------------------------------
// Against the reference over many values.

std::vector<std::uint32_t> spread_values()
{
    std::vector<std::uint32_t> values;
    std::mt19937 gen(1234567u);
    // 2^-30 to 2^24 holds every magnitude from 10^-9 to 10^7, E = -9 to 6.
    std::uniform_int_distribution<std::uint32_t> exponent(97, 150);
    std::uniform_int_distribution<std::uint32_t> mantissa(0, 0x7FFFFFu);
    std::uniform_int_distribution<std::uint32_t> sign(0, 1);
    for (int i = 0; i < 300000; ++i)
        values.push_back(sign(gen) << 31 | exponent(gen) << 23 | mantissa(gen));
    // Each binary32 value nearest to a power of ten, and its neighbours.
    float power = 1e-10f;
    for (int e = -10; e <= 8; ++e) {
        const std::uint32_t p = bits(power);
        const int reach = (e == -4 || e == 7 || e == -9) ? 4096 : 64;
        for (int d = -reach; d <= reach; ++d) {
            const std::uint32_t v = p + static_cast<std::uint32_t>(d);
            values.push_back(v);
            values.push_back(v | 0x80000000u);
        }
        power = std::strtof(("1e" + std::to_string(e + 1)).c_str(), nullptr);
    }
    // Odd multiples of 1/128, the halfway cases of the plain form.
    for (std::uint32_t k = 1; k < 4096; k += 2)
        values.push_back(bits(static_cast<float>(k) / 128.0f));
    std::uniform_int_distribution<std::uint32_t> odd(0, 0x7FFFFFu);
    for (int i = 0; i < 4096; ++i)
        values.push_back(bits(static_cast<float>(2u * odd(gen) + 1u) / 128.0f));
    return values;
}

// What the reference says of one value, and what the formatter writes.
void compare(const std::vector<std::uint32_t>& values)
{
    std::ostringstream os;
    int mismatches = 0;
    for (const std::uint32_t v : values) {
        os.str(std::string());
        write_sum(os, float_of(v));
        const std::string expected = reference_text(float_of(v));
        if (os.str() != expected && ++mismatches <= 20)
            ADD_FAILURE() << std::hex << v << ": " << os.str() << " instead of " << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(SumFormatter, MatchesExactDecimalExpansion)
{
    compare(spread_values());
}

TEST(SumFormatter, MatchesExactDecimalExpansionOutsideTheSums)
{
    // Every binade, subnormals included, and both signs.
    std::vector<std::uint32_t> values;
    std::mt19937 gen(7654321u);
    std::uniform_int_distribution<std::uint32_t> finite(0, 0xFEFFFFFFu);
    for (int i = 0; i < 100000; ++i)
        values.push_back(finite(gen) + (i % 2 == 0 ? 0u : 0x01000000u));
    // Whole numbers from 10^7 up ending in 5 lie halfway between two
    // results in the exponent form; they go to the even one as well.
    for (std::uint32_t k = 10000005u; k < 16777216u; k += 1000u)
        values.push_back(bits(static_cast<float>(k)));
    compare(values);
}

// ---------------------------------------------------------------------------
// The stream: one flush, and what a failed write leaves.

// Takes up to `room` characters, after refusing the first `refused` write
// calls whole; records the text so far at each sync.
class recording_buf : public std::streambuf {
public:
    explicit recording_buf(std::size_t room = 1000, int refused = 0) : room_(room), refused_(refused) {}

    std::string text;
    std::vector<std::size_t> syncs;
    int calls = 0;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (++calls <= refused_)
            return 0;
        const std::size_t free_room = room_ - text.size();
        const std::size_t taken = static_cast<std::size_t>(n) < free_room ? static_cast<std::size_t>(n) : free_room;
        text.append(s, taken);
        return static_cast<std::streamsize>(taken);
    }

    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

    int sync() override
    {
        syncs.push_back(text.size());
        return 0;
    }

private:
    std::size_t room_;
    int refused_;
};

const std::uint32_t ten_terms = 0xBE890D6A; // -0.26768
const std::uint32_t one_term = 0x3E638E39;  // 0.222222

TEST(SumFormatter, FlushesOnceAfterTheWholeTextOnlyUnderUnitbuf)
{
    for (const bool unitbuf : {true, false}) {
        for (const std::uint32_t v : {ten_terms, one_term, 0x00000000u, 0x80000000u, 0xB727C5ACu}) {
            recording_buf buf;
            std::ostream os(&buf);
            if (unitbuf)
                os.setf(std::ios_base::unitbuf);
            write_sum(os, float_of(v));
            const std::vector<std::size_t> syncs =
                unitbuf ? std::vector<std::size_t>{buf.text.size()} : std::vector<std::size_t>{};
            EXPECT_EQ(buf.text, text_of(float_of(v))) << std::hex << v;
            EXPECT_EQ(buf.syncs, syncs) << unitbuf << ' ' << std::hex << v;
            EXPECT_TRUE(os.good()) << std::hex << v;
        }
    }
}

TEST(SumFormatter, StreamInErrorStateGetsNothing)
{
    for (const std::ios_base::iostate state : {std::ios_base::badbit, std::ios_base::failbit,
                                               std::ios_base::badbit | std::ios_base::failbit}) {
        for (const std::uint32_t v : {ten_terms, one_term}) {
            recording_buf buf;
            std::ostream os(&buf);
            os.setstate(state);
            write_sum(os, float_of(v));
            EXPECT_EQ(buf.text, "") << state << ' ' << std::hex << v;
            EXPECT_EQ(buf.calls, 0) << state << ' ' << std::hex << v;
            EXPECT_TRUE((os.rdstate() & state) == state);
        }
    }
}

struct failure_case {
    std::uint32_t value_bits;
    std::size_t room;
    int refused;      // first write calls refused
    const char* text; // what reaches the buffer
    bool bad;
};

const failure_case failures[] = {
    {ten_terms, 0, 0, "", true},
    {ten_terms, 1000, 1, "", true}, // sign refused: no number part after it
    {one_term, 1000, 1, "", true},
    {ten_terms, 1, 0, "-", true},
    {ten_terms, 4, 0, "-0.2", true},
    {one_term, 3, 0, "0.2", true},
    {ten_terms, 8, 0, "-0.26768", false},
    {one_term, 8, 0, "0.222222", false},
};

TEST(SumFormatter, FailedWriteSetsBadbitAndEndsTheInsertion)
{
    for (const failure_case& c : failures) {
        recording_buf buf(c.room, c.refused);
        std::ostream os(&buf);
        write_sum(os, float_of(c.value_bits));
        EXPECT_EQ(buf.text, c.text) << std::hex << c.value_bits << ' ' << std::dec << c.room;
        EXPECT_EQ(os.bad(), c.bad) << std::hex << c.value_bits << ' ' << std::dec << c.room;
        // The number part goes to the buffer in one piece, after the sign;
        // a failure ends the insertion, so nothing is tried after it.
        const int tried = static_cast<int>(c.value_bits >> 31) + 1;
        if (c.bad && (c.refused > 0 || c.room == 0))
            EXPECT_EQ(buf.calls, 1);
        else
            EXPECT_EQ(buf.calls, tried);
    }
}

class throwing_buf : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize) override { throw std::runtime_error("write"); }
    int_type overflow(int_type) override { throw std::runtime_error("write"); }
};

TEST(SumFormatter, ThrowingBufferLeavesStreamBad)
{
    throwing_buf buf;
    std::ostream os(&buf);
    EXPECT_NO_THROW(write_sum(os, float_of(ten_terms)));
    EXPECT_TRUE(os.bad());

    std::ostream asking(&buf);
    asking.exceptions(std::ios_base::badbit);
    EXPECT_THROW(write_sum(asking, float_of(ten_terms)), std::runtime_error);
    EXPECT_TRUE(asking.bad());
}

} // namespace
