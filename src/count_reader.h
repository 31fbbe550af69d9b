// The count reader: the number of terms as the user typed it.
//
// scan_real reads a decimal real from the stream into an extended value;
// read_count narrows it to single precision and stores it in the count.
// Neither puts a character back: the one that ends the number, and all
// behind it, stay unread.
#ifndef SERIES_COUNT_READER_H
#define SERIES_COUNT_READER_H

#include <iosfwd>

#include "extended.h"

// Skips white space (blank, 9 to 13) across lines, then reads
//   [+-] digits [. digits] [(e|E) [+-] digits]
// with at least one digit before the exponent. On a failed scan sets
// failbit (and eofbit when it stopped at end of input) and leaves 0 in
// value; when end of input comes before any non-blank, or the stream was
// not good on entry, leaves value as it was. A magnitude out of range sets
// errno to ERANGE. A mantissa of more digits than the extended format holds
// stops the program with the floating-point overflow message.
std::istream& scan_real(std::istream& is, extended& value);

// Stores the scanned number in n, rounded to single precision, unless the
// stream was not good on entry or the scan failed. A value beyond the
// single-precision range becomes the largest single-precision value of its
// sign, with errno set to ERANGE.
std::istream& read_count(std::istream& is, float& n);

#endif
