// The text-mode stream buffers on real file descriptors.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fd_io.h"
#include "text_streams.h"

namespace {

// A pipe whose ends close with the fixture.
struct pipe_pair {
    int read_end = -1;
    int write_end = -1;
    pipe_pair()
    {
        int fds[2];
        if (::pipe(fds) == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
    ~pipe_pair()
    {
        close_write();
        if (read_end >= 0)
            ::close(read_end);
    }
    void close_write()
    {
        if (write_end >= 0)
            ::close(write_end);
        write_end = -1;
    }
    void put(const std::string& bytes) const
    {
        ASSERT_EQ(::write(write_end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // What is waiting in the pipe now, without blocking.
    std::string waiting() const
    {
        std::string got;
        char chunk[4096];
        pollfd p{read_end, POLLIN, 0};
        while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(read_end, chunk, sizeof chunk);
            if (n <= 0)
                break;
            got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }
};

std::string read_all(std::istream& in)
{
    std::string got;
    for (int c = in.get(); c != EOF; c = in.get())
        got += static_cast<char>(c);
    return got;
}

TEST(TextInput, DropsCarriageReturnsAndStopsAtCtrlZ)
{
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"10\r\n", "10\n"},
        {"\r\r\r", ""},
        {"a\rb\r\rc", "abc"},
        {"12\x1a" "34\n", "12"},
        {"\x1a" "5\n", ""},
        {"\xff\x80\n", "\xff\x80\n"},
        {std::string("1\0" "2", 3), std::string("1\0" "2", 3)},
    };
    for (const auto& c : cases) {
        pipe_pair p;
        p.put(c.bytes);
        p.close_write();
        text_input_buffer buffer(p.read_end);
        std::istream in(&buffer);
        EXPECT_EQ(read_all(in), c.text);
    }
}

TEST(TextInput, ABlockOfCarriageReturnsIsReadAgain)
{
    // A packet socket hands out one write per read, so the first read
    // takes nothing but carriage returns.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    ASSERT_EQ(::write(fds[1], "\r\r", 2), 2);
    ASSERT_EQ(::write(fds[1], "7", 1), 1);
    text_input_buffer buffer(fds[0]);
    EXPECT_EQ(buffer.sgetc(), '7');
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(TextInput, CtrlZEndsTheInputForGood)
{
    pipe_pair p;
    p.put("1\x1a");
    text_input_buffer buffer(p.read_end);
    EXPECT_EQ(buffer.sbumpc(), '1');
    p.put("more\n");
    EXPECT_EQ(buffer.sgetc(), EOF);
    EXPECT_EQ(p.waiting(), "more\n") << "nothing is read after Ctrl-Z";
}

TEST(TextInput, RefillsTakeAtMost512Bytes)
{
    pipe_pair p;
    p.put(std::string(512, 'a') + "bc");
    text_input_buffer buffer(p.read_end);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(buffer.sbumpc(), 'a');
    EXPECT_EQ(p.waiting(), "bc") << "the first refill took 512 bytes";
}

TEST(TextInput, PutBackSurvivesARefill)
{
    pipe_pair p;
    p.put(std::string(512, 'a'));
    text_input_buffer buffer(p.read_end);
    for (int i = 0; i < 512; ++i)
        buffer.sbumpc();
    p.put("b");
    EXPECT_EQ(buffer.sbumpc(), 'b');
    EXPECT_EQ(buffer.sungetc(), 'b');
    EXPECT_EQ(buffer.sungetc(), 'a');
}

TEST(TextOutput, LineFeedsGoOutAsCarriageReturnLineFeed)
{
    pipe_pair p;
    text_output_buffer buffer(p.write_end);
    std::ostream out(&buffer);
    out << "\n\nType\n" << std::string(600, '\n') << "x";
    out.flush();
    std::string expected = "\r\n\r\nType\r\n";
    for (int i = 0; i < 600; ++i)
        expected += "\r\n";
    expected += "x";
    EXPECT_EQ(p.waiting(), expected);
}

TEST(TextOutput, HoldsUpTo512CharactersUntilAFlush)
{
    pipe_pair p;
    text_output_buffer buffer(p.write_end);
    std::ostream out(&buffer);
    out << std::string(512, 'a');
    EXPECT_EQ(p.waiting(), "");
    out << 'b';
    EXPECT_EQ(p.waiting(), std::string(512, 'a'));
    out.flush();
    EXPECT_EQ(p.waiting(), "b");
}

// After a stop at the count the prompt is written again: what went out
// since the last line end, whatever the flushes that carried it, after a
// line end; nothing once that outgrew the buffer's 512 bytes.
TEST(TextOutput, WritesTheLineSinceTheLastLineEndAgain)
{
    const struct {
        std::vector<std::string> flushed;
        std::string again;
    } cases[] = {
        {{"\n\nType the nummber of terms: "}, "\r\nType the nummber of terms: "},
        {{"\n\nType the ", "nummber of terms: "}, "\r\nType the nummber of terms: "},
        {{"a\nb", "\nc"}, "\r\nc"},
        {{"ab\n"}, "\r\n"},
        {{""}, "\r\n"},
        {{std::string(600, 'a')}, ""},
        {{std::string(600, 'a') + "\nok"}, "\r\nok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.again);
        pipe_pair p;
        text_output_buffer buffer(p.write_end);
        std::ostream out(&buffer);
        for (const std::string& piece : c.flushed)
            out << piece << std::flush;
        p.waiting();
        buffer.write_line_again();
        EXPECT_EQ(p.waiting(), c.again);
    }
}

TEST(TextOutput, AFailedWriteMakesTheStreamBad)
{
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    text_output_buffer buffer(full);
    std::ostream out(&buffer);
    out << "\n\nType the nummber of terms: ";
    EXPECT_TRUE(out.good()) << "held in the buffer, not written yet";
    out.flush();
    EXPECT_TRUE(out.bad());
    ::close(full);
}

// The timed read that ends the gap after a key's first byte, on a
// descriptor left non-blocking: nothing within the time is no byte, and the
// flags stay. A read that waited on instead would be ended by the alarm.
TEST(TimedRead, OnAnEmptyNonBlockingPipeGivesNoByte)
{
    pipe_pair p;
    const int flags = ::fcntl(p.read_end, F_GETFL) | O_NONBLOCK;
    ASSERT_EQ(::fcntl(p.read_end, F_SETFL, flags), 0);
    char byte = '-';
    ::alarm(10);
    EXPECT_EQ(read_some(p.read_end, &byte, 1, 50), 0);
    ::alarm(0);
    EXPECT_EQ(byte, '-');
    EXPECT_EQ(::fcntl(p.read_end, F_GETFL), flags);
    EXPECT_EQ(read_error(), 0) << "a time out is no failure";
    p.put("y");
    EXPECT_EQ(read_some(p.read_end, &byte, 1, 50), 1);
    EXPECT_EQ(byte, 'y');
}

} // namespace
