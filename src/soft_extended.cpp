// The general code behind the inline fast paths of soft_extended.h: every
// operand, zeros, subnormals, infinities, NaNs and unnormals among them,
// and every result, underflow and overflow included. Its rounding, round_to,
// is the one the fast paths specialise to normal results.
#include "soft_extended.h"

namespace soft_detail {

namespace {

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
constexpr format double_format{53, -1022, 1023};
constexpr format float_format{24, -126, 127};

// A value rounded to a format: sig * 2^q with sig below 2^p, or infinity.
// A normal result has bit p - 1 of sig set; a subnormal one has q = qmin.
struct rounded {
    u64 sig;
    i32 q;
    bool inf;
};

// Rounds the magnitude (hi:lo) * 2^(exp - 127), hi having its top bit set,
// to f: to nearest, ties to even, with gradual underflow and overflow to
// infinity. The one rounding of every operation and conversion.
rounded round_to(const format& f, i32 exp, u64 hi, u64 lo)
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
u64 field_of(const format& f, const rounded& r)
{
    return static_cast<u64>(r.q - f.qmin()) + (r.sig >> (f.p - 1));
}

soft_extended make(bool neg, const rounded& r)
{
    const std::uint16_t s = neg ? sign_bit : 0;
    if (r.inf)
        return soft_extended::from_bits(static_cast<std::uint16_t>(s | 0x7FFFu), top);
    const u64 field = field_of(extended_format, r);
    return soft_extended::from_bits(static_cast<std::uint16_t>(s | field), r.sig);
}

soft_extended signed_zero(bool neg)
{
    return soft_extended::from_bits(neg ? sign_bit : 0, 0);
}

soft_extended signed_infinity(bool neg)
{
    return soft_extended::from_bits(static_cast<std::uint16_t>((neg ? sign_bit : 0) | 0x7FFFu), top);
}

// The x87's answer to an invalid operation.
soft_extended indefinite()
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

parts unpack(soft_extended x)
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
soft_extended quiet(soft_extended a, soft_extended b)
{
    const bool a_nan = unpack(a).k == kind::nan;
    const bool b_nan = unpack(b).k == kind::nan;
    soft_extended n = a;
    if (!a_nan || (b_nan && (b.significand() << 1) > (a.significand() << 1)))
        n = b;
    return soft_extended::from_bits(n.sign_exponent(), n.significand() | 0xC000000000000000u);
}

soft_extended exact(const parts& a)
{
    return make(a.neg, round_to(extended_format, a.exp, a.sig, 0));
}

// The magnitude bits of r in a format with a hidden integer bit.
u64 binary_bits(const format& f, const rounded& r)
{
    const u64 frac_mask = (u64{1} << (f.p - 1)) - 1;
    const u64 field = r.inf ? static_cast<u64>(f.emax - f.emin + 2) : field_of(f, r);
    return (field << (f.p - 1)) | (r.sig & frac_mask);
}

soft_extended from_binary(const format& f, u64 bits, bool neg)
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
u64 to_binary(const format& f, soft_extended x, bool& neg)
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

} // namespace

soft_extended add_general(soft_extended x, soft_extended y, bool negate_y)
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

soft_extended mul_general(soft_extended x, soft_extended y)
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
    const wide p = multiply(a.sig, b.sig);
    u64 hi = p.hi;
    u64 lo = p.lo;
    i32 exp = a.exp + b.exp + 1;
    if ((hi & top) == 0) {
        hi = (hi << 1) | (lo >> 63);
        lo <<= 1;
        --exp;
    }
    return make(neg, round_to(extended_format, exp, hi, lo));
}

soft_extended div_general(soft_extended x, soft_extended y)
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

int compare_general(soft_extended x, soft_extended y)
{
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

soft_extended from_double_general(u64 bits)
{
    return from_binary(double_format, bits & ~top, (bits >> 63) != 0);
}

soft_extended from_float_general(std::uint32_t bits)
{
    return from_binary(float_format, bits & 0x7FFFFFFFu, (bits >> 31) != 0);
}

u64 to_double_general(soft_extended x)
{
    bool neg;
    return to_binary(double_format, x, neg) | (neg ? top : 0);
}

std::uint32_t to_float_general(soft_extended x)
{
    bool neg;
    return static_cast<std::uint32_t>(to_binary(float_format, x, neg)) | (neg ? 0x80000000u : 0u);
}

} // namespace soft_detail
