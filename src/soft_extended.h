// IEEE 754 double-extended arithmetic in integers: a 64-bit significand
// with an explicit integer bit and a 15-bit exponent, laid out as the x87
// keeps it. Every operation rounds once, to nearest with ties to even, with
// gradual underflow and overflow to infinity, as the x87 does with those
// exceptions masked. It uses 32- and 64-bit integer operations only, so it
// gives the same bits on every CPU.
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
    explicit soft_extended(int x);
    explicit soft_extended(float x);
    explicit soft_extended(double x);

    // Round once from the 64-bit value, subnormal results and overflow
    // to infinity included.
    explicit operator double() const;
    explicit operator float() const;

    // The x87 80-bit layout: sign and biased exponent, then the significand
    // with its integer bit.
    static soft_extended from_bits(std::uint16_t sign_exponent, std::uint64_t significand)
    {
        soft_extended x;
        x.se = sign_exponent;
        x.sig = significand;
        return x;
    }
    std::uint16_t sign_exponent() const { return se; }
    std::uint64_t significand() const { return sig; }

    soft_extended operator-() const { return from_bits(static_cast<std::uint16_t>(se ^ 0x8000u), sig); }

    friend soft_extended operator+(soft_extended a, soft_extended b);
    friend soft_extended operator-(soft_extended a, soft_extended b);
    friend soft_extended operator*(soft_extended a, soft_extended b);
    friend soft_extended operator/(soft_extended a, soft_extended b);

private:
    std::uint64_t sig = 0;
    std::uint16_t se = 0;
};

// How a and b are ordered: -1, 0 or 1, or 2 when either is a NaN.
int compare(soft_extended a, soft_extended b);

inline bool operator<(soft_extended a, soft_extended b) { return compare(a, b) == -1; }
inline bool operator>(soft_extended a, soft_extended b) { return compare(a, b) == 1; }
inline bool operator<=(soft_extended a, soft_extended b) { const int c = compare(a, b); return c == -1 || c == 0; }
inline bool operator>=(soft_extended a, soft_extended b) { const int c = compare(a, b); return c == 1 || c == 0; }
inline bool operator==(soft_extended a, soft_extended b) { return compare(a, b) == 0; }
inline bool operator!=(soft_extended a, soft_extended b) { return compare(a, b) != 0; }

inline bool is_infinite(soft_extended x)
{
    return (x.sign_exponent() & 0x7FFFu) == 0x7FFFu && (x.significand() << 1) == 0;
}

#endif
