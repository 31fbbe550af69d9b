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
#include <cstring>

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

private:
    std::uint64_t sig = 0;
    std::uint16_t se = 0;
};

// How a and b are ordered: -1, 0 or 1, or 2 when either is a NaN.
inline int compare(soft_extended a, soft_extended b);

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

// The operations are inline, so that the compiler keeps values in registers
// and folds what a constant operand settles: called out of line they took
// three times as long. Only the NaN operand case lives in soft_extended.cpp.
namespace soft_detail {

using u64 = std::uint64_t;
using i32 = std::int32_t;

// The hot helpers are inlined into each operation, where the format is a
// constant and the checks that it settles fall away.
#if defined(__GNUC__) || defined(__clang__)
#define SERIES_SOFT_INLINE inline __attribute__((always_inline))
#else
#define SERIES_SOFT_INLINE inline
#endif

constexpr u64 top = u64{1} << 63;
constexpr u64 low32 = 0xFFFFFFFFu;
constexpr std::uint16_t sign_bit = 0x8000u;
constexpr int bias = 16383;

// A binary format: p significand bits; emin and emax are the exponents of
// the leading bit of the smallest and largest normal numbers.
struct format {
    int p;
    i32 emin;
    i32 emax;

    // The exponent of the last place of a subnormal.
    i32 qmin() const { return emin - p + 1; }
};

constexpr format extended_format{64, -16382, 16383};

// A value rounded to a format: sig * 2^q with sig below 2^p, or infinity.
// A normal result has bit p - 1 of sig set; a subnormal one has q = qmin.
struct rounded {
    u64 sig;
    i32 q;
    bool inf;
};

SERIES_SOFT_INLINE int clz(u64 x)
{
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_clzll(x);
#else
    int n = 0;
    for (int s = 32; s > 0; s >>= 1) {
        if ((x >> (64 - s)) == 0) {
            n += s;
            x <<= s;
        }
    }
    return n;
#endif
}

// Rounds the magnitude (hi:lo) * 2^(exp - 127), hi having its top bit set,
// to f: to nearest, ties to even, with gradual underflow and overflow to
// infinity. The one rounding of every operation and conversion.
SERIES_SOFT_INLINE rounded round_to(const format& f, i32 exp, u64 hi, u64 lo)
{
    if (exp > f.emax)
        return {0, 0, true};
    int keep = f.p;
    if (exp < f.emin) {
        // A subnormal keeps the bits above the last place of the format.
        const i32 below = f.emin - exp;
        if (below > f.p)
            return {0, f.qmin(), false};
        keep = f.p - static_cast<int>(below);
        if (keep == 0) {
            // From half the smallest subnormal (a tie, to zero) up to it.
            const bool above_half = hi != top || lo != 0;
            return {above_half ? u64{1} : u64{0}, f.qmin(), false};
        }
    }
    u64 kept = hi;
    u64 rest = lo; // the dropped bits, from the half on down
    u64 sticky = 0;
    if (keep < 64) {
        kept = hi >> (64 - keep);
        rest = hi << keep;
        sticky = lo;
    }
    i32 q = exp - keep + 1;
    if (rest > top || (rest == top && (sticky != 0 || (kept & 1u) != 0))) {
        ++kept;
        // Only a normal result can carry out of its p bits; a subnormal one
        // that reaches 2^(p-1) is the smallest normal number as it stands.
        if (keep == f.p && (keep < 64 ? (kept >> keep) != 0 : kept == 0)) {
            kept = u64{1} << (f.p - 1);
            ++q;
        }
    }
    if (q > f.emax - f.p + 1)
        return {0, 0, true};
    return {kept, q, false};
}

// The biased exponent field of a rounded finite value: zero for a
// subnormal, for which q is qmin and bit p - 1 is clear.
SERIES_SOFT_INLINE u64 field_of(const format& f, const rounded& r)
{
    return static_cast<u64>(r.q - f.qmin()) + (r.sig >> (f.p - 1));
}

SERIES_SOFT_INLINE soft_extended make(bool neg, const rounded& r)
{
    const std::uint16_t s = neg ? sign_bit : 0;
    if (r.inf)
        return soft_extended::from_bits(static_cast<std::uint16_t>(s | 0x7FFFu), top);
    const u64 field = field_of(extended_format, r);
    return soft_extended::from_bits(static_cast<std::uint16_t>(s | field), r.sig);
}

inline soft_extended signed_zero(bool neg)
{
    return soft_extended::from_bits(neg ? sign_bit : 0, 0);
}

inline soft_extended signed_infinity(bool neg)
{
    return soft_extended::from_bits(static_cast<std::uint16_t>((neg ? sign_bit : 0) | 0x7FFFu), top);
}

// The x87's answer to an invalid operation.
inline soft_extended indefinite()
{
    return soft_extended::from_bits(0xFFFFu, 0xC000000000000000u);
}

enum class kind { zero, finite, infinite, nan };

// A finite nonzero value is sig * 2^(exp - 63) with the top bit of sig set.
struct parts {
    bool neg;
    kind k;
    i32 exp;
    u64 sig;
};

SERIES_SOFT_INLINE parts unpack(soft_extended x)
{
    const std::uint16_t se = x.sign_exponent();
    const u64 sig = x.significand();
    const bool neg = (se & sign_bit) != 0;
    const i32 field = se & 0x7FFF;
    if (field == 0x7FFF)
        return {neg, (sig << 1) == 0 ? kind::infinite : kind::nan, 0, sig};
    if (sig == 0)
        return {neg, kind::zero, 0, 0};
    if ((sig & top) != 0 && field != 0)
        return {neg, kind::finite, field - bias, sig};
    // A subnormal (field 0) has the scale of the smallest normal exponent.
    const int s = clz(sig);
    return {neg, kind::finite, (field == 0 ? 1 : field) - bias - s, sig << s};
}

// A NaN operand, quieted: the one with the larger payload when both are.
soft_extended quiet(soft_extended a, soft_extended b);

inline soft_extended exact(const parts& a)
{
    return make(a.neg, round_to(extended_format, a.exp, a.sig, 0));
}

SERIES_SOFT_INLINE soft_extended add(soft_extended x, soft_extended y, bool negate_y)
{
    parts a = unpack(x);
    parts b = unpack(y);
    b.neg = b.neg != negate_y;
    if (a.k == kind::nan || b.k == kind::nan)
        return quiet(x, y);
    if (a.k == kind::infinite) {
        if (b.k == kind::infinite && a.neg != b.neg)
            return indefinite();
        return signed_infinity(a.neg);
    }
    if (b.k == kind::infinite)
        return signed_infinity(b.neg);
    if (b.k == kind::zero)
        return a.k == kind::zero ? signed_zero(a.neg && b.neg) : exact(a);
    if (a.k == kind::zero)
        return exact(b);

    if (a.exp < b.exp || (a.exp == b.exp && a.sig < b.sig)) {
        const parts t = a;
        a = b;
        b = t;
    }
    // b aligned to a in a 128-bit window. Bits shifted out past its end
    // leave a sticky 1 in its last place: the sum is then rounded to odd
    // at 128 bits, and rounding that to nearest-even at 64 bits or fewer
    // gives what rounding the exact sum would.
    const i32 d = a.exp - b.exp;
    u64 bh = 0;
    u64 bl = 0;
    if (d == 0) {
        bh = b.sig;
    } else if (d < 64) {
        bh = b.sig >> d;
        bl = b.sig << (64 - d);
    } else if (d == 64) {
        bl = b.sig;
    } else if (d < 128) {
        bl = (b.sig >> (d - 64)) | ((b.sig << (128 - d)) != 0 ? 1u : 0u);
    } else {
        bl = 1;
    }

    i32 exp = a.exp;
    u64 hi;
    u64 lo;
    if (a.neg == b.neg) {
        lo = bl;
        hi = a.sig + bh;
        bool carry = hi < bh;
        if (carry) {
            // Keeps the rounding to odd: the bit shifted out joins the sticky.
            lo = (lo >> 1) | (hi << 63) | (lo & 1u);
            hi = (hi >> 1) | top;
            ++exp;
        }
    } else {
        // |a| >= |b|, so no borrow leaves the window.
        lo = u64{0} - bl;
        hi = a.sig - bh - (bl != 0 ? 1u : 0u);
        if (hi == 0 && lo == 0)
            return signed_zero(false);
        if (hi == 0) {
            hi = lo;
            lo = 0;
            exp -= 64;
        }
        const int s = clz(hi);
        if (s > 0) {
            hi = (hi << s) | (lo >> (64 - s));
            lo <<= s;
            exp -= s;
        }
    }
    return make(a.neg, round_to(extended_format, exp, hi, lo));
}

// The 128-bit product of a and b, from 32-bit halves.
SERIES_SOFT_INLINE void multiply(u64 a, u64 b, u64& hi, u64& lo)
{
    const u64 a1 = a >> 32, a0 = a & low32;
    const u64 b1 = b >> 32, b0 = b & low32;
    const u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const u64 mid = (p00 >> 32) + (p01 & low32) + (p10 & low32);
    lo = (mid << 32) | (p00 & low32);
    hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}

// (nh:nl) / d for d with its top bit set and nh < d: the quotient, with
// the remainder in rem. Two quotient digits in base 2^32, each estimated
// from the top digit of d and corrected with the next one.
inline u64 divide(u64 nh, u64 nl, u64 d, u64& rem)
{
    const u64 d1 = d >> 32, d0 = d & low32;
    const u64 n1 = nl >> 32, n0 = nl & low32;

    u64 q1 = nh / d1;
    u64 r = nh - q1 * d1;
    while (q1 > low32 || q1 * d0 > ((r << 32) | n1)) {
        --q1;
        r += d1;
        if (r > low32)
            break;
    }
    // Below d: the wrap-around of the 64-bit arithmetic cancels.
    const u64 mid = ((nh << 32) | n1) - q1 * d;

    u64 q0 = mid / d1;
    r = mid - q0 * d1;
    while (q0 > low32 || q0 * d0 > ((r << 32) | n0)) {
        --q0;
        r += d1;
        if (r > low32)
            break;
    }
    rem = ((mid << 32) | n0) - q0 * d;
    return (q1 << 32) | q0;
}

SERIES_SOFT_INLINE soft_extended mul(soft_extended x, soft_extended y)
{
    const parts a = unpack(x);
    const parts b = unpack(y);
    const bool neg = a.neg != b.neg;
    if (a.k == kind::nan || b.k == kind::nan)
        return quiet(x, y);
    if (a.k == kind::infinite || b.k == kind::infinite) {
        if (a.k == kind::zero || b.k == kind::zero)
            return indefinite();
        return signed_infinity(neg);
    }
    if (a.k == kind::zero || b.k == kind::zero)
        return signed_zero(neg);
    // Exact in 128 bits; round_to rounds it once.
    u64 hi;
    u64 lo;
    multiply(a.sig, b.sig, hi, lo);
    i32 exp = a.exp + b.exp + 1;
    if ((hi & top) == 0) {
        hi = (hi << 1) | (lo >> 63);
        lo <<= 1;
        --exp;
    }
    return make(neg, round_to(extended_format, exp, hi, lo));
}

inline soft_extended div(soft_extended x, soft_extended y)
{
    const parts a = unpack(x);
    const parts b = unpack(y);
    const bool neg = a.neg != b.neg;
    if (a.k == kind::nan || b.k == kind::nan)
        return quiet(x, y);
    if (a.k == kind::infinite)
        return b.k == kind::infinite ? indefinite() : signed_infinity(neg);
    if (b.k == kind::infinite)
        return signed_zero(neg);
    if (b.k == kind::zero)
        return a.k == kind::zero ? indefinite() : signed_infinity(neg);
    if (a.k == kind::zero)
        return signed_zero(neg);

    // The dividend is placed so that the 64-bit quotient has its top bit set.
    i32 exp = a.exp - b.exp;
    u64 nh = a.sig >> 1;
    u64 nl = a.sig << 63;
    if (a.sig < b.sig) {
        nh = a.sig;
        nl = 0;
        --exp;
    }
    u64 r;
    const u64 q = divide(nh, nl, b.sig, r);
    // One more quotient bit (2r against the divisor, without overflow) and
    // a sticky bit for the rest: all that rounding to 64 bits or fewer needs.
    u64 lo = 0;
    if (r >= b.sig - r) {
        r -= b.sig - r;
        lo = top;
    }
    if (r != 0)
        lo |= 1u;
    return make(neg, round_to(extended_format, exp, q, lo));
}

constexpr format double_format{53, -1022, 1023};
constexpr format float_format{24, -126, 127};

// The magnitude bits of r in a format with a hidden integer bit.
inline u64 binary_bits(const format& f, const rounded& r)
{
    const u64 frac_mask = (u64{1} << (f.p - 1)) - 1;
    const u64 field = r.inf ? static_cast<u64>(f.emax - f.emin + 2) : field_of(f, r);
    return (field << (f.p - 1)) | (r.sig & frac_mask);
}

inline soft_extended from_binary(const format& f, u64 bits, bool neg)
{
    const u64 frac = bits & ((u64{1} << (f.p - 1)) - 1);
    const u64 field = bits >> (f.p - 1);
    const std::uint16_t s = neg ? sign_bit : 0;
    if (field == static_cast<u64>(f.emax - f.emin + 2)) {
        if (frac == 0)
            return signed_infinity(neg);
        return soft_extended::from_bits(static_cast<std::uint16_t>(s | 0x7FFFu),
                                        0xC000000000000000u | (frac << (64 - f.p)));
    }
    if (field == 0 && frac == 0)
        return signed_zero(neg);
    // Every binary64 and binary32 value, subnormals too, is a normal
    // extended value.
    u64 sig = field == 0 ? frac : frac | (u64{1} << (f.p - 1));
    const int shift = clz(sig);
    sig <<= shift;
    const i32 exp = (field == 0 ? f.qmin() : static_cast<i32>(field) - 1 + f.qmin()) + 63 - shift;
    return soft_extended::from_bits(static_cast<std::uint16_t>(s | static_cast<u64>(exp + bias)), sig);
}

// The magnitude bits of x rounded to f; its sign in neg.
inline u64 to_binary(const format& f, soft_extended x, bool& neg)
{
    const parts a = unpack(x);
    neg = a.neg;
    switch (a.k) {
    case kind::zero:
        return 0;
    case kind::infinite:
        return binary_bits(f, {0, 0, true});
    case kind::nan: {
        const u64 payload = (a.sig & ~top) >> (64 - f.p);
        return binary_bits(f, {0, 0, true}) | (u64{1} << (f.p - 2)) | payload;
    }
    case kind::finite:
        break;
    }
    return binary_bits(f, round_to(f, a.exp, a.sig, 0));
}

} // namespace soft_detail

inline soft_extended::soft_extended(int x)
{
    using namespace soft_detail;
    if (x == 0)
        return;
    const bool neg = x < 0;
    const std::int64_t wide = x;
    const u64 mag = neg ? u64{0} - static_cast<u64>(wide) : static_cast<u64>(wide);
    const int s = clz(mag);
    sig = mag << s;
    se = static_cast<std::uint16_t>((neg ? sign_bit : 0) | static_cast<unsigned>(63 - s + bias));
}

inline soft_extended::soft_extended(float x)
{
    using namespace soft_detail;
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    *this = from_binary(float_format, b & 0x7FFFFFFFu, (b >> 31) != 0);
}

inline soft_extended::soft_extended(double x)
{
    using namespace soft_detail;
    u64 b;
    std::memcpy(&b, &x, sizeof b);
    *this = from_binary(double_format, b & ~top, (b >> 63) != 0);
}

inline soft_extended::operator double() const
{
    using namespace soft_detail;
    bool neg;
    const u64 b = to_binary(double_format, *this, neg) | (neg ? top : 0);
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

inline soft_extended::operator float() const
{
    using namespace soft_detail;
    bool neg;
    const std::uint32_t b =
        static_cast<std::uint32_t>(to_binary(float_format, *this, neg)) | (neg ? 0x80000000u : 0u);
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

inline int compare(soft_extended x, soft_extended y)
{
    using namespace soft_detail;
    const parts a = unpack(x);
    const parts b = unpack(y);
    if (a.k == kind::nan || b.k == kind::nan)
        return 2;
    // Zeros of either sign are equal.
    const int sa = a.k == kind::zero ? 0 : (a.neg ? -1 : 1);
    const int sb = b.k == kind::zero ? 0 : (b.neg ? -1 : 1);
    if (sa != sb)
        return sa < sb ? -1 : 1;
    if (sa == 0)
        return 0;
    int m = 0;
    if (a.k != b.k)
        m = a.k == kind::infinite ? 1 : -1;
    else if (a.k == kind::finite && (a.exp != b.exp || a.sig != b.sig))
        m = (a.exp > b.exp || (a.exp == b.exp && a.sig > b.sig)) ? 1 : -1;
    return sa > 0 ? m : -m;
}


SERIES_SOFT_INLINE soft_extended operator+(soft_extended a, soft_extended b)
{
    return soft_detail::add(a, b, false);
}

SERIES_SOFT_INLINE soft_extended operator-(soft_extended a, soft_extended b)
{
    return soft_detail::add(a, b, true);
}

SERIES_SOFT_INLINE soft_extended operator*(soft_extended a, soft_extended b)
{
    return soft_detail::mul(a, b);
}

inline soft_extended operator/(soft_extended a, soft_extended b)
{
    return soft_detail::div(a, b);
}

#undef SERIES_SOFT_INLINE

#endif
