// What the page's look inside the sum must show, from a native build of the
// program's code: for each count given as it would be typed, a line
//   count passes bits value exact
// with the passes of the counter loop, the bits of the sum the program
// prints and that float's exact decimal value, then the exact sum of the
// first floor(count) terms to 13 significant digits, or - past 2^27 terms.
// The exact sum is the terms as written, in long double with a compensated
// sum: another way than the page's.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "count_reader.h"
#include "floating_point.h"
#include "summation.h"

// Not reached: counts of too many digits are not asked for.
void floating_point_error(const char*)
{
    std::fputs("overflow\n", stderr);
    std::exit(3);
}

int main(int argc, char** argv)
{
    for (int a = 1; a < argc; ++a) {
        std::istringstream in(argv[a]);
        float n = 0.0f;
        read_count(in, n);
        float sign = 1.0f;
        float sum = 0.0f;
        sum_series(n, sign, sum);
        std::uint32_t bits;
        std::memcpy(&bits, &sum, sizeof bits);

        // Every float has a finite decimal expansion of at most 149 places.
        char value[200];
        std::snprintf(value, sizeof value, "%.149f", static_cast<double>(sum));
        std::string text = value;
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();

        std::string exact = "-";
        const double terms = n >= 1.0f ? std::floor(static_cast<double>(n)) : 0.0;
        if (terms <= 134217728.0) {
            long double total = 0.0L;
            long double lost = 0.0L;
            const auto last = static_cast<std::uint64_t>(terms);
            for (std::uint64_t k = 1; k <= last; ++k) {
                const long double t = (k % 2 == 1 ? 1.0L : -1.0L) * (3.0L * k - 1.0L) / (4.0L * k + 5.0L);
                const long double y = t - lost;
                const long double next = total + y;
                lost = (next - total) - y;
                total = next;
            }
            char digits[40];
            std::snprintf(digits, sizeof digits, "%.13Lg", total);
            exact = digits;
        }
        std::printf("%s %" PRIu32 " 0x%08" PRIX32 " %s %s\n", argv[a], counter_passes(n), bits, text.c_str(),
                    exact.c_str());
    }
}
