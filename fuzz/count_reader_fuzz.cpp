// Fuzz target: read_count on arbitrary bytes through a string stream.
//
// For every input it checks what must always hold: the count is stored
// exactly when the stream ends without failbit or badbit; errno is left
// alone or becomes ERANGE; the scan stops at the character a plain reading
// of the number syntax says it must stop at, and leaves it unread; the
// sign, the range replacements and, where the conversion has only one
// rounding, the value itself agree with that reading.
//
// The mantissa overflow ends the program through floating_point_error.
// This target links its own floating_point_error, which throws instead of
// ending the process, so overflowing inputs are checked too: the stop must
// come at the 4,933rd or 4,934th significant digit and store nothing.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "float_bits.h"
#include "count_reader.h"
#include "floating_point.h"

namespace {

struct overflow_stop {
    const char* name;
};

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "count reader invariant broken: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what)
{
    if (!ok)
        broken(what);
}

bool is_blank(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// The syntax read once more, as simply as it can be: where the scan must
// stop and what it must have seen on the way.
struct reading {
    bool nothing = false;     // end of input before any non-blank
    bool ok = false;          // a number was read
    std::size_t begin = 0;    // first character of the number
    std::size_t stop = 0;     // the character that ends the scan
    bool negative = false;
    bool zero = true;         // every mantissa digit is 0
    std::size_t significant = 0; // mantissa digits from the first non-zero
    std::size_t digit_at[2] = {0, 0}; // where the 4,933rd and 4,934th are
    std::int64_t e = 0;       // decimal exponent, the typed one held at 10^12
    std::int64_t top = 0;     // decimal exponent of the first non-zero digit
};

constexpr std::size_t overflow_digits = 4933;

reading read_syntax(const unsigned char* s, std::size_t size)
{
    reading r;
    std::size_t at = 0;
    while (at < size && is_blank(s[at]))
        ++at;
    if (at == size) {
        r.nothing = true;
        r.stop = at;
        return r;
    }
    r.begin = at;
    if (s[at] == '+' || s[at] == '-') {
        r.negative = s[at] == '-';
        ++at;
    }
    bool digits = false;
    std::int64_t fraction = 0;
    const auto mantissa_digit = [&] {
        digits = true;
        if (s[at] != '0')
            r.zero = false;
        if (!r.zero) {
            ++r.significant;
            if (r.significant == overflow_digits || r.significant == overflow_digits + 1)
                r.digit_at[r.significant - overflow_digits] = at;
        }
        ++at;
    };
    while (at < size && is_digit(s[at]))
        mantissa_digit();
    if (at < size && s[at] == '.') {
        ++at;
        while (at < size && is_digit(s[at])) {
            mantissa_digit();
            ++fraction;
        }
    }
    r.stop = at;
    if (!digits)
        return r;
    r.e = -fraction;
    if (at < size && (s[at] == 'e' || s[at] == 'E')) {
        ++at;
        bool minus = false;
        if (at < size && (s[at] == '+' || s[at] == '-')) {
            minus = s[at] == '-';
            ++at;
        }
        r.stop = at;
        if (at == size || !is_digit(s[at]))
            return r;
        std::int64_t x = 0;
        while (at < size && is_digit(s[at])) {
            if (x < 1000000000000)
                x = x * 10 + (s[at] - '0');
            ++at;
        }
        r.e += minus ? -x : x;
    }
    r.stop = at;
    r.ok = true;
    r.top = r.e + static_cast<std::int64_t>(r.significant) - 1;
    return r;
}

// A NaN: read_count never stores one, so these bits afterwards mean that
// nothing was stored.
constexpr std::uint32_t untouched = 0x7FC0DEAD;
// An errno value the reader has no reason to set.
constexpr int errno_before = EDOM;

} // namespace

void floating_point_error(const char* name)
{
    throw overflow_stop{name};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const reading want = read_syntax(data, size);
    std::istringstream is(std::string(reinterpret_cast<const char*>(data), size));
    float n = float_of(untouched);
    errno = errno_before;
    const char* stopped = nullptr;
    try {
        read_count(is, n);
    } catch (const overflow_stop& stop) {
        stopped = stop.name;
    }
    const int error = errno;
    const auto position = static_cast<std::size_t>(is.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in));
    const int next = is.rdbuf()->sgetc();
    const std::ios_base::iostate state = is.rdstate();

    if (stopped) {
        check(std::strcmp(stopped, fp_overflow) == 0, "the stop names Overflow");
        check(want.significant >= overflow_digits, "an overflow stop within 4,932 significant digits");
        check(position == want.digit_at[0] || position == want.digit_at[1],
              "the overflow stop at the 4,933rd or 4,934th significant digit");
        check(bits(n) == untouched, "a count stored before the overflow stop");
        check(error == errno_before, "errno changed before the overflow stop");
        return 0;
    }
    check(want.significant <= overflow_digits, "no overflow stop after 4,934 significant digits");

    check(position == want.stop, "the scan stopped at the character the syntax ends at");
    check(next == (want.stop < size ? static_cast<int>(data[want.stop]) : std::char_traits<char>::eof()),
          "the character that ended the scan is the one left unread");

    if (!want.ok) {
        const std::ios_base::iostate fail =
            want.stop == size ? std::ios_base::failbit | std::ios_base::eofbit : std::ios_base::failbit;
        check(state == fail, "a failed scan sets failbit, and eofbit when it met the end");
        check(bits(n) == untouched, "a count stored from a failed scan");
        check(error == errno_before, "errno changed by a failed scan");
        return 0;
    }

    check(state == std::ios_base::goodbit, "a number read leaves the stream clear, eofbit included");
    check(bits(n) != untouched, "no count stored with the stream clear");
    check(std::isfinite(n), "a count that is not finite");
    check(std::signbit(n) == want.negative, "the count's sign is not the text's");
    check(error == errno_before || error == ERANGE, "errno set to something other than ERANGE");

    // A value whose first digit stands below 10^-308 is out of range. At
    // 10^-308 and 10^-309 the mantissa's roundings can tip M over a power of
    // ten, and with it ERANGE, but not the zero stored.
    const float magnitude = std::fabs(n);
    if (want.zero) {
        check(magnitude == 0.0f && error == errno_before, "a zero mantissa gives zero without ERANGE");
    } else if (want.e > 308) {
        check(magnitude == FLT_MAX && error == ERANGE, "E above 308 gives the largest float and ERANGE");
    } else if (want.top < -309) {
        check(magnitude == 0.0f && error == ERANGE, "a value below 10^-309 gives zero and ERANGE");
    } else if (want.top < -307) {
        check(magnitude == 0.0f, "a value below 10^-307 gives zero");
    } else if (error == ERANGE) {
        check(magnitude == FLT_MAX, "ERANGE with a count other than the largest float");
    }

    if (want.zero || want.top < -307 || want.e > 308)
        return 0;
    const std::string number(reinterpret_cast<const char*>(data) + want.begin, want.stop - want.begin);
    const long double decimal = std::strtold(number.c_str(), nullptr);
    const long double limit = static_cast<long double>(FLT_MAX);
    const float nearest = decimal > limit ? FLT_MAX : decimal < -limit ? -FLT_MAX : static_cast<float>(decimal);
    // The mantissa's roundings and those of the power of ten stay far below
    // a float's spacing even for thousands of digits, so only the final
    // rounding to single precision can land on the other neighbour.
    const std::uint32_t got = bits(magnitude);
    const std::uint32_t near = bits(std::fabs(nearest));
    check((got > near ? got - near : near - got) <= 1, "the count is not within one float of the decimal value");
    // Clear of the largest float by far more than those roundings, the
    // replacement and its ERANGE follow the decimal value.
    const long double margin = static_cast<long double>(1) / static_cast<long double>(1099511627776.0); // 2^-40
    const long double size_of = std::fabs(decimal);
    if (size_of > limit * (static_cast<long double>(1) + margin)) {
        check(magnitude == FLT_MAX && error == ERANGE, "beyond the float range without the replacement");
    } else if (size_of < limit * (static_cast<long double>(1) - margin)) {
        check(error == errno_before, "ERANGE for a number inside the float range");
    }

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
    // Up to 19 significant digits M is exact, and up to |E| = 22 so is the
    // power of ten: the one rounding to the 64-bit significand is then the
    // correctly rounded value, which strtold gives as well.
    if (want.significant <= 19 && want.e >= -22 && want.e <= 22) {
        check(bits(n) == bits(nearest), "the count differs from the decimal value rounded twice");
        check((error == ERANGE) == (decimal > limit || decimal < -limit), "ERANGE exactly when beyond the float range");
    }
#endif
    return 0;
}
