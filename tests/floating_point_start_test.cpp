// The floating-point environment the program starts in.
#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "float_bits.h"

#include "floating_point.h"

namespace {

// Some systems and runtimes start a process with another rounding mode or,
// on the x87, a 53-bit significand: start_floating_point sets the program's
// own whatever it finds. 1/7 rounds down to nearest and 1/10 up, so every
// other mode and the shorter significand change their bits.
TEST(FloatingPointStart, SetsNearestRoundingAndTheFullSignificandWhateverTheProcessStartedWith)
{
    std::fenv_t saved;
    ASSERT_EQ(std::fegetenv(&saved), 0);
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO, FE_TONEAREST}) {
        ASSERT_EQ(std::fesetround(mode), 0);
#ifdef SERIES_X87
        set_x87_precision(x87_precision_53_bits);
#endif
        start_floating_point();
        volatile double d1 = 1.0, d7 = 7.0, d10 = 10.0;
        EXPECT_EQ(bits(d1 / d7), 0x3FC2492492492492u) << "started in mode " << mode;
        EXPECT_EQ(bits(d1 / d10), 0x3FB999999999999Au) << "started in mode " << mode;
#if LDBL_MANT_DIG == 64
        volatile long double lone = 1.0L, lseven = 7.0L, lten = 10.0L;
        const long double quotients[] = {lone / lseven, lone / lten};
        const std::uint64_t want[] = {0x9249249249249249u, 0xCCCCCCCCCCCCCCCDu};
        for (int q = 0; q < 2; ++q) {
            std::uint64_t significand;
            std::memcpy(&significand, &quotients[q], sizeof significand);
            EXPECT_EQ(significand, want[q]) << std::hex << "quotient " << q << ", started in mode " << mode;
        }
#endif
    }
    std::fesetenv(&saved);
}

} // namespace
