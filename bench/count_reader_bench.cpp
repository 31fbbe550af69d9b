// The count reader on long inputs: a count of thousands of digits through a
// string stream, and white space by the hundred megabytes through the whole
// program. Both should take time in proportion to the input and memory
// that does not grow with it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "child_process.h"
#include "count_reader.h"

namespace {

void long_count(benchmark::State& state)
{
    const std::string digits(static_cast<std::size_t>(state.range(0)), '7');
    for (auto _ : state) {
        std::istringstream in(digits);
        float n = 0.0f;
        read_count(in, n);
        benchmark::DoNotOptimize(n);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(long_count)->Arg(1225)->Arg(2450)->Arg(4900)->Complexity(benchmark::oN);

// A file of `megabytes` of blank lines and blanks, then the count 10.
int white_space_file(std::int64_t megabytes)
{
    char name[] = "/tmp/series-bench-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return -1;
    ::unlink(name);
    std::string chunk(1 << 20, ' ');
    for (std::size_t i = 0; i < chunk.size(); i += 64)
        chunk[i] = '\n';
    for (std::int64_t i = 0; i < megabytes; ++i) {
        if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
            return -1;
    }
    if (::write(fd, "10\n", 3) != 3)
        return -1;
    return fd;
}

void white_space_through_the_program(benchmark::State& state)
{
    const int fd = white_space_file(state.range(0));
    if (fd < 0) {
        state.SkipWithError("cannot write the input file");
        return;
    }
    long peak_kb = 0;
    for (auto _ : state) {
        ::lseek(fd, 0, SEEK_SET);
        child::process p(child::command{SERIES_PROGRAM}, child::stdio::hand(fd), child::stdio::make_pipe(),
                         child::stdio::make_pipe(), child::seconds(120));
        const child::outcome o = p.finish();
        if (!o.exited || o.status != 0 || o.out.find("-0.26768") == std::string::npos) {
            state.SkipWithError("the program did not give the sum for 10");
            break;
        }
        if (o.max_rss_kb > peak_kb)
            peak_kb = o.max_rss_kb;
    }
    ::close(fd);
    state.counters["peak_rss_kb"] = static_cast<double>(peak_kb);
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) << 20);
}
BENCHMARK(white_space_through_the_program)
    ->Arg(25)->Arg(50)->Arg(100)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
