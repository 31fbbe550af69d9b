#include "count_reader.h"

#include <cstdint>
#include <istream>
#include <limits>

#include "decimal_conversion.h"
#include "floating_point.h"

namespace {

using traits = std::istream::traits_type;

bool is_blank(int c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

constexpr std::int64_t exponent_bound = 493200;
// A typed exponent above this puts E past its bound whatever the fraction
// digits took off, since E stops at the 32-bit minimum: its further digits
// change nothing.
constexpr std::int64_t exponent_cap = exponent_bound - std::int64_t{std::numeric_limits<std::int32_t>::min()};

} // namespace

std::istream& scan_real(std::istream& is, extended& value)
{
    if (!is.good())
        return is;
    if (std::ostream* tied = is.tie())
        tied->flush();

    std::streambuf* const sb = is.rdbuf();
    const traits::int_type eof = traits::eof();
    traits::int_type c = sb->sgetc();
    while (c != eof && is_blank(c))
        c = sb->snextc();
    if (c == eof) {
        is.setstate(std::ios_base::eofbit | std::ios_base::failbit);
        return is;
    }

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = sb->snextc();
    }

    // M takes every digit of the integer and fraction parts, each step
    // rounded to the 64-bit significand. It can only grow, and its overflow
    // is the program's one floating-point fault.
    extended m = static_cast<extended>(0);
    std::int32_t e = 0;
    bool digits_seen = false;
    const auto take_digit = [&] {
        if (!append_digit(m, static_cast<int>(c - '0')))
            floating_point_error(fp_overflow);
        digits_seen = true;
        c = sb->snextc();
    };
    while (is_digit(c))
        take_digit();
    if (c == '.') {
        c = sb->snextc();
        while (is_digit(c)) {
            take_digit();
            // Two thousand million fraction digits would take E past its
            // range; it stays at the bound instead, far below -307.
            if (e > std::numeric_limits<std::int32_t>::min())
                --e;
        }
    }

    bool failed = !digits_seen;
    if (digits_seen && (c == 'e' || c == 'E')) {
        c = sb->snextc();
        bool exponent_negative = false;
        if (c == '+' || c == '-') {
            exponent_negative = c == '-';
            c = sb->snextc();
        }
        if (!is_digit(c)) {
            failed = true;
        } else {
            std::int64_t x = 0;
            while (is_digit(c)) {
                if (x <= exponent_cap)
                    x = x * 10 + (c - '0');
                c = sb->snextc();
            }
            std::int64_t sum = e + (exponent_negative ? -x : x);
            if (sum > exponent_bound)
                sum = exponent_bound;
            if (sum < -exponent_bound)
                sum = -exponent_bound;
            e = static_cast<std::int32_t>(sum);
        }
    }

    if (failed) {
        value = static_cast<extended>(0);
        is.setstate(c == eof ? std::ios_base::failbit | std::ios_base::eofbit : std::ios_base::failbit);
        return is;
    }

    const extended magnitude = scale(m, e);
    value = negative ? -magnitude : magnitude;
    return is;
}

std::istream& read_count(std::istream& is, float& n)
{
    if (!is.good())
        return is;
    extended value = static_cast<extended>(0);
    scan_real(is, value);
    if (is.fail())
        return is;
    n = narrow(value);
    return is;
}
