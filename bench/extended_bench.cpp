// The arithmetic of reading a 20-digit count, as the count reader does it,
// in long double (the x87 hardware on x86) beside soft_extended: 20 steps of
// m = m * 10 + digit with the overflow test, 10^10 built by repeated
// squaring, one division and the narrowing to single precision.
#include <cfloat>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "soft_extended.h"

namespace {

bool overflowed(long double x)
{
    return x > LDBL_MAX || x < -LDBL_MAX;
}

bool overflowed(soft_extended x)
{
    return is_infinite(x);
}

template <typename T>
double power_of_ten(std::uint32_t count)
{
    double p = 1.0;
    double factor = 10.0;
    while (count > 0) {
        if (count & 1u)
            p = static_cast<double>(static_cast<T>(p) * static_cast<T>(factor));
        count >>= 1;
        if (count > 0)
            factor = static_cast<double>(static_cast<T>(factor) * static_cast<T>(factor));
    }
    return p;
}

// "1234567890.1234567890": the digits, then E = -10.
template <typename T>
float read(const char* digits, std::int32_t e)
{
    const T ten = static_cast<T>(10);
    T m = static_cast<T>(0);
    for (const char* c = digits; *c != '\0'; ++c) {
        m = m * ten;
        m = m + static_cast<T>(static_cast<int>(*c - '0'));
        if (overflowed(m))
            return 0.0f;
    }
    const std::uint32_t count = static_cast<std::uint32_t>(e < 0 ? -e : e);
    const T p = static_cast<T>(power_of_ten<T>(count));
    const T value = e < 0 ? m / p : m * p;
    const T limit = static_cast<T>(FLT_MAX);
    if (value > limit)
        return FLT_MAX;
    if (value < -limit)
        return -FLT_MAX;
    return static_cast<float>(value);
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
