// The page's look inside the sum, exported from the program's module beside
// main: the count read from the bytes the program read, and the partial
// sums after chosen numbers of passes. Both run the program's own code (the
// count reader, the summation's passes), so the last partial sum has the
// printed sum's bits; main's loop is untouched.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include <emscripten.h>

#include "count_reader.h"
#include "summation.h"

extern "C" {

// The count in the bytes the program read before its key wait, read as the
// program read them, and the passes of the counter loop it gives.
EMSCRIPTEN_KEEPALIVE float series_count(const char* bytes, std::size_t size)
{
    std::istringstream in(std::string(bytes, size));
    float n = 0.0f;
    read_count(in, n);
    return n;
}

EMSCRIPTEN_KEEPALIVE std::uint32_t series_passes(float n)
{
    return counter_passes(n);
}

// Replaces each of the ascending pass counts ks[0 .. size) with the bits of
// the sum after that many passes.
EMSCRIPTEN_KEEPALIVE void series_partial_sums(std::uint32_t* ks, std::size_t size)
{
    float sign = 1.0f;
    float sum = 0.0f;
    std::uint32_t done = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (ks[i] > done)
            add_terms(done + 1, ks[i], sign, sum);
        done = ks[i];
        std::memcpy(&ks[i], &sum, sizeof sum);
    }
}

} // extern "C"
