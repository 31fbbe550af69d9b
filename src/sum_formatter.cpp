#include "sum_formatter.h"

#include <ostream>

// Placeholder: the stream's own insertion until the formatter lands.
void write_sum(std::ostream& os, float sum)
{
    os << sum;
}
