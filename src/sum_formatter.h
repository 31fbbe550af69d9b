// The sum formatter: the text of the sum after the label.
#ifndef SERIES_SUM_FORMATTER_H
#define SERIES_SUM_FORMATTER_H

#include <iosfwd>

// Writes the text of sum into os as one insertion, nothing after it.
void write_sum(std::ostream& os, float sum);

#endif
