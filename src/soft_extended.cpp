#include "soft_extended.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

using u64 = std::uint64_t;
using i32 = std::int32_t;

constexpr u64 top = u64{1} << 63;
constexpr u64 low32 = 0xFFFFFFFFu;
// The quiet bit of a NaN and the integer bit above it.
constexpr u64 quiet_nan_bits = 0xC000000000000000u;

// A binary format: p significand bits, the integer bit among them, and a
// w-bit biased exponent field.
struct format {
    int p;
    int w;

    i32 bias() const { return (i32{1} << (w - 1)) - 1; }
    // The field of infinities and NaNs.
    u64 max_field() const { return (u64{1} << w) - 1; }
};

constexpr format extended_format{64, 15};
constexpr format double_format{53, 11};
constexpr format float_format{24, 8};

// The number of leading zero bits of a nonzero x: one instruction where
// the compiler has it, a binary search where not. SERIES_NO_BUILTIN_CLZ
// builds the search with GCC and Clang too, so that it is tested.
int leading_zeros(u64 x)
{
#if defined(__GNUC__) && !defined(SERIES_NO_BUILTIN_CLZ)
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

// The helpers on every operation's path are declared inline: without it
// GCC at -O2 keeps them as calls, which cost more than their work.

// A 128-bit magnitude.
struct wide {
    u64 hi;
    u64 lo;
};

// w shifted right by n places, any bits shifted out leaving a 1 in the
// last place (a sticky bit).
inline wide shift_right_sticky(wide w, i32 n)
{
    n = std::min(n, i32{128});
    for (; n >= 64; n -= 64)
        w = {0, w.hi | (w.lo != 0 ? 1u : 0u)};
    if (n > 0)
        w = {w.hi >> n, (w.hi << (64 - n)) | (w.lo >> n) | ((w.lo << (64 - n)) != 0 ? 1u : 0u)};
    return w;
}

// The exact product of a and b, from 32-bit halves; no partial sum can
// carry out of 64 bits.
wide multiply(u64 a, u64 b)
{
    const u64 a1 = a >> 32, a0 = a & low32;
    const u64 b1 = b >> 32, b0 = b & low32;
    const u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const u64 mid = (p00 >> 32) + (p01 & low32) + (p10 & low32);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & low32)};
}

// floor(r * 2^32 / b), for b with its top bit set and r below b, and r
// left as the remainder: one 32-bit digit of Knuth's long division. The
// estimate from b's upper half is corrected by its lower half, which for
// a divisor of two digits makes it exact; once rhat passes 32 bits no
// product of two digits can exceed rhat * 2^32, and q stands.
u64 divide_digit(u64& r, u64 b)
{
    const u64 b1 = b >> 32, b0 = b & low32;
    u64 q = r / b1;
    u64 rhat = r % b1;
    while (q > low32 || q * b0 > rhat << 32) {
        --q;
        rhat += b1;
        if (rhat > low32)
            break;
    }
    // The remainder is below b, so its value modulo 2^64 is the value.
    r = (r << 32) - q * b;
    return q;
}

// floor(a * 2^66 / b), for b with its top bit set and a below 2b; its last
// bit is also set when a remainder is left.
wide divide(u64 a, u64 b)
{
    // The three bits from 2^66 down one at a time, then two digits. With r
    // below b, 2r >= b tells the next bit without 2r overflowing.
    u64 high = a >= b ? 1u : 0u;
    u64 r = high != 0 ? a - b : a;
    for (int i = 0; i < 2; ++i) {
        const bool bit = r >= b - r;
        r = bit ? r - (b - r) : r << 1;
        high = (high << 1) | (bit ? 1u : 0u);
    }
    const u64 q1 = divide_digit(r, b);
    const u64 q0 = divide_digit(r, b);
    return {high, (q1 << 32) | q0 | (r != 0 ? 1u : 0u)};
}

enum class kind { finite, infinite, nan };

// Zero and infinity carry exponents beyond every finite one, so that they
// order and scale with finite values in the general code: zero below all
// of them, infinity so far above that no product or quotient with a finite
// value comes back into range.
constexpr i32 zero_exp = -(i32{1} << 20);
constexpr i32 infinity_exp = i32{1} << 20;

// A value: the magnitude (m.hi:m.lo) * 2^(exp - 127), and a sign. An
// operand has m.hi normalized (its top bit set) or m zero; a result before
// rounding need not. A NaN keeps its significand in m.hi, integer bit on
// top.
struct value {
    bool neg;
    kind k;
    i32 exp;
    wide m;
};

bool is_zero(const value& v)
{
    return v.k == kind::finite && v.m.hi == 0;
}

value infinity(bool neg)
{
    return {neg, kind::infinite, infinity_exp, {top, 0}};
}

// The x87's answer to an invalid operation.
value indefinite()
{
    return {true, kind::nan, 0, {top, 0}};
}

// A value of f from its biased exponent field and its significand with the
// integer bit explicit.
inline value decode(format f, bool neg, u64 field, u64 sig)
{
    if (field == f.max_field()) {
        if ((sig << (65 - f.p)) != 0)
            return {neg, kind::nan, 0, {sig << (64 - f.p), 0}};
        return infinity(neg);
    }
    if (sig == 0)
        return {neg, kind::finite, zero_exp, {0, 0}};
    // The last place of field 0 is the one of field 1.
    const int s = leading_zeros(sig);
    const i32 exp = static_cast<i32>(std::max<u64>(field, 1)) - f.bias() - (f.p - 1) + 63 - s;
    return {neg, kind::finite, exp, {sig << s, 0}};
}

inline value unpack(soft_extended x)
{
    const std::uint16_t se = x.sign_exponent();
    return decode(extended_format, (se >> 15) != 0, se & 0x7FFFu, x.significand());
}

inline value decode_binary(format f, u64 bits)
{
    const u64 integer_bit = u64{1} << (f.p - 1);
    const u64 field = (bits >> (f.p - 1)) & f.max_field();
    const u64 fraction = bits & (integer_bit - 1);
    return decode(f, ((bits >> (f.p - 1 + f.w)) & 1u) != 0, field, field != 0 ? fraction | integer_bit : fraction);
}

// A value in f: its biased exponent field, and its p-bit significand with
// the integer bit (clear in zeros and subnormals).
struct encoded {
    u64 field;
    u64 sig;
};

// The one rounding of every operation and conversion: v to the nearest
// value of f, ties to even, with gradual underflow and overflow to
// infinity. Bit 0 of v.m may be a sticky bit, set for whatever nonzero
// value lies below it: v is then rounded to odd at its width, and as long
// as p + 2 significant bits stand above the sticky bit, rounding that to
// nearest at p bits gives what rounding the exact value would.
inline encoded round_to(format f, const value& v)
{
    const u64 integer_bit = u64{1} << (f.p - 1);
    if (v.k == kind::nan)
        return {f.max_field(), (v.m.hi | quiet_nan_bits) >> (64 - f.p)};
    wide m = v.m;
    if (m.hi == 0 && m.lo == 0)
        return {0, 0};
    i32 exp = v.exp;
    if (m.hi == 0) {
        m = {m.lo, 0};
        exp -= 64;
    }
    const int s = leading_zeros(m.hi);
    if (s > 0) {
        m = {(m.hi << s) | (m.lo >> (64 - s)), m.lo << s};
        exp -= s;
    }

    // Below the normal range the last place stays that of field 1, and
    // fewer bits are kept.
    const i32 field = exp + f.bias();
    const i32 below = field < 1 ? 1 - field : 0;
    m = shift_right_sticky(m, 64 - f.p + below);
    u64 sig = m.hi;
    u64 base = static_cast<u64>(std::max(field, i32{1}) - 1);
    // Up from above the half, and from the half when the last place is odd.
    if (m.lo > top || (m.lo == top && (sig & 1u) != 0)) {
        ++sig;
        // 2^p, or 0 for p = 64 where ++sig wraps: a carry out of a normal
        // significand, which stands for 2^(p-1) in the next binade.
        if (sig == integer_bit << 1) {
            sig = integer_bit;
            ++base;
        }
    }
    // A subnormal that reaches the integer bit is the smallest normal.
    const u64 out = base + (sig >> (f.p - 1));
    if (out >= f.max_field())
        return {f.max_field(), integer_bit};
    return {out, sig};
}

// v rounded to the extended format.
inline soft_extended result(const value& v)
{
    const encoded e = round_to(extended_format, v);
    return soft_extended::from_bits(static_cast<std::uint16_t>((v.neg ? 0x8000u : 0u) | e.field), e.sig);
}

// x rounded to f, in f's layout: sign, biased exponent, fraction.
u64 binary_bits(format f, const soft_extended& x)
{
    const value v = unpack(x);
    const encoded e = round_to(f, v);
    const u64 sign = v.neg ? u64{1} << (f.p - 1 + f.w) : 0;
    return sign | (e.field << (f.p - 1)) | (e.sig & ((u64{1} << (f.p - 1)) - 1));
}

// A NaN operand: of two, the one with the larger significand.
value pick_nan(const value& a, const value& b)
{
    if (a.k != kind::nan || (b.k == kind::nan && (b.m.hi << 1) > (a.m.hi << 1)))
        return b;
    return a;
}

soft_extended add(soft_extended x, soft_extended y, bool negate_y)
{
    value a = unpack(x);
    value b = unpack(y);
    if (a.k == kind::nan || b.k == kind::nan)
        return result(pick_nan(a, b));
    b.neg = b.neg != negate_y;
    if (a.k == kind::infinite && b.k == kind::infinite && a.neg != b.neg)
        return result(indefinite());
    if (a.exp < b.exp || (a.exp == b.exp && a.m.hi < b.m.hi))
        std::swap(a, b);
    // b aligned to a, below it in the 128-bit window. Bits shifted out past
    // its end (when b lies more than 64 places below a) leave a sticky bit,
    // and the sum or difference then has 126 or more bits above it.
    const wide bm = shift_right_sticky(b.m, a.exp - b.exp);
    value r{a.neg, kind::finite, a.exp, {a.m.hi + bm.hi, bm.lo}};
    if (a.neg != b.neg) {
        // |a| >= |b|, so no borrow leaves the window; an exact zero is +0.
        r.m = {a.m.hi - bm.hi - (bm.lo != 0 ? 1u : 0u), u64{0} - bm.lo};
        r.neg = a.neg && (r.m.hi != 0 || r.m.lo != 0);
    } else if (r.m.hi < bm.hi) {
        // A carry out of the window: one place right, the bit shifted out
        // joining the sticky bit.
        r.m = shift_right_sticky(r.m, 1);
        r.m.hi |= top;
        ++r.exp;
    }
    return result(r);
}

// How a and b are ordered: -1, 0 or 1, or 2 when either is a NaN.
int compare(soft_extended x, soft_extended y)
{
    const value a = unpack(x);
    const value b = unpack(y);
    if (a.k == kind::nan || b.k == kind::nan)
        return 2;
    // Zeros of either sign are equal.
    if (is_zero(a) && is_zero(b))
        return 0;
    if (a.neg != b.neg)
        return a.neg ? -1 : 1;
    int m = 0;
    if (a.exp != b.exp || a.m.hi != b.m.hi)
        m = (a.exp > b.exp || (a.exp == b.exp && a.m.hi > b.m.hi)) ? 1 : -1;
    return a.neg ? -m : m;
}

} // namespace

soft_extended soft_extended::of(int x)
{
    u64 mag = static_cast<u64>(x);
    if (x < 0)
        mag = u64{0} - mag;
    return result({x < 0, kind::finite, 63, {mag, 0}});
}

soft_extended soft_extended::of(float x)
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return result(decode_binary(float_format, b));
}

soft_extended soft_extended::of(double x)
{
    u64 b;
    std::memcpy(&b, &x, sizeof b);
    return result(decode_binary(double_format, b));
}

soft_extended::operator double() const
{
    const u64 b = binary_bits(double_format, *this);
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

soft_extended::operator float() const
{
    const std::uint32_t b = static_cast<std::uint32_t>(binary_bits(float_format, *this));
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

soft_extended soft_extended::from_bits(std::uint16_t sign_exponent, std::uint64_t significand)
{
    soft_extended x;
    x.se = sign_exponent;
    x.sig = significand;
    return x;
}

std::uint16_t soft_extended::sign_exponent() const
{
    return static_cast<std::uint16_t>(se);
}

std::uint64_t soft_extended::significand() const
{
    return sig;
}

soft_extended soft_extended::operator-() const
{
    return from_bits(static_cast<std::uint16_t>(se ^ 0x8000u), sig);
}

soft_extended operator+(soft_extended a, soft_extended b)
{
    return add(a, b, false);
}

soft_extended operator-(soft_extended a, soft_extended b)
{
    return add(a, b, true);
}

soft_extended operator*(soft_extended x, soft_extended y)
{
    const value a = unpack(x);
    const value b = unpack(y);
    if (a.k == kind::nan || b.k == kind::nan)
        return result(pick_nan(a, b));
    if ((a.k == kind::infinite && is_zero(b)) || (is_zero(a) && b.k == kind::infinite))
        return result(indefinite());
    // Exact in 128 bits.
    return result({a.neg != b.neg, kind::finite, a.exp + b.exp + 1, multiply(a.m.hi, b.m.hi)});
}

soft_extended operator/(soft_extended x, soft_extended y)
{
    const value a = unpack(x);
    const value b = unpack(y);
    const bool neg = a.neg != b.neg;
    if (a.k == kind::nan || b.k == kind::nan)
        return result(pick_nan(a, b));
    if ((a.k == kind::infinite && b.k == kind::infinite) || (is_zero(a) && is_zero(b)))
        return result(indefinite());
    if (is_zero(b))
        return result(infinity(neg));
    // A quotient of two significands with their top bits set lies above
    // 1/2, so the 67 bits of divide have 66 significant ones.
    return result({neg, kind::finite, a.exp - b.exp + 61, divide(a.m.hi, b.m.hi)});
}

bool operator<(soft_extended a, soft_extended b)
{
    return compare(a, b) == -1;
}

bool operator>(soft_extended a, soft_extended b)
{
    return compare(a, b) == 1;
}

bool operator<=(soft_extended a, soft_extended b)
{
    const int c = compare(a, b);
    return c == -1 || c == 0;
}

bool operator>=(soft_extended a, soft_extended b)
{
    const int c = compare(a, b);
    return c == 1 || c == 0;
}

bool operator==(soft_extended a, soft_extended b)
{
    return compare(a, b) == 0;
}

bool operator!=(soft_extended a, soft_extended b)
{
    return compare(a, b) != 0;
}

bool is_infinite(soft_extended x)
{
    return unpack(x).k == kind::infinite;
}
