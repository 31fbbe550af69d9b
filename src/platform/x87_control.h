// The x87's precision control, bits 8-9 of its control word: 11 gives
// extended operations the 64-bit significand, 10 rounds them to 53 bits.
// Only where the compiler takes GNU inline assembly for x86 (SERIES_X87
// is then defined); elsewhere no x87 arithmetic runs that it would govern.
#ifndef SERIES_PLATFORM_X87_CONTROL_H
#define SERIES_PLATFORM_X87_CONTROL_H

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define SERIES_X87 1

constexpr unsigned short x87_precision_mask = 0x0300;
constexpr unsigned short x87_precision_64_bits = 0x0300;
constexpr unsigned short x87_precision_53_bits = 0x0200;

// Sets the precision control to one of the values above, the rest of the
// control word as it is.
inline void set_x87_precision(unsigned short precision)
{
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    cw = static_cast<unsigned short>((cw & ~x87_precision_mask) | precision);
    __asm__ volatile("fldcw %0" : : "m"(cw));
}

#endif

#endif
