// The program's one fatal path, declared here and defined by whoever links
// the program's logic: the platform for the program, a fuzz target its own.
//
// The code that can meet an invalid operation, a division by zero or an
// overflow tests for it where it arises, rather than trapping (which would
// differ from CPU to CPU and between the hardware and the software extended
// format), and calls floating_point_error. The only such place is the count
// reader's mantissa, which overflows for a digit string of some 4,933
// digits.
#ifndef SERIES_FLOATING_POINT_ERROR_H
#define SERIES_FLOATING_POINT_ERROR_H

// The fault's name, as the message gives it.
constexpr const char fp_overflow[] = "Overflow";

// Writes "Floating point error: <name>.", a line end and "Abnormal program
// termination" and a line end to standard error, each line end as CR LF,
// and ends the process at once with status 3. Standard output is not
// flushed: what it holds unwritten is lost, as it always was on this path.
[[noreturn]] void floating_point_error(const char* name);

#endif
