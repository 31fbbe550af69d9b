// The sum formatter: the text of the sum after the label.
#ifndef SERIES_SUM_FORMATTER_H
#define SERIES_SUM_FORMATTER_H

#include <iosfwd>

// Writes the text of sum into os as one insertion, nothing after it: "-"
// for a value below zero, then the magnitude rounded to nearest on its
// exact value.
//   - 0 (either sign): "0".
//   - 10^-4 <= |sum| < 10^7: plain form, six decimals, e.g. 0.012346.
//   - 10^-9 <= |sum| < 10^-4: exponent form, seven significant digits and a
//     two-digit exponent, e.g. 1.234568e-05.
// Trailing zeros of the decimals are dropped, and the point with them when
// none remains. The form is chosen on the exact value, before rounding.
// Other magnitudes: the exponent form likewise (1e+07, 1.401298e-45);
// infinities "inf" and "-inf"; NaN "nan", whatever its sign bit.
// Nothing is written when os is not good. A failing write sets badbit and
// ends the insertion; with unitbuf, os is flushed once, at the end. The
// field width is neither applied nor reset.
void write_sum(std::ostream& os, float sum);

#endif
