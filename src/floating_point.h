// The floating-point environment, and the program's one fatal path.
//
// The environment is nearest-even rounding with a 64-bit significand for
// extended operations; inexact results and underflow are quiet. Invalid
// operation, division by zero and overflow are fatal, through
// floating_point_error.
//
// The code that can meet an invalid operation, a division by zero or an
// overflow tests for it where it arises, rather than trapping (which would
// differ from CPU to CPU and between the hardware and the software extended
// format), and calls floating_point_error. The only such place is the count
// reader's mantissa, which overflows for a digit string of some 4,933
// digits.
#ifndef SERIES_FLOATING_POINT_H
#define SERIES_FLOATING_POINT_H

// Sets rounding to nearest-even and, on the x87, the 64-bit precision
// control. Called once, before the dialogue starts.
void start_floating_point();

// The fault's name, as the message gives it.
constexpr const char fp_overflow[] = "Overflow";

// Writes "Floating point error: <name>.", a line end and "Abnormal program
// termination" and a line end to standard error, each line end as CR LF,
// puts the terminal's modes back and ends the process at once with status
// 3. Standard output is not flushed: what it holds unwritten is lost, as it
// always was on this path. Declared here, defined by whoever links the
// program's logic: the I/O layer for the program, a fuzz target its own.
[[noreturn]] void floating_point_error(const char* name);

// The x87's precision control, bits 8-9 of its control word: 11 gives
// extended operations the 64-bit significand, 10 rounds them to 53 bits.
// Only where the compiler takes GNU inline assembly for x86 (SERIES_X87
// is then defined); elsewhere no x87 arithmetic runs that it would govern.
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
