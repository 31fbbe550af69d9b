// The floating-point environment and its one fatal path.
//
// The environment is nearest-even rounding with a 64-bit significand for
// extended operations; inexact results and underflow are quiet. Invalid
// operation, division by zero and overflow are fatal. Rather than trapping
// (which would differ from CPU to CPU and between the hardware and the
// software extended format), the code that can meet such a fault tests for
// it where it arises and calls floating_point_error. The only such place is
// the count reader's mantissa, which overflows for a digit string of some
// 4,933 digits.
#ifndef SERIES_PLATFORM_FP_FAULT_H
#define SERIES_PLATFORM_FP_FAULT_H

// Sets rounding to nearest-even and, on the x87, the 64-bit precision
// control. Called once, before the dialogue starts.
void start_floating_point();

// Names of the fatal exceptions, as the message gives them.
constexpr const char fp_invalid[] = "Domain";
constexpr const char fp_divide_by_zero[] = "Divide by 0";
constexpr const char fp_overflow[] = "Overflow";

// Writes "Floating point error: <name>.", a line end and "Abnormal program
// termination" and a line end to standard error, each line end as CR LF,
// and ends the process at once with status 3. Standard output is not
// flushed: what it holds unwritten is lost, as it always was on this path.
[[noreturn]] void floating_point_error(const char* name);

#endif
