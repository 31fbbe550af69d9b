// IEEE 754 double-extended arithmetic in integers: a 64-bit significand
// with an explicit integer bit and a 15-bit exponent, laid out as the x87
// keeps it. Every operation rounds once, to nearest with ties to even, with
// gradual underflow and overflow to infinity, as the x87 does with those
// exceptions masked. It needs 32- and 64-bit integer operations only, so it
// gives the same bits on every CPU and compiler.
//
// Invalid operations (inf - inf, 0 * inf, 0 / 0, inf / inf) give the quiet
// NaN the x87 gives, and NaN operands come through quieted. Encodings the
// x87 never produces (unnormals, pseudo-denormals) are read by their value.
#ifndef SERIES_SOFT_EXTENDED_H
#define SERIES_SOFT_EXTENDED_H

#include <cstdint>

class soft_extended {
public:
    soft_extended() = default;
    // Inline, so that the value reaches the caller in registers: built out
    // of line, it is stored a word at a time, and the caller's wider load
    // of it then stalls.
    explicit soft_extended(int x) : soft_extended(of(x)) {}
    explicit soft_extended(float x) : soft_extended(of(x)) {}
    explicit soft_extended(double x) : soft_extended(of(x)) {}

    explicit operator double() const;
    explicit operator float() const;

    // The x87 80-bit layout: sign and biased exponent, then the significand
    // with its integer bit.
    static soft_extended from_bits(std::uint16_t sign_exponent, std::uint64_t significand);
    std::uint16_t sign_exponent() const;
    std::uint64_t significand() const;

    soft_extended operator-() const;

private:
    static soft_extended of(int x);
    static soft_extended of(float x);
    static soft_extended of(double x);

    std::uint64_t sig = 0;
    // Only 16 bits used, but a whole word: a narrower store, copied on as
    // part of a word, stalls the load that reads it back.
    std::uint64_t se = 0;
};

soft_extended operator+(soft_extended a, soft_extended b);
soft_extended operator-(soft_extended a, soft_extended b);
soft_extended operator*(soft_extended a, soft_extended b);
soft_extended operator/(soft_extended a, soft_extended b);

// Unordered when either is a NaN: then only != holds.
bool operator<(soft_extended a, soft_extended b);
bool operator>(soft_extended a, soft_extended b);
bool operator<=(soft_extended a, soft_extended b);
bool operator>=(soft_extended a, soft_extended b);
bool operator==(soft_extended a, soft_extended b);
bool operator!=(soft_extended a, soft_extended b);

bool is_infinite(soft_extended x);

#endif
