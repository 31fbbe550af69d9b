// The sum formatter's texts over the binary32 values of its scope, as
// digests to compare between two builds: the web build, whose library has
// no floating-point to_chars, and a native one, which has it.
//
//   sum_texts [STRIDE [SHARD SHARDS]]
//
// Every STRIDE-th value (1: all of them) of each binade from 2^-30 to 2^24,
// which holds every magnitude from 10^-9 to 10^7, both signs, and the two
// zeros. One line per sign and binade: the sign, the binade's first bits,
// the count and the FNV-1a digest of the texts, each followed by a line
// feed. Binades whose index leaves the remainder SHARD on division by
// SHARDS only, so that processes can share the work.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <streambuf>

#include "sum_formatter.h"

namespace {

// The text of one value, in a fixed area: no allocation per value.
class text_area : public std::streambuf {
public:
    text_area() { clear(); }
    void clear() { setp(text_, text_ + sizeof text_); }
    const char* data() const { return pbase(); }
    std::size_t size() const { return static_cast<std::size_t>(pptr() - pbase()); }

private:
    char text_[64];
};

struct digest {
    std::uint64_t count = 0;
    std::uint64_t hash = 0xcbf29ce484222325u;

    void add(const char* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
            step(static_cast<unsigned char>(data[i]));
        step('\n');
        ++count;
    }
    void step(unsigned char c) { hash = (hash ^ c) * 0x100000001b3u; }
};

float from_bits(std::uint32_t b)
{
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint32_t stride = argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1;
    const unsigned shard = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 0;
    const unsigned shards = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1;
    if (stride == 0 || shards == 0 || shard >= shards) {
        std::fputs("usage: sum_texts [STRIDE [SHARD SHARDS]]\n", stderr);
        return 2;
    }
    text_area area;
    std::ostream os(&area);
    const auto text_of = [&](digest& d, std::uint32_t b) {
        area.clear();
        write_sum(os, from_bits(b));
        d.add(area.data(), area.size());
    };
    if (shard == 0) {
        digest zeros;
        text_of(zeros, 0);
        text_of(zeros, 0x80000000u);
        std::printf("0 zero %" PRIu64 " %016" PRIx64 "\n", zeros.count, zeros.hash);
    }
    // Biased exponents 97 (2^-30) to 150 (2^23).
    for (std::uint32_t exponent = 97; exponent <= 150; ++exponent) {
        if (exponent % shards != shard)
            continue;
        for (const std::uint32_t sign : {0u, 0x80000000u}) {
            digest d;
            const std::uint32_t first = sign | exponent << 23;
            for (std::uint32_t m = 0; m < 0x800000u; m += stride)
                text_of(d, first + m);
            std::printf("%c %08" PRIx32 " %" PRIu64 " %016" PRIx64 "\n", sign != 0 ? '-' : '+', first, d.count,
                        d.hash);
        }
    }
    return 0;
}
