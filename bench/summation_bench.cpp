// The summation for the largest count whose loops end, beside a bare loop
// that adds every term (3k - 1)/(4k + 5) in binary64 and stores each sum
// to binary32.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "summation.h"

namespace {

void program_summation(benchmark::State& state)
{
    for (auto _ : state) {
        float sign = 1.0f, sum = 0.0f;
        // Through a volatile, so the count is not known at compile time.
        volatile float count = 16777214.0f;
        const float n = count;
        sum_series(n, sign, sum);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(program_summation)->Unit(benchmark::kMillisecond);

void bare_loop(benchmark::State& state)
{
    for (auto _ : state) {
        volatile std::uint32_t count = 16777214;
        const std::uint32_t last = count;
        float sum = 0.0f;
        double sign = 1.0;
        for (std::uint32_t k = 1; k <= last; ++k) {
            const double term = static_cast<double>(3 * k - 1) / static_cast<double>(4 * k + 5);
            sum = static_cast<float>(term * sign + static_cast<double>(sum));
            sign = -sign;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(bare_loop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
