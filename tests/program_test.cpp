// The program as a whole, run as a child process on pipes and files: what
// reaches standard output and when, text-mode input, the overflow stop, and
// runs on hostile inputs and outputs.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "sanitized.h"

namespace {

// The program under test, after the words of its launcher (an emulator or
// a wrapper script) when it was built for another machine.
const child::command program = {SERIES_TEST_COMMAND};
const bool launched = program.size() > 1;
const bool windows_program =
    program.back().size() > 4 && program.back().compare(program.back().size() - 4, 4, ".exe") == 0;

// The texts as they reach a file: every line feed as CR LF.
const std::string prompt_out = "\r\n\r\nType the nummber of terms: ";
const std::string label_out = "\r\n\r\nSum of the series: ";
const std::string overflow_message = "Floating point error: Overflow.\r\nAbnormal program termination\r\n";

std::string dialogue(const std::string& sum)
{
    return prompt_out + label_out + sum;
}

std::string repeated(char c, std::size_t count)
{
    return std::string(count, c);
}

// A temporary regular file, removed at once so only the descriptor names it.
struct temp_file {
    int fd = -1;
    temp_file()
    {
        const char* dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/series-program-test-XXXXXX";
        fd = ::mkstemp(&name[0]);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    ~temp_file()
    {
        if (fd >= 0)
            ::close(fd);
    }
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;

    bool write_all(const std::string& text) const
    {
        return ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
    }
    std::string contents() const
    {
        std::string text;
        char block[4096];
        off_t at = 0;
        for (;;) {
            const ssize_t got = ::pread(fd, block, sizeof block, at);
            if (got <= 0)
                return text;
            text.append(block, static_cast<std::size_t>(got));
            at += got;
        }
    }
    // The contents once they reach size bytes, or at the deadline.
    std::string wait_size(std::size_t size, child::seconds limit) const
    {
        const auto until = child::clock::now() + limit;
        std::string text = contents();
        while (text.size() < size && child::clock::now() < until) {
            ::usleep(10000);
            text = contents();
        }
        return text;
    }
};

// Runs the program on standard input text, written at once and then closed
// as at the end of a redirected file, and returns what it wrote.
child::outcome run_on(const std::string& input)
{
    child::process p(program, child::stdio::make_pipe(), child::stdio::make_pipe(), child::stdio::make_pipe(),
                     child::seconds(60));
    p.write_input(input);
    return p.finish();
}

void expect_normal_end(const child::outcome& r)
{
    ASSERT_TRUE(r.ended) << "did not end within the time guard";
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0);
}

void expect_sum(const child::outcome& r, const char* sum)
{
    expect_normal_end(r);
    EXPECT_EQ(r.out, dialogue(sum));
    EXPECT_EQ(r.err, "");
}

// ---------------------------------------------------------------------------
// When output becomes visible. The prompt is written before the count is
// read; the label and the sum only at the end, after the key.

enum class sink { pipe, file };

struct dialogue_case {
    const char* line; // the count line as written in one piece
    const char* why;
};

const dialogue_case key_cases[] = {
    {"10\n", "the count alone"},
    {"10 apples\n", "text after the count stays unread"},
#if !SERIES_TEST_GENERIC_HOST
    {"10\nx", "a byte in the same block as the line goes into cin's buffer, not to the key wait"},
#endif
};

TEST(ProgramDialogue, PromptBeforeTheCountSumOnlyAfterTheKey)
{
    for (const sink where : {sink::pipe, sink::file}) {
        for (const dialogue_case& c : key_cases) {
            SCOPED_TRACE(std::string(where == sink::pipe ? "stdout a pipe, " : "stdout a file, ") + c.why);
            temp_file file;
            ASSERT_GE(file.fd, 0);
            child::process p(program, child::stdio::make_pipe(),
                             where == sink::pipe ? child::stdio::make_pipe() : child::stdio::hand(file.fd),
                             child::stdio::make_pipe(), child::seconds(60));
            ASSERT_TRUE(p.started());
            const auto written = [&](std::size_t at_least) {
                return where == sink::pipe ? p.wait_output(at_least) : file.wait_size(at_least, child::seconds(30));
            };

            // A slow writer: nothing is typed until the prompt is out.
            EXPECT_EQ(written(prompt_out.size()), prompt_out);

            ASSERT_TRUE(p.write_input(c.line));
            // The program now waits for the key with the label and the sum
            // still in cout's buffer.
            EXPECT_TRUE(p.quiet_for(child::milliseconds(300)));
            EXPECT_EQ(written(0), prompt_out);
            EXPECT_TRUE(p.running());

            ASSERT_TRUE(p.write_input("x"));
            // Input stays open: the key alone must end the run.
            const child::outcome r = p.finish(false);
            expect_normal_end(r);
            EXPECT_EQ(where == sink::pipe ? r.out : file.contents(), dialogue("-0.26768"));
            EXPECT_EQ(r.err, "");
        }
    }
}

#if !SERIES_TEST_GENERIC_HOST
// A pipe left non-blocking by an earlier program, written to only once the
// program waits: the count and the key are waited for all the same, and the
// pipe's flags are as they were.
TEST(ProgramDialogue, NonBlockingInputIsWaitedFor)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const int flags = ::fcntl(fds[0], F_GETFL) | O_NONBLOCK;
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, flags), 0);
    {
        child::process p(program, child::stdio::hand(fds[0]), child::stdio::make_pipe(), child::stdio::make_pipe(),
                         child::seconds(60));
        ASSERT_TRUE(p.started());
        EXPECT_EQ(p.wait_output(prompt_out.size()), prompt_out);
        EXPECT_TRUE(p.quiet_for(child::milliseconds(300)));
        EXPECT_TRUE(p.running()) << "took the empty pipe for the end of input";
        EXPECT_EQ(::write(fds[1], "10\n", 3), 3);
        EXPECT_TRUE(p.quiet_for(child::milliseconds(300)));
        EXPECT_TRUE(p.running()) << "did not wait for the key";
        EXPECT_EQ(::write(fds[1], "x", 1), 1);
        expect_sum(p.finish(false), "-0.26768");
    }
    EXPECT_EQ(::fcntl(fds[0], F_GETFL), flags);
    ::close(fds[0]);
    ::close(fds[1]);
}
#endif

// ---------------------------------------------------------------------------
// Text-mode input: carriage returns dropped, Ctrl-Z ends the input, line
// ends are white space, and the count is read across refills.

enum class source { pipe, file };

struct input_case {
    std::string input;
    const char* sum;
    const char* why;
};

const input_case text_cases[] = {
    {"10\r\n", "-0.26768", "CR LF line end"},
    {"1\r0\n", "-0.26768", "a CR inside the number is dropped before the scan sees it"},
    {repeated('\r', 512) + "10\n", "-0.26768", "a first block of nothing but CRs is read again"},
    {repeated('\r', 2000) + "12\n", "-0.274997", "several blocks of CRs"},
    {"1\x1a" "0\n", "0.222222", "Ctrl-Z ends the input: one term"},
    {"\x1a" "10\n", "0", "Ctrl-Z first: no count"},
    {"  \n\x1a", "0", "Ctrl-Z after a blank line: no count"},
    {"12", "-0.274997", "no final line end"},
    {"\n\n   7\n", "0.364239", "two empty lines, then blanks and the count"},
    {"", "0", "empty input"},
    {"-", "0", "a lone minus sign"},
    {repeated(' ', 511) + "12\n", "-0.274997", "the count split over two refills"},
    {repeated('\n', 5000) + "7\n", "0.364239", "many empty lines over several refills"},
    {"abc\n", "0", "not a number"},
    {"1e40\n", "0.431878", "beyond the single-precision range"},
};

TEST(ProgramTextInput, SumForStandardInput)
{
    for (const source from : {source::pipe, source::file}) {
        for (const input_case& c : text_cases) {
            SCOPED_TRACE(std::string(from == source::pipe ? "pipe: " : "file: ") + c.why);
            child::outcome r;
            if (from == source::pipe) {
                r = run_on(c.input);
            } else {
                temp_file file;
                ASSERT_GE(file.fd, 0);
                ASSERT_TRUE(file.write_all(c.input));
                child::process p(program, child::stdio::hand(file.fd), child::stdio::make_pipe(),
                                 child::stdio::make_pipe(), child::seconds(60));
                r = p.finish();
            }
            expect_sum(r, c.sum);
        }
    }
}

// ---------------------------------------------------------------------------
// The count is the number typed, however many digits its text spends on it.

const input_case count_cases[] = {
    {"0e400\n", "0", "a mantissa of zero is zero whatever the exponent"},
    {"-0e400\n", "0", "and keeps its sign"},
    {"1." + repeated('0', 400) + "\n", "0.222222", "a long decimal is its value"},
    {"3." + repeated('0', 320) + "\n", "0.308195", "a long decimal is its value"},
    {"1" + repeated('0', 320) + "e-319\n", "-0.26768", "the mantissa's digits against the exponent"},
    {"1e-400\n", "0", "a value below the range"},
    {"0." + repeated('0', 49319) + "1e493201\n", "0.431878", "the typed exponent counts in full"},
    {"0." + repeated('0', 60000) + "1e600001\n", "0.431878", "the typed exponent counts in full"},
    {"0." + repeated('0', 100000) + "1e100001\n", "0.222222", "the typed exponent against as many digits"},
};

TEST(ProgramCount, TheCountIsTheNumberTyped)
{
    for (const input_case& c : count_cases) {
        SCOPED_TRACE(c.why);
        expect_sum(run_on(c.input), c.sum);
    }
}

// ---------------------------------------------------------------------------
// The overflow stop: a mantissa beyond the extended range ends the program
// with the floating-point message and status 3, cout unflushed.

void expect_overflow_stop(const child::outcome& r)
{
    ASSERT_TRUE(r.ended) << "did not end within the time guard";
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, prompt_out);
    EXPECT_EQ(r.err, overflow_message);
}

struct boundary_case {
    std::string line;
    const char* sum; // nullptr: the program stops
    const char* why;
};

// 10^4932 is below the largest extended value (about 1.19e4932) and
// 10^4933 above it; a string of 9s passes it one digit earlier.
const boundary_case boundaries[] = {
    {"1" + repeated('0', 4932) + "\n", "0.431878", "4,933 digits, 1e4932: stored, then the largest float"},
    {"1" + repeated('0', 4933) + "\n", nullptr, "4,934 digits, 1e4933"},
    {repeated('9', 4932) + "\n", "0.431878", "4,932 nines"},
    {repeated('9', 4933) + "\n", nullptr, "4,933 nines"},
    {repeated('9', 5000) + "\n", nullptr, "5,000 nines"},
    {repeated('0', 10000) + repeated('9', 4932) + "\n", "0.431878", "leading zeros do not grow the mantissa"},
    {"." + repeated('9', 4933) + "\n", nullptr, "fraction digits build the mantissa too"},
    {"0." + repeated('9', 4932) + "\n", "0.222222", "stored: just below 1"},
    {repeated('9', 4932) + "e-5000\n", "0", "stored before the exponent makes it small"},
};

TEST(ProgramOverflow, LongestStoredDigitStringAndFirstThatStops)
{
    for (const boundary_case& c : boundaries) {
        SCOPED_TRACE(c.why);
        const child::outcome r = run_on(c.line);
        if (c.sum) {
            expect_sum(r, c.sum);
        } else {
            expect_overflow_stop(r);
        }
    }
}

// ---------------------------------------------------------------------------
// Hostile runs. Each ends by itself with the expected output and status,
// and keeps a small footprint however large its input.

// Standard input as a stream of pieces, each written `times` over, so that
// hundreds of megabytes go through the pipe without being held here.
struct piece {
    std::string text;
    std::uint64_t times;
};

std::vector<piece> fill(char c, std::uint64_t total)
{
    constexpr std::uint64_t chunk = 65536;
    std::vector<piece> pieces{{std::string(chunk, c), total / chunk}};
    if (total % chunk)
        pieces.push_back({std::string(static_cast<std::size_t>(total % chunk), c), 1});
    return pieces;
}

std::vector<piece> join(std::vector<std::vector<piece>> parts)
{
    std::vector<piece> all;
    for (auto& part : parts) {
        for (auto& p : part)
            all.push_back(std::move(p));
    }
    return all;
}

std::vector<piece> text(std::string t)
{
    return {{std::move(t), 1}};
}

// Bytes of a fixed seed: mt19937's output sequence is the same everywhere.
std::vector<piece> random_bytes(std::uint32_t seed, std::size_t total)
{
    std::mt19937 engine(seed);
    std::string bytes(total, '\0');
    for (char& b : bytes)
        b = static_cast<char>(engine() & 0xFFu);
    return text(std::move(bytes));
}

enum class in_kind { pipe, closed, directory };
enum class out_kind { pipe, full, closed, sealed };

struct hostile_case {
    const char* name;
    in_kind in;
    std::vector<piece> input; // streamed when in is a pipe
    out_kind out;
    std::optional<std::string> stdout_text; // checked when out is a pipe
    std::string stderr_text;
    int status;
    bool reads_all = false; // every byte of the input is taken before the end
};

std::vector<hostile_case> hostile_cases()
{
    // Under a launcher every byte also passes through the emulator, in a
    // sanitized build through the sanitizer's checks, and memory is not
    // checked there: a twentieth of the input still runs far past every
    // block, digit cap and bound the program has.
    const std::uint64_t mb = launched || sanitized ? 50000 : 1000000;
    std::vector<hostile_case> cases;
    cases.push_back({"stdout on /dev/full: a failed run is no success", in_kind::pipe, text("10\n"), out_kind::full,
                     std::nullopt, "series: write error: No space left on device\n", 1});
    cases.push_back({"stdout closed", in_kind::pipe, text("10\n"), out_kind::closed, std::nullopt,
                     "series: write error: Bad file descriptor\n", 1});
    // Write seals are Linux's; through wine a refused write is an error code
    // of wine's choosing.
    if (!windows_program) {
        cases.push_back({"stdout refusing writes with EPERM", in_kind::pipe, text("10\n"), out_kind::sealed,
                         std::nullopt, "series: write error: Operation not permitted\n", 1});
    }
    cases.push_back({"a normal run in a pipe", in_kind::pipe, text("10\n"), out_kind::pipe, dialogue("-0.26768"), "",
                     0});
    cases.push_back({"stdin closed: the output of an empty input, then the failed read", in_kind::closed, {},
                     out_kind::pipe, dialogue("0"), "series: read error: Bad file descriptor\n", 1});
    cases.push_back({"stdin empty: the end of input is no failure", in_kind::pipe, {}, out_kind::pipe, dialogue("0"),
                     "", 0});
    cases.push_back({"stdin a directory: the output of an empty input, then the failed read", in_kind::directory, {},
                     out_kind::pipe, dialogue("0"), "series: read error: Is a directory\n", 1});
    cases.push_back({"stdin closed and stdout on /dev/full: one line for each failure", in_kind::closed, {},
                     out_kind::full, std::nullopt,
                     "series: write error: No space left on device\nseries: read error: Bad file descriptor\n", 1});
    cases.push_back({"0. and 200 MB of zeros: all consumed, a zero mantissa, 0 stored",
                     in_kind::pipe, join({text("0."), fill('0', 200 * mb), text("\n")}), out_kind::pipe,
                     dialogue("0"), "", 0, true});
    cases.push_back({"0. and 200 MB of ones: the mantissa overflows after some 4,933 digits",
                     in_kind::pipe, join({text("0."), fill('1', 200 * mb), text("\n")}), out_kind::pipe,
                     prompt_out, overflow_message, 3});
    cases.push_back({"90 MB of empty lines, then a count", in_kind::pipe, join({fill('\n', 90 * mb), text("7\n")}),
                     out_kind::pipe, dialogue("0.364239"), "", 0, true});
    cases.push_back({"an exponent of 100 MB of digits: E held at its bound, the largest float stored",
                     in_kind::pipe, join({text("1e"), fill('9', 100 * mb), text("\n")}), out_kind::pipe,
                     dialogue("0.431878"), "", 0, true});
    cases.push_back({"a negative exponent of 100 MB of digits: 0 stored", in_kind::pipe,
                     join({text("1e-"), fill('9', 100 * mb), text("\n")}), out_kind::pipe, dialogue("0"), "", 0, true});
    cases.push_back({"1 MB of NUL bytes", in_kind::pipe, fill('\0', 1 * mb), out_kind::pipe, dialogue("0"), "", 0});
    cases.push_back({"a count, then 1 MB of NUL bytes", in_kind::pipe, join({text("10"), fill('\0', 1 * mb)}),
                     out_kind::pipe, dialogue("-0.26768"), "", 0});
    cases.push_back({"a count, then 1 MB of random bytes", in_kind::pipe,
                     join({text("10 "), random_bytes(20240601u, 1 << 20)}), out_kind::pipe, dialogue("-0.26768"),
                     "", 0});
    return cases;
}

// The lines of standard error as the program writes them: on Windows
// each ends in CR LF, as all its output does there.
std::string error_lines(const std::string& text)
{
    if (!windows_program)
        return text;
    std::string lines;
    for (const char c : text) {
        if (c == '\n' && (lines.empty() || lines.back() != '\r'))
            lines += '\r';
        lines += c;
    }
    return lines;
}

// A failed read's reason on Windows is the program's mapping of an error
// code that wine chooses in its own way; the line, its end and the status
// still count.
std::string read_reasons_hidden(std::string text)
{
    if (!windows_program)
        return text;
    const std::string mark = "read error: ";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        at += mark.size();
        text.erase(at, text.find_first_of("\r\n", at) - at);
    }
    return text;
}

struct hostile_run {
    child::outcome r;
    bool all_written = true;
};

hostile_run run_hostile(const hostile_case& c)
{
    int handed_in = -1;
    int handed_out = -1;
    if (c.in == in_kind::directory)
        handed_in = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (c.out == out_kind::full)
        handed_out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (c.out == out_kind::sealed) {
        // A memory file sealed against writing: every write fails with EPERM.
        handed_out = ::memfd_create("sealed", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        EXPECT_EQ(::fcntl(handed_out, F_ADD_SEALS, F_SEAL_WRITE), 0);
    }
    const child::stdio in = c.in == in_kind::pipe        ? child::stdio::make_pipe()
                            : c.in == in_kind::directory ? child::stdio::hand(handed_in)
                                                         : child::stdio::none();
    const child::stdio out = c.out == out_kind::pipe   ? child::stdio::make_pipe()
                             : handed_out >= 0         ? child::stdio::hand(handed_out)
                                                       : child::stdio::none();
    hostile_run run;
    {
        child::process p(program, in, out, child::stdio::make_pipe(), child::seconds(600));
        if (c.in == in_kind::pipe) {
            for (const piece& part : c.input) {
                for (std::uint64_t k = 0; run.all_written && k < part.times; ++k)
                    run.all_written = p.write_input(part.text);
            }
        }
        run.r = p.finish();
    }
    if (handed_in >= 0)
        ::close(handed_in);
    if (handed_out >= 0)
        ::close(handed_out);
    return run;
}

TEST(ProgramHostile, EndsByItselfWithTheExpectedResult)
{
    for (const hostile_case& c : hostile_cases()) {
        SCOPED_TRACE(c.name);
        const hostile_run run = run_hostile(c);
        const child::outcome& r = run.r;
        ASSERT_TRUE(r.ended) << "did not end within the time guard";
        EXPECT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.status, c.status);
        if (c.stdout_text) {
            EXPECT_EQ(r.out, *c.stdout_text);
        }
        EXPECT_EQ(read_reasons_hidden(r.err), read_reasons_hidden(error_lines(c.stderr_text)));
        if (c.reads_all) {
            EXPECT_TRUE(run.all_written) << "the program stopped reading before the end of its input";
        }
        // Sanitizer runtimes and emulators take far more than the program
        // itself.
        if (!sanitized && !launched) {
            EXPECT_LT(r.max_rss_kb, 8 * 1024) << "peak resident memory in KiB";
        }
        std::printf("%s: peak resident %ld KiB\n", c.name, r.max_rss_kb);
    }
}

// Standard output a pipe whose reader has gone before the first write: on
// POSIX the program dies of SIGPIPE, as programs in a shell pipeline do;
// Windows has no such signal, and the failed write is reported.
TEST(ProgramHostile, AClosedPipeOnStandardOutput)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    child::outcome r;
    {
        child::process p(program, child::stdio::make_pipe(), child::stdio::hand(fds[1]), child::stdio::make_pipe(),
                         child::seconds(60));
        ::close(fds[1]);
        p.write_input("10\n");
        r = p.finish();
    }
    ASSERT_TRUE(r.ended) << "did not end within the time guard";
    if (windows_program) {
        EXPECT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "series: write error: Broken pipe\r\n");
    } else {
        EXPECT_FALSE(r.exited) << "status " << r.status;
        EXPECT_EQ(r.signal, SIGPIPE);
        EXPECT_EQ(r.err, "");
    }
}

// Random bytes from the start: whatever the first of them is, the run ends
// normally and writes the dialogue with some sum, or stops at a mantissa
// overflow only if the bytes hold thousands of digits in a row.
TEST(ProgramHostile, RandomBytesFromTheStart)
{
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        hostile_case c{"random", in_kind::pipe, random_bytes(seed, 1 << 16), out_kind::pipe, std::nullopt, "", 0};
        const child::outcome r = run_hostile(c).r;
        expect_normal_end(r);
        EXPECT_EQ(r.out.compare(0, prompt_out.size() + label_out.size(), prompt_out + label_out), 0) << r.out;
        EXPECT_GT(r.out.size(), prompt_out.size() + label_out.size());
        EXPECT_EQ(r.err, "");
    }
}

} // namespace
