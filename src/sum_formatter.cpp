#include "sum_formatter.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ios>
#include <ostream>
#include <streambuf>
#include <system_error>

namespace {

// Room for every number part; none takes more than 14 characters.
constexpr std::size_t area_size = 60;

struct area {
    char text[area_size];
    std::size_t length = 0;

    void put(char c) { text[length++] = c; }
};

// The scope: the magnitudes taken by the exact integer path below, 0 and
// 10^-9 <= a < 10^7, which hold every sum the program forms. There E, the
// largest whole number with 10^E <= a, runs from -9 to 6.
constexpr int lowest_exponent = -9;
// The plain form covers -4 <= E <= 6, E taken before rounding.
constexpr int lowest_plain_exponent = -4;
constexpr std::uint64_t million = 1000000;

// a * 10^k for a = m * 2^e, m a 24-bit integer, as m * 5^k * 2^(e + k).
//
// This is exact over the whole scope. There a is normal, 2^23 <= m < 2^24,
// and since 2^-30 < 10^-9 and 10^7 < 2^24, -53 <= e <= 0. The k used are
// 9 (the decimal exponent), 6 (plain form) and 11 to 15 (exponent form):
//   - m * 5^k < 2^24 * 5^15 < 2^59: the product is a uint64 without loss;
//   - a left shift comes only for k = 6 or 9 with a >= 1, by at most 9,
//     and leaves a * 10^k < 10^16 < 2^54;
//   - a right shift is by at most 53 - 6 = 47 places; the bits shifted out
//     are kept, so the fraction is known exactly, not approximated.
// So every floor, nearest integer and comparison below is decided on the
// exact binary32 value, with no decimal approximation in between.
struct scaled {
    std::uint64_t whole; // floor(a * 10^k)
    std::uint64_t rest;  // the fraction, in units of the last place shifted out
    std::uint64_t half;  // one half in those units; 0 when nothing is shifted out
};

scaled times_power_of_ten(std::uint32_t m, int e, int k)
{
    std::uint64_t product = m;
    for (int i = 0; i < k; ++i)
        product *= 5u;
    const int shift = e + k;
    if (shift >= 0)
        return {product << shift, 0, 0};
    const std::uint64_t unit = std::uint64_t{1} << -shift;
    return {product >> -shift, product & (unit - 1u), unit >> 1};
}

// The nearer integer; a tie (only an odd multiple of 1/128 in the plain
// form can be one) goes to the even neighbour.
std::uint64_t nearest(const scaled& v)
{
    if (v.rest == 0 || v.rest < v.half)
        return v.whole;
    if (v.rest > v.half)
        return v.whole + 1u;
    return v.whole + (v.whole & 1u);
}

// value in decimal, zero-padded to at least min_digits digits.
void put_decimal(area& out, std::uint64_t value, int min_digits)
{
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10u);
        value /= 10u;
    } while (value != 0 || count < min_digits);
    while (count > 0)
        out.put(digits[--count]);
}

// Drops the trailing zeros of the decimals after the point at `point`, and
// the point itself when no decimal is left.
void trim_decimals(area& out, std::size_t point)
{
    while (out.length > point + 1 && out.text[out.length - 1] == '0')
        --out.length;
    if (out.length == point + 1)
        --out.length;
}

// Six decimals and the point; q holds the value in millionths.
void put_millionths(area& out, std::uint64_t q)
{
    put_decimal(out, q / million, 1);
    const std::size_t point = out.length;
    out.put('.');
    put_decimal(out, q % million, 6);
    trim_decimals(out, point);
}

void put_exponent(area& out, int exponent)
{
    out.put('e');
    out.put(exponent < 0 ? '-' : '+');
    put_decimal(out, static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent), 2);
}

// Magnitudes outside the scope take the exponent form as well: the digit,
// six decimals rounded to nearest on the exact value, trailing zeros
// dropped, and an exponent of at least two digits (1e+07, 1.401298e-45).
void compose_outside(area& out, float a)
{
    char scratch[area_size];
    const std::to_chars_result r =
        std::to_chars(scratch, scratch + area_size, a, std::chars_format::scientific, 6);
    if (r.ec != std::errc()) {
        // Cannot happen: "d.dddddde+dd" takes 12 of the 60 places.
        out.put('?');
        return;
    }
    const std::size_t length = static_cast<std::size_t>(r.ptr - scratch);
    // "d.dddddde" then the exponent's sign and digits.
    const std::size_t mantissa = 8;
    for (std::size_t i = 0; i < mantissa; ++i)
        out.put(scratch[i]);
    trim_decimals(out, 1);
    for (std::size_t i = mantissa; i < length; ++i)
        out.put(scratch[i]);
}

void put_word(area& out, const char* word)
{
    while (*word != '\0')
        out.put(*word++);
}

// The number part for the magnitude a (sign bit clear).
void compose(area& out, float a)
{
    if (a == 0.0f) {
        out.put('0');
        return;
    }
    if (std::isnan(a)) {
        put_word(out, "nan");
        return;
    }
    if (std::isinf(a)) {
        put_word(out, "inf");
        return;
    }
    std::uint32_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int biased = static_cast<int>(bits >> 23);
    // 97 is the biased exponent of 2^-30, the binade that holds 10^-9; the
    // comparison with 10^7, a binary32 value, is exact.
    if (biased < 97 || !(a < 1e7f)) {
        compose_outside(out, a);
        return;
    }
    const std::uint32_t m = (bits & 0x7FFFFFu) | 0x800000u;
    const int e = biased - 150;

    // floor(a * 10^9) has E + 10 digits, E the largest with 10^E <= a:
    // for E >= -9, 10^E <= a exactly when 10^(E+9) <= floor(a * 10^9).
    std::uint64_t whole = times_power_of_ten(m, e, -lowest_exponent).whole;
    if (whole == 0) {
        compose_outside(out, a); // below 10^-9
        return;
    }
    int exponent = lowest_exponent - 1;
    for (; whole != 0; whole /= 10u)
        ++exponent;

    if (exponent >= lowest_plain_exponent) {
        put_millionths(out, nearest(times_power_of_ten(m, e, 6)));
        return;
    }
    // m * 10^6 with 1 <= m < 10 to the nearest integer; no value of the scope
    // lies halfway here. Rounding up to 10 carries into the exponent.
    std::uint64_t q = nearest(times_power_of_ten(m, e, 6 - exponent));
    if (q == 10u * million) {
        q = million;
        ++exponent;
    }
    put_millionths(out, q);
    put_exponent(out, exponent);
}

} // namespace

void write_sum(std::ostream& os, float sum)
{
    area number;
    const bool negative = sum < 0.0f; // neither -0 nor a NaN
    compose(number, std::fabs(sum));

    // One sentry for both parts, so that unitbuf flushes once, after all.
    const std::ostream::sentry guard(os);
    if (!guard)
        return;
    std::streambuf& buf = *os.rdbuf();
    const std::streamsize length = static_cast<std::streamsize>(number.length);
    try {
        if ((negative && buf.sputn("-", 1) != 1) || buf.sputn(number.text, length) != length)
            os.setstate(std::ios_base::badbit);
    } catch (...) {
        // As for any formatted insertion: the stream goes bad, and the
        // exception goes on only when the stream was asked to throw.
        try {
            os.setstate(std::ios_base::badbit);
        } catch (const std::ios_base::failure&) {
        }
        if (os.exceptions() & std::ios_base::badbit)
            throw;
    }
}
