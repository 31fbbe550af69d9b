// The count reader on string streams: what is stored, the stream state, errno
// and the character left unread.
#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "float_bits.h"

#include "count_reader.h"

namespace {

constexpr std::uint32_t untouched = 0x7FC0DEAD; // a NaN nothing can store
constexpr int none = -1;                        // end of input is next
constexpr auto clear = std::ios_base::goodbit;
constexpr auto fail = std::ios_base::failbit;
constexpr auto eof_fail = std::ios_base::eofbit | std::ios_base::failbit;

struct entry_case {
    std::string text;
    std::uint32_t n_bits; // untouched when nothing is stored
    std::ios_base::iostate state;
    int error;            // errno afterwards, 0 when left alone
    int next;             // next unread character
};

const entry_case entries[] = {
    {"10\n", 0x41200000, clear, 0, '\n'},
    {"\n\n   7\n", 0x40E00000, clear, 0, '\n'},
    {"\t\v\f\r 7\n", 0x40E00000, clear, 0, '\n'},
    // Blanks are 9 to 13 and 32 only: their neighbours are no blank.
    {"\b7\n", untouched, fail, 0, '\b'},
    {"\x0e" "7\n", untouched, fail, 0, 0x0e},
    {"2.5\n", 0x40200000, clear, 0, '\n'},
    {"-3\n", 0xC0400000, clear, 0, '\n'},
    {"+5\n", 0x40A00000, clear, 0, '\n'},
    {"007\n", 0x40E00000, clear, 0, '\n'},
    {".5\n", 0x3F000000, clear, 0, '\n'},
    {"5.\n", 0x40A00000, clear, 0, '\n'},
    {"1e3\n", 0x447A0000, clear, 0, '\n'},
    {"1E+2\n", 0x42C80000, clear, 0, '\n'},
    {"1e-2\n", 0x3C23D70A, clear, 0, '\n'},
    {"1.2.3\n", 0x3F99999A, clear, 0, '.'},
    {"12abc\n", 0x41400000, clear, 0, 'a'},
    {"1,5\n", 0x3F800000, clear, 0, ','},
    {"1 2\n", 0x3F800000, clear, 0, ' '},
    {"0x1A\n", 0x00000000, clear, 0, 'x'},
    {"16777217\n", 0x4B800000, clear, 0, '\n'},
    {"123456789012345678901234567890\n", 0x6FC77488, clear, 0, '\n'},
    {"1e40\n", 0x7F7FFFFF, clear, ERANGE, '\n'},
    {"-1e40\n", 0xFF7FFFFF, clear, ERANGE, '\n'},
    {"3.4028235e38\n", 0x7F7FFFFF, clear, ERANGE, '\n'},
    {"3.40282347e38\n", 0x7F7FFFFF, clear, ERANGE, '\n'},
    {"3.4028234e38\n", 0x7F7FFFFF, clear, 0, '\n'},
    {"1e400\n", 0x7F7FFFFF, clear, ERANGE, '\n'},
    // A mantissa of zero is zero, with the text's sign, whatever E.
    {"0e400\n", 0x00000000, clear, 0, '\n'},
    {"-0e400\n", 0x80000000, clear, 0, '\n'},
    {"0e-400\n", 0x00000000, clear, 0, '\n'},
    {"-0.000e-99999\n", 0x80000000, clear, 0, '\n'},
    {"0.1e309\n", 0x7F7FFFFF, clear, ERANGE, '\n'},
    {"1e308\n", 0x7F7FFFFF, clear, ERANGE, '\n'},
    {"1e-40\n", 0x000116C2, clear, 0, '\n'},
    {"1e-50\n", 0x00000000, clear, 0, '\n'},
    {"1e-307\n", 0x00000000, clear, 0, '\n'},
    // Below -307, E takes the powers of ten M holds (one rounded division
    // by 10 each) until it is -307 or M is below 1: then the value really
    // is out of range.
    {"1e-308\n", 0x00000000, clear, 0, '\n'},
    {"10e-308\n", 0x00000000, clear, 0, '\n'},
    {"1e-309\n", 0x00000000, clear, ERANGE, '\n'},
    {"0.5e-310\n", 0x00000000, clear, ERANGE, '\n'},
    {"1e-400\n", 0x00000000, clear, ERANGE, '\n'},
    // Just above the halfway point between 1.99999988 and 2, with E at its
    // bound: M is divided by 10^307 at once. One rounded division by 10
    // more, before it, gives 1.99999988.
    {"1.99999994039535620460937500" + std::string(307 - 26, '0') + "\n", 0x40000000, clear, 0, '\n'},
    {"1." + std::string(400, '0') + "\n", 0x3F800000, clear, 0, '\n'},
    {"3." + std::string(320, '0') + "\n", 0x40400000, clear, 0, '\n'},
    {"-3." + std::string(320, '0') + "\n", 0xC0400000, clear, 0, '\n'},
    {"1" + std::string(320, '0') + "e-319\n", 0x41200000, clear, 0, '\n'},
    {"1" + std::string(4000, '0') + "e-4000\n", 0x3F800000, clear, 0, '\n'},
    {"1" + std::string(4000, '0') + "e-3000\n", 0x7F7FFFFF, clear, ERANGE, '\n'},
    {"-1e-400\n", 0x80000000, clear, ERANGE, '\n'},
    {"-0\n", 0x80000000, clear, 0, '\n'},
    // Leading zeros of the exponent are digits that add nothing.
    {"1e0000000000000000000000000000002\n", 0x42C80000, clear, 0, '\n'},
    {"1e-0000000000000000000000000000002\n", 0x3C23D70A, clear, 0, '\n'},
    {"1e999999999999999999999999\n", 0x7F7FFFFF, clear, ERANGE, '\n'},
    // The typed exponent counts in full against the fraction digits.
    {"0." + std::string(49319, '0') + "1e493201\n", 0x7F7FFFFF, clear, ERANGE, '\n'},
    {"0." + std::string(60000, '0') + "1e600001\n", 0x7F7FFFFF, clear, ERANGE, '\n'},
    {"0." + std::string(100000, '0') + "1e100001\n", 0x3F800000, clear, 0, '\n'},
    {"0." + std::string(100000, '0') + "1e100003\n", 0x42C80000, clear, 0, '\n'},
    {"-0." + std::string(100000, '0') + "1e-99999999999999\n", 0x80000000, clear, ERANGE, '\n'},
    // Rounded twice, to 64 bits and then to 24: the text lies above the
    // halfway point 16777217, the 64-bit value lands on it, and the tie
    // goes to even. A single rounding would give 16777218.
    {"16777217.00000000000001\n", 0x4B800000, clear, 0, '\n'},
    {"12", 0x41400000, clear, 0, none},
    {"abc\n", untouched, fail, 0, 'a'},
    {"inf\n", untouched, fail, 0, 'i'},
    {"nan\n", untouched, fail, 0, 'n'},
    {"- 5\n", untouched, fail, 0, ' '},
    {"+-5\n", untouched, fail, 0, '-'},
    {".\n", untouched, fail, 0, '\n'},
    {"e5\n", untouched, fail, 0, 'e'},
    {"12e\n", untouched, fail, 0, '\n'},
    {"12e+x\n", untouched, fail, 0, 'x'},
    {"12e", untouched, eof_fail, 0, none},
    {"-", untouched, eof_fail, 0, none},
    {"", untouched, eof_fail, 0, none},
    {"\n\n  \n", untouched, eof_fail, 0, none},
    {"\x80" "5\n", untouched, fail, 0, 0x80},
};

TEST(CountReader, EntriesAsTyped)
{
    for (const entry_case& c : entries) {
        std::istringstream in(c.text);
        float n;
        std::memcpy(&n, &untouched, sizeof n);
        errno = 0;
        read_count(in, n);
        const int error = errno;
        EXPECT_EQ(bits(n), c.n_bits) << '"' << c.text << '"';
        EXPECT_EQ(in.rdstate(), c.state) << '"' << c.text << '"';
        EXPECT_EQ(error, c.error) << '"' << c.text << '"';
        EXPECT_EQ(in.rdbuf()->sgetc(), c.next == none ? EOF : c.next) << '"' << c.text << '"';
    }
}

TEST(CountReader, LongInputsAreReadToTheirEnd)
{
    const struct {
        std::string text;
        std::uint32_t n_bits;
        int error;
    } cases[] = {
        // 4,900 digits: M stays finite, the value is beyond any float.
        {std::string(4900, '9'), 0x7F7FFFFF, ERANGE},
        // The largest 4,933-digit string that M holds (found with the
        // x87): 0x7FFE:FFFFFFFFFFFFFFF6, ten places below the largest
        // finite, which no string of digits reaches. The next string stops
        // the program (below).
        {"118973149535723176484" + std::string(4912, '9'), 0x7F7FFFFF, ERANGE},
        // A fraction too long to matter: E far below -307.
        {"0." + std::string(100000, '0') + "1", 0x00000000, ERANGE},
        // An exponent of many digits: E stops at its bound.
        {"1e" + std::string(100000, '9'), 0x7F7FFFFF, ERANGE},
        {"1e-" + std::string(100000, '9'), 0x00000000, ERANGE},
        // Ten million fraction digits, offset in full by the exponent.
        {"0." + std::string(10000000, '0') + "1e10000003", 0x42C80000, 0},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text + "x");
        float n = 1.0f;
        errno = 0;
        read_count(in, n);
        EXPECT_EQ(bits(n), c.n_bits) << c.text.size();
        EXPECT_EQ(errno, c.error) << c.text.size();
        EXPECT_EQ(in.rdstate(), clear) << c.text.size();
        EXPECT_EQ(in.rdbuf()->sgetc(), 'x') << c.text.size();
    }
}

TEST(CountReader, ScanFailureLeavesZeroInTheExtendedResult)
{
    std::istringstream in("+x");
    extended value = static_cast<extended>(5);
    scan_real(in, value);
    EXPECT_TRUE(value == static_cast<extended>(0));
    EXPECT_EQ(in.rdstate(), fail);

    std::istringstream blank("   ");
    value = static_cast<extended>(5);
    scan_real(blank, value);
    EXPECT_TRUE(value == static_cast<extended>(5));
    EXPECT_EQ(blank.rdstate(), eof_fail);
}

// Counts the flushes of the stream the reader is tied to.
class sync_counter : public std::streambuf {
public:
    int syncs = 0;

protected:
    int sync() override
    {
        ++syncs;
        return 0;
    }
};

TEST(CountReader, FlushesTheTiedStreamOnEveryEntry)
{
    sync_counter counter;
    std::ostream tied(&counter);
    std::istringstream in("7\n");
    in.tie(&tied);
    float n = 0.0f;
    read_count(in, n);
    EXPECT_EQ(counter.syncs, 1);
    // Characters already waiting change nothing: the flush still comes.
    read_count(in, n);
    EXPECT_EQ(counter.syncs, 2);
}

TEST(CountReader, ReadsNothingFromAStreamAlreadyFailed)
{
    for (const std::ios_base::iostate state : {std::ios_base::eofbit, std::ios_base::failbit, std::ios_base::badbit}) {
        sync_counter counter;
        std::ostream tied(&counter);
        std::istringstream in("7\n");
        in.tie(&tied);
        in.setstate(state);
        float n = 3.0f;
        read_count(in, n);
        EXPECT_EQ(n, 3.0f);
        EXPECT_EQ(in.rdstate(), state);
        EXPECT_EQ(counter.syncs, 0);
        EXPECT_EQ(in.rdbuf()->sgetc(), '7');
    }
}

TEST(CountReaderDeathTest, AMantissaBeyondTheExtendedRangeStopsTheProgram)
{
    // On Windows GoogleTest reads a dead child's standard error in text
    // mode, which drops the CR of each CR LF; the program tests see the bytes.
#ifdef _WIN32
    const std::string line_end = "\n";
#else
    const std::string line_end = "\r\n";
#endif
    const std::string message =
        "Floating point error: Overflow\\." + line_end + "Abnormal program termination" + line_end;
    for (const std::string& digits : {std::string(5000, '9'), "0." + std::string(5000, '9'),
                                      "118973149535723176485" + std::string(4912, '0')}) {
        EXPECT_EXIT(
            {
                std::istringstream in(digits);
                float n = 0.0f;
                read_count(in, n);
            },
            ::testing::ExitedWithCode(3), message);
    }
}

} // namespace
