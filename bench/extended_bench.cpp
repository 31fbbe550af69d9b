// The arithmetic of reading a 20-digit count, the count reader's own steps,
// in long double (the x87 hardware on x86) beside soft_extended: 20 steps
// of M = M * 10 + digit with the overflow test, 10^10 built by repeated
// squaring, one division and the narrowing to single precision.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "decimal_conversion.h"
#include "extended.h"
#include "soft_extended.h"

namespace {

// "1234567890.1234567890": the digits, then E = -10.
template <typename T>
float read(const char* digits, std::int32_t e)
{
    T m = static_cast<T>(0);
    for (const char* c = digits; *c != '\0'; ++c) {
        if (!append_digit(m, static_cast<int>(*c - '0')))
            return 0.0f;
    }
    return narrow(scale(m, e));
}

char digits[] = "12345678901234567890";

template <typename T>
void read_count_arithmetic(benchmark::State& state)
{
    std::int32_t e = -10;
    for (auto _ : state) {
        // Neither the digits nor the exponent are known to the compiler.
        benchmark::DoNotOptimize(digits);
        benchmark::DoNotOptimize(e);
        benchmark::DoNotOptimize(read<T>(digits, e));
    }
}
BENCHMARK_TEMPLATE(read_count_arithmetic, long double);
BENCHMARK_TEMPLATE(read_count_arithmetic, soft_extended);

} // namespace

BENCHMARK_MAIN();
