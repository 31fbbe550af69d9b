// IEEE 754 double-extended arithmetic in integers: a 64-bit significand
// with an explicit integer bit and a 15-bit exponent, laid out as the x87
// keeps it. Every operation rounds once, to nearest with ties to even, with
// gradual underflow and overflow to infinity, as the x87 does with those
// exceptions masked. It needs 32- and 64-bit integer operations only, so it
// gives the same bits on every CPU; where the compiler has a 128-bit
// integer type, the 64x64-bit product and the 128/64-bit quotient use it,
// for the same bits sooner. SERIES_SOFT_EXTENDED_PORTABLE keeps to the
// 64-bit code on every compiler, so that it can be tested.
//
// Invalid operations (inf - inf, 0 * inf, 0 / 0, inf / inf) give the quiet
// NaN the x87 gives, and NaN operands come through quieted. Encodings the
// x87 never produces (unnormals, pseudo-denormals) are read by their value.
#ifndef SERIES_SOFT_EXTENDED_H
#define SERIES_SOFT_EXTENDED_H

#include <cstdint>
#include <cstring>
#include <utility>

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

// Every operation is split in two. The case of normal operands and a normal
// result is inline, so that the compiler keeps values in registers and folds
// what a constant operand settles. Every other case (zeros, subnormals,
// infinities, NaNs, unnormals, results that underflow or overflow) goes to
// the general code in soft_extended.cpp, which handles every input and is
// what the fast paths must agree with bit for bit.
namespace soft_detail {

using u64 = std::uint64_t;
using i32 = std::int32_t;

#if defined(__GNUC__) || defined(__clang__)
#define SERIES_SOFT_INLINE inline __attribute__((always_inline))
#else
#define SERIES_SOFT_INLINE inline
#endif

#if !defined(SERIES_SOFT_EXTENDED_PORTABLE) && defined(__SIZEOF_INT128__)
#define SERIES_SOFT_WIDE 1
__extension__ typedef unsigned __int128 u128;
#endif

constexpr u64 top = u64{1} << 63;
constexpr u64 low32 = 0xFFFFFFFFu;
constexpr std::uint16_t sign_bit = 0x8000u;
constexpr int bias = 16383;

// The number of leading zero bits of a nonzero x.
SERIES_SOFT_INLINE int clz(u64 x)
{
#if !defined(SERIES_SOFT_EXTENDED_PORTABLE) && (defined(__GNUC__) || defined(__clang__))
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

// A 128-bit value. Returned by value: through references, the compiler
// kept the high half in memory, and every step waited on the store.
struct wide {
    u64 hi;
    u64 lo;
};

// The 128-bit product of a and b.
SERIES_SOFT_INLINE wide multiply(u64 a, u64 b)
{
#if defined(SERIES_SOFT_WIDE)
    const u128 p = static_cast<u128>(a) * b;
    return {static_cast<u64>(p >> 64), static_cast<u64>(p)};
#else
    // From 32-bit halves; no partial sum can carry out of 64 bits.
    const u64 a1 = a >> 32, a0 = a & low32;
    const u64 b1 = b >> 32, b0 = b & low32;
    const u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const u64 mid = (p00 >> 32) + (p01 & low32) + (p10 & low32);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & low32)};
#endif
}

// (nh:nl) / d for d with its top bit set and nh < d: the quotient, with
// the remainder in rem.
SERIES_SOFT_INLINE u64 divide(u64 nh, u64 nl, u64 d, u64& rem)
{
#if defined(SERIES_SOFT_WIDE)
    // nh < d keeps the quotient within 64 bits and the remainder below d,
    // so the low 64 bits of n - q * d are all of it.
    const u64 q = static_cast<u64>(((static_cast<u128>(nh) << 64) | nl) / d);
    rem = nl - q * d;
    return q;
#else
    // Two quotient digits in base 2^32, each estimated from the top digit
    // of d and corrected with the next one.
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
#endif
}

// The general code: every operand and every result. Marked cold, so that
// the compiler allocates registers for the fast paths, not for these calls.
#if defined(__GNUC__) || defined(__clang__)
#define SERIES_SOFT_COLD __attribute__((cold))
#else
#define SERIES_SOFT_COLD
#endif
SERIES_SOFT_COLD soft_extended add_general(soft_extended x, soft_extended y, bool negate_y);
SERIES_SOFT_COLD soft_extended mul_general(soft_extended x, soft_extended y);
SERIES_SOFT_COLD soft_extended div_general(soft_extended x, soft_extended y);
SERIES_SOFT_COLD int compare_general(soft_extended x, soft_extended y);
SERIES_SOFT_COLD soft_extended from_double_general(u64 bits);
SERIES_SOFT_COLD soft_extended from_float_general(std::uint32_t bits);
SERIES_SOFT_COLD u64 to_double_general(soft_extended x);
SERIES_SOFT_COLD std::uint32_t to_float_general(soft_extended x);

// The biased exponent field, 0 to 0x7FFF.
SERIES_SOFT_INLINE i32 field(soft_extended x)
{
    return x.sign_exponent() & 0x7FFF;
}

// A normal number: neither zero, subnormal, infinite nor NaN, and its
// integer bit set (which rules out the unnormals).
SERIES_SOFT_INLINE bool normal(soft_extended x)
{
    return static_cast<std::uint32_t>(field(x) - 1) < 0x7FFEu && (x.significand() & top) != 0;
}

// Both normal, tested without a branch for each condition.
SERIES_SOFT_INLINE bool both_normal(soft_extended x, soft_extended y)
{
    const u64 fx = static_cast<u64>(static_cast<std::uint32_t>(field(x) - 1) < 0x7FFEu);
    const u64 fy = static_cast<u64>(static_cast<std::uint32_t>(field(y) - 1) < 0x7FFEu);
    return (fx & fy & ((x.significand() & y.significand()) >> 63)) != 0;
}

// A zero of either sign. A zero significand under an exponent field that
// is not all ones is read as zero too, as the general code reads it.
SERIES_SOFT_INLINE bool zero(soft_extended x)
{
    return x.significand() == 0 && field(x) != 0x7FFF;
}

// (hi:lo) * 2^(e - bias - 127), for hi with its top bit set and e a normal
// exponent field, rounded to nearest, ties to even. A carry out of the
// significand leaves it 2^63 in the next binade: from the top one, that is
// the infinity that overflow gives. Branches rather than arithmetic: what
// a predicted branch settles adds nothing to the latency of the result.
SERIES_SOFT_INLINE soft_extended round_normal(std::uint16_t sign, i32 e, u64 hi, u64 lo)
{
    // Up above the half, and at the half when hi is odd.
    if (lo > top - (hi & 1u)) {
        ++hi;
        if (hi == 0) {
            hi = top;
            ++e;
        }
    }
    return soft_extended::from_bits(static_cast<std::uint16_t>(sign | static_cast<std::uint32_t>(e)), hi);
}

SERIES_SOFT_INLINE soft_extended add(soft_extended x, soft_extended y, bool negate_y)
{
    if (both_normal(x, y)) {
        std::uint16_t sa = x.sign_exponent();
        std::uint16_t sb = static_cast<std::uint16_t>(y.sign_exponent() ^ (negate_y ? sign_bit : 0u));
        u64 a = x.significand();
        u64 b = y.significand();
        i32 ea = field(x);
        i32 eb = field(y);
        if (ea < eb) {
            std::swap(sa, sb);
            std::swap(a, b);
            std::swap(ea, eb);
        }
        const i32 d = ea - eb;
        std::uint16_t sign = sa & sign_bit;
        if (((sa ^ sb) & sign_bit) == 0) {
            if (d < 64) {
                // b aligned to a in a 128-bit window, which holds it whole.
                const u64 bh = b >> d;
                u64 lo = (b << 1) << (63 - d);
                u64 hi = a + bh;
                i32 e = ea;
                if (hi < bh) {
                    // The bit shifted out can only be below the half: it
                    // joins the others there.
                    lo = (lo >> 1) | (hi << 63) | (lo & 1u);
                    hi = (hi >> 1) | top;
                    ++e;
                }
                if (e < 0x7FFF)
                    return round_normal(sign, e, hi, lo);
            } else if (d > 64) {
                // b is below half an ulp of a, and the sum is just above a.
                return soft_extended::from_bits(sa, a);
            }
        } else if (d < 64) {
            if (d == 0 && a < b) {
                std::swap(a, b);
                sign = sb & sign_bit;
            }
            // |a| >= |b|, so no borrow leaves the window.
            const u64 bl = (b << 1) << (63 - d);
            const u64 lo = u64{0} - bl;
            const u64 hi = a - (b >> d) - (bl != 0 ? 1u : 0u);
            if (hi != 0) {
                const int s = clz(hi);
                const i32 e = ea - s;
                if (e >= 1)
                    return round_normal(sign, e, (hi << s) | ((lo >> 1) >> (63 - s)), lo << s);
            }
        }
    } else if (normal(x) && zero(y)) {
        return x;
    } else if (zero(x) && normal(y)) {
        return negate_y ? -y : y;
    }
    return add_general(x, y, negate_y);
}

SERIES_SOFT_INLINE soft_extended mul(soft_extended x, soft_extended y)
{
    if (both_normal(x, y)) {
        // Exact in 128 bits, from 2^126 up: one place at most to normalize.
        const wide p = multiply(x.significand(), y.significand());
        u64 hi = p.hi;
        u64 lo = p.lo;
        i32 e = field(x) + field(y) - (bias - 1);
        if ((hi & top) == 0) {
            hi = (hi << 1) | (lo >> 63);
            lo <<= 1;
            --e;
        }
        if (e >= 1 && e < 0x7FFF)
            return round_normal((x.sign_exponent() ^ y.sign_exponent()) & sign_bit, e, hi, lo);
    } else if ((zero(x) && (normal(y) || zero(y))) || (normal(x) && zero(y))) {
        return soft_extended::from_bits((x.sign_exponent() ^ y.sign_exponent()) & sign_bit, 0);
    }
    return mul_general(x, y);
}

SERIES_SOFT_INLINE soft_extended div(soft_extended x, soft_extended y)
{
    if (both_normal(x, y)) {
        // The dividend is placed so that the 64-bit quotient has its top
        // bit set.
        const u64 a = x.significand();
        const u64 b = y.significand();
        i32 e = field(x) - field(y) + bias;
        u64 nh = a >> 1;
        u64 nl = a << 63;
        if (a < b) {
            nh = a;
            nl = 0;
            --e;
        }
        if (e >= 1 && e < 0x7FFF) {
            u64 r;
            const u64 q = divide(nh, nl, b, r);
            // One more quotient bit (2r against the divisor, without
            // overflow) and a sticky bit for what is left of 2r after it:
            // all that rounding needs.
            u64 lo = 0;
            if (r >= b - r)
                lo = top | (r != b - r ? 1u : 0u);
            else if (r != 0)
                lo = 1;
            return round_normal((x.sign_exponent() ^ y.sign_exponent()) & sign_bit, e, q, lo);
        }
    }
    return div_general(x, y);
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
    const std::uint32_t e = (b >> 23) & 0xFFu;
    if (e - 1u < 0xFEu) {
        // A normal binary32 value: the exponent rebiased, the integer bit
        // made explicit.
        se = static_cast<std::uint16_t>(((b >> 16) & sign_bit) | (e + (bias - 127)));
        sig = (static_cast<u64>(b & 0x7FFFFFu) << 40) | top;
    } else {
        *this = from_float_general(b);
    }
}

inline soft_extended::soft_extended(double x)
{
    using namespace soft_detail;
    u64 b;
    std::memcpy(&b, &x, sizeof b);
    const std::uint32_t e = static_cast<std::uint32_t>(b >> 52) & 0x7FFu;
    if (e - 1u < 0x7FEu) {
        se = static_cast<std::uint16_t>(static_cast<std::uint32_t>((b >> 48) & sign_bit) | (e + (bias - 1023)));
        sig = (b << 11) | top;
    } else {
        *this = from_double_general(b);
    }
}

inline soft_extended::operator double() const
{
    using namespace soft_detail;
    // A result in the normal binary64 range: its biased exponent is 1 to
    // 2046.
    const u64 e = static_cast<u64>(field(*this) - (bias - 1023));
    if (e - 1u < 0x7FEu && (sig & top) != 0) {
        // Nearest, ties to even, on the 11 bits dropped. The integer bit
        // lands on the exponent field, so a carry out of the fraction steps
        // the exponent, up to infinity from the top binade.
        const u64 m = sig >> 11;
        const u64 r = m + static_cast<u64>((sig & 0x7FFu) + (m & 1u) > 0x400u);
        const u64 b = (static_cast<u64>(se & sign_bit) << 48) + ((e - 1) << 52) + r;
        double d;
        std::memcpy(&d, &b, sizeof d);
        return d;
    }
    const u64 b = to_double_general(*this);
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

inline soft_extended::operator float() const
{
    using namespace soft_detail;
    const u64 e = static_cast<u64>(field(*this) - (bias - 127));
    std::uint32_t b;
    if (e - 1u < 0xFEu && (sig & top) != 0) {
        // As for double, on the 40 bits dropped.
        const u64 m = sig >> 40;
        const u64 half = u64{1} << 39;
        const u64 r = m + static_cast<u64>((sig & (half * 2 - 1)) + (m & 1u) > half);
        b = (static_cast<std::uint32_t>(se & sign_bit) << 16) + static_cast<std::uint32_t>(((e - 1) << 23) + r);
    } else {
        b = to_float_general(*this);
    }
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

inline int compare(soft_extended x, soft_extended y)
{
    using namespace soft_detail;
    if (both_normal(x, y)) {
        const bool neg = (x.sign_exponent() & sign_bit) != 0;
        if (((x.sign_exponent() ^ y.sign_exponent()) & sign_bit) != 0)
            return neg ? -1 : 1;
        // Of one sign, the larger exponent field, then the larger
        // significand, is the larger magnitude.
        const i32 ex = field(x), ey = field(y);
        const u64 sx = x.significand(), sy = y.significand();
        int m = 0;
        if (ex != ey || sx != sy)
            m = (ex > ey || (ex == ey && sx > sy)) ? 1 : -1;
        return neg ? -m : m;
    }
    return compare_general(x, y);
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
#undef SERIES_SOFT_COLD

#endif
