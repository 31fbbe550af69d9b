#include "sum_formatter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ios>
#include <ostream>
#include <streambuf>
#ifdef SERIES_NO_FLOAT_TO_CHARS
#include <cstdio>
#endif

namespace {

// 10^-4 is not a binary32 value; this is the least one above it. The plain
// form starts here, E >= -4 on the exact value, so the value just below
// 10^-4 takes the exponent form though it rounds to 1.000000e-04. 10^7 is a
// binary32 value, so a < 1e7f is exact as well.
constexpr float least_plain = 0x1.a36e3p-14f;

// Drops the trailing zeros of the decimals and a bare point; the exponent,
// when there is one, moves up behind what is left. Returns the new end.
char* trim(char* begin, char* end)
{
    char* const point = std::find(begin, end, '.');
    if (point == end)
        return end;
    char* const exponent = std::find(point, end, 'e');
    char* last = exponent;
    while (last[-1] == '0')
        --last;
    if (last[-1] == '.')
        --last;
    return std::copy(exponent, end, last);
}

// The number part for the magnitude a (sign bit clear); returns its end.
// Both forms round on the exact binary value, to nearest, ties to even. The
// plain form takes at most 14 places ("9999999.000000"), the exponent form
// 12 ("3.402823e+38"), so the area never runs short; the exponent has at
// least two digits, and a binary32 one never has more.
char* compose(char* text, char* text_end, float a)
{
    if (a == 0.0f) {
        *text = '0';
        return text + 1;
    }
    // to_chars and printf spell an infinity and a NaN as the library
    // chooses ("inf" or "infinity", "nan" or "nan(...)": libc++ writes a
    // signalling NaN as "nan(snan)"), and the sum's text is the same
    // whichever library the program was built with.
    if (!std::isfinite(a)) {
        const char* const word = std::isnan(a) ? "nan" : "inf";
        return std::copy(word, word + 3, text);
    }
    const bool plain = a >= least_plain && a < 1e7f;
#ifdef SERIES_NO_FLOAT_TO_CHARS
    // Emscripten's libc++, among others, has no floating-point to_chars.
    // Its printf expands the exact binary value (the widening to double is
    // exact) and rounds it to nearest, ties to even, as to_chars does; the
    // two gave the same text for every value of the scope
    // (web/tests/sum_texts_check.sh).
    const int length = std::snprintf(text, static_cast<std::size_t>(text_end - text), plain ? "%.6f" : "%.6e",
                                     static_cast<double>(a));
    return trim(text, text + length);
#else
    const std::chars_format form = plain ? std::chars_format::fixed : std::chars_format::scientific;
    return trim(text, std::to_chars(text, text_end, a, form, 6).ptr);
#endif
}

} // namespace

void write_sum(std::ostream& os, float sum)
{
    char text[60];
    const bool negative = sum < 0.0f; // neither -0 nor a NaN
    const char* const end = compose(text, text + sizeof text, std::fabs(sum));

    // One sentry for both parts, so that unitbuf flushes once, after all.
    const std::ostream::sentry guard(os);
    if (!guard)
        return;
    std::streambuf& buf = *os.rdbuf();
    const std::streamsize length = end - text;
    try {
        if ((negative && buf.sputn("-", 1) != 1) || buf.sputn(text, length) != length)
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
