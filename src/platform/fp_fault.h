// The floating-point environment, and the definition of the fatal path
// declared in floating_point_error.h.
//
// The environment is nearest-even rounding with a 64-bit significand for
// extended operations; inexact results and underflow are quiet. Invalid
// operation, division by zero and overflow are fatal, through
// floating_point_error.
#ifndef SERIES_PLATFORM_FP_FAULT_H
#define SERIES_PLATFORM_FP_FAULT_H

// Sets rounding to nearest-even and, on the x87, the 64-bit precision
// control. Called once, before the dialogue starts.
void start_floating_point();

#endif
