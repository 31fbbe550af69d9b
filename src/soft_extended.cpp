#include "soft_extended.h"

using namespace soft_detail;

// A NaN operand, quieted: the one with the larger payload when both are.
soft_extended soft_detail::quiet(soft_extended a, soft_extended b)
{
    const bool a_nan = unpack(a).k == kind::nan;
    const bool b_nan = unpack(b).k == kind::nan;
    soft_extended n = a;
    if (!a_nan || (b_nan && (b.significand() << 1) > (a.significand() << 1)))
        n = b;
    return soft_extended::from_bits(n.sign_exponent(), n.significand() | 0xC000000000000000u);
}

