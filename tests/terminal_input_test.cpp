// The terminal's input without a terminal: bytes as they arrive, in bursts,
// against the count the program reads, the key and what is left for the
// next program (terminal_pty_test.cpp: on a real pseudo-terminal).
#include <algorithm>
#include <istream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "count_reader.h"
#include "terminal_input.h"
#include "text_streams.h"

namespace {

using namespace std::string_literals;

// A terminal whose queue gets the bursts one after another: a burst comes
// once the queue is empty and a read waits, so no read spans two; in the
// gap stage it comes too late, and the read gives nothing. An empty burst
// is Ctrl-D at a line's start: that read gives 0.
class bursts final : public terminal_source {
public:
    bursts(std::vector<std::string> arriving, bool utf8, std::size_t most = 1)
        : terminal_source(most), arriving_(std::move(arriving)), utf8_(utf8)
    {
    }

    bool enter(stage) override { return true; }
    long read(char* data, std::size_t size, stage now) override
    {
        if (queue_.empty()) {
            if (next_ == arriving_.size())
                return 0;
            queue_ = arriving_[next_++];
            if (now == gap || queue_.empty())
                return 0;
        }
        const std::size_t taken = std::min(size, queue_.size());
        queue_.copy(data, taken);
        queue_.erase(0, taken);
        return static_cast<long>(taken);
    }
    bool utf8() const override { return utf8_; }

    std::string unread() const
    {
        std::string left = queue_;
        for (std::size_t i = next_; i < arriving_.size(); ++i)
            left += arriving_[i];
        return left;
    }

private:
    std::vector<std::string> arriving_;
    bool utf8_;
    std::size_t next_ = 0;
    std::string queue_;
};

std::string blanks(std::size_t count)
{
    return std::string(count, ' ');
}

// The program's reading: the count through cin's buffer, then the key.
struct run_result {
    float count = 0;
    int key = -1;
};

run_result run(terminal_input& input)
{
    text_input_buffer buffer(input);
    std::istream in(&buffer);
    run_result r;
    read_count(in, r.count);
    input.start_key_wait();
    r.key = input.read_key();
    return r;
}

TEST(TerminalInput, TakesTheCountsLineAndTheKeyAndNoMore)
{
    const struct {
        std::vector<std::string> arriving;
        bool utf8;
        float count;
        int key;
        std::string left;
        const char* why;
    } cases[] = {
        {{"10\r5echo MARK42\r"}, true, 10, '5', "echo MARK42\r", "typed ahead under a line editor: the shell's command stays"},
        {{"10\rq20\rq30\rq"}, true, 10, 'q', "20\rq30\rq", "a loop's three runs typed at once: the next run's lines stay"},
        {{"10\n", "5"}, true, 10, '5', "", "the key after the line"},
        {{"10\n5x"}, true, 10, '5', "x", "the key typed ahead with the line"},
        {{"10\r\n5x"}, true, 10, '5', "x", "CR LF is one line end"},
        {{"10\r", "\n5x"}, true, 10, '5', "x", "CR LF split between reads is still one line end, no key"},
        {{"\r", "\n", "\r\n  7\n", "x"}, true, 7, 'x', "", "empty lines before the count"},
        {{"12abc\n", "q"}, true, 12, 'q', "", "text after the count is the count's line"},
        {{"7" + blanks(520) + "\n", "X"}, true, 7, 'X', "", "a line longer than cin's buffer is wholly the count's"},
        {{"7" + blanks(511) + "Xecho LEAKED\n", "q"}, true, 7, 'q', "", "what follows the buffer's 512 bytes is the count's"},
        {{blanks(600) + "9\n", "q"}, true, 9, 'q', "", "a count after 600 blanks"},
        {{"12\x1a" "3\r4\n"}, true, 12, '4', "\n", "Ctrl-Z ends the input and the rest of its line"},
        {{"12", "", "x"}, true, 12, 'x', "", "Ctrl-D after the count ends it"},
        {{"", "x"}, true, 0, 'x', "", "Ctrl-D first: no count, the key after it"},
        {{"10\n"}, true, 10, 0, "", "the end of input at the wait"},
        {{"10\n", "\xc3\xa9" "echo"}, true, 10, 0xc3, "echo", "a UTF-8 character is one key"},
        {{"10\n", "\xe2\x82\xac" "echo"}, true, 10, 0xe2, "echo", "three UTF-8 bytes"},
        {{"10\n", "\xc3\xa9" "echo"}, false, 10, 0xc3, "\xa9" "echo", "in a single-byte charset each byte is a key"},
        {{"10\n", "\xe9" "echo"}, true, 10, 0xe9, "cho", "a Latin-1 byte: the next, no continuation, ends the key"},
        {{"10\n", "\xf0\x9f" "\xc3\xa9"}, true, 10, 0xf0, "\xa9", "a lead byte ends a character cut short"},
        {{"10\n", "\x1b[1;5A" "echo"}, true, 10, 0, "echo", "a cursor key's sequence"},
        {{"10\n", "\x1bOP" "echo"}, true, 10, 0, "echo", "SS3"},
        {{"10\n", "\x1b[[A" "echo"}, true, 10, 0, "echo", "the Linux console's F1"},
        {{"10\n", "\x1b\xc3\xa9" "echo"}, true, 10, 0, "echo", "Alt with a UTF-8 character"},
        {{"10\n", "\x1b", "echo"}, true, 10, 27, "echo", "a lone Esc: nothing came within the gap"},
        {{"10\n", "\x1b[1", ";5A"}, true, 10, 0, ";5A", "a sequence cut short by the gap ends there"},
        {{"1\0" "0\n"s, "5"}, true, 1, '5', "", "a NUL (Ctrl-@) in the count's line is a byte like any other"},
        {{"1\0" "2\n"s, "5"}, true, 1, '5', "", "a NUL ends no line"},
        {{"7" + blanks(511) + "\0" "echo\n"s, "q"}, true, 7, 'q', "", "a NUL past cin's buffer is the count's line too"},
        {{"10\n", "\0" "echo"s}, true, 10, 0, "echo", "a NUL is a key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        bursts terminal(c.arriving, c.utf8);
        terminal_input input(terminal);
        const run_result r = run(input);
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(r.key, c.key);
        EXPECT_EQ(terminal.unread(), c.left);
    }
}

// The Windows console hands over a line per read and keeps the rest; what
// a read gave after the line is held for the key wait.
TEST(TerminalInput, ReadsOfALineHoldTheRestForTheKeyWait)
{
    const struct {
        std::vector<std::string> arriving;
        std::string held;
    } cases[] = {
        {{"10\r5x"}, "5x"},
        {{"10\r\n5x"}, "5x"},
        {{"10\r\n"}, ""},
        {{"10\r", "\n5"}, ""},
    };
    for (const auto& c : cases) {
        bursts terminal(c.arriving, false, 512);
        terminal_input input(terminal);
        text_input_buffer buffer(input);
        std::istream in(&buffer);
        float count = 0;
        read_count(in, count);
        EXPECT_EQ(count, 10);
        std::string held;
        for (int b = input.take_held(); b >= 0; b = input.take_held())
            held += static_cast<char>(b);
        EXPECT_EQ(held, c.held) << ::testing::PrintToString(c.arriving);
    }
}

} // namespace
