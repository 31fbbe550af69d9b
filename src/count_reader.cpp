#include "count_reader.h"

#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <istream>
#include <limits>

#include "platform/fp_fault.h"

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

// Digits beyond this in a typed exponent change nothing: any exponent from
// here on already lies far outside every range the conversion tells apart.
constexpr std::int32_t exponent_digits_cap = 49320;
constexpr std::int64_t exponent_bound = 493200;

// 10^count in binary64 by repeated squaring. Each product is formed with a
// 64-bit significand and then rounded to binary64, so from 10^23 on P
// carries those double roundings; up to 10^22 every step is exact.
double power_of_ten(std::uint32_t count)
{
    double p = 1.0;
    double factor = 10.0;
    while (count > 0) {
        if (count & 1u)
            p = static_cast<double>(static_cast<extended>(p) * static_cast<extended>(factor));
        count >>= 1;
        if (count > 0)
            factor = static_cast<double>(static_cast<extended>(factor) * static_cast<extended>(factor));
    }
    return p;
}

// The magnitude of M * 10^E, in extended precision.
extended scale(extended m, std::int32_t e)
{
    if (e > 308) {
        // Only E is looked at: even a zero mantissa gives the largest double.
        errno = ERANGE;
        return static_cast<extended>(DBL_MAX);
    }
    if (e < -307) {
        errno = ERANGE;
        return static_cast<extended>(0);
    }
    if (e == 0)
        return m;
    const std::uint32_t count = static_cast<std::uint32_t>(e < 0 ? -e : e);
    const extended p = static_cast<extended>(power_of_ten(count));
    if (e < 0)
        return m / p;
    if (m <= static_cast<extended>(1))
        return m * p;
    if (static_cast<extended>(DBL_MAX) / m < p) {
        errno = ERANGE;
        return static_cast<extended>(DBL_MAX);
    }
    return m * p;
}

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
    const extended ten = static_cast<extended>(10);
    extended m = static_cast<extended>(0);
    std::int32_t e = 0;
    bool digits_seen = false;
    const auto take_digit = [&] {
        m = m * ten;
        m = m + static_cast<extended>(static_cast<int>(c - '0'));
        if (is_infinite(m))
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
            std::int32_t x = 0;
            while (is_digit(c)) {
                if (x < exponent_digits_cap)
                    x = x * 10 + static_cast<std::int32_t>(c - '0');
                c = sb->snextc();
            }
            std::int64_t sum = std::int64_t{e} + (exponent_negative ? -std::int64_t{x} : std::int64_t{x});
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
    // Compared before rounding: a value just beyond the largest float, one
    // that rounding would bring back to it, is replaced all the same.
    const extended limit = static_cast<extended>(FLT_MAX);
    if (value > limit) {
        n = FLT_MAX;
        errno = ERANGE;
    } else if (value < -limit) {
        n = -FLT_MAX;
        errno = ERANGE;
    } else {
        n = static_cast<float>(value);
    }
    return is;
}
