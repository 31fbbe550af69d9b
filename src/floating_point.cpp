#include "floating_point.h"

#include <cfenv>

void start_floating_point()
{
    std::fesetround(FE_TONEAREST);
#ifdef SERIES_X87
    // Linux starts with the 64-bit significand, other systems may not.
    set_x87_precision(x87_precision_64_bits);
#endif
}
