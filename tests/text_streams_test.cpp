// The text-mode stream buffers on real file descriptors.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include <istream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "fd_io.h"
#include "text_streams.h"
#include "type_ahead.h"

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

// A pseudo-terminal in line mode as a line editor leaves it when keys were
// typed ahead under it: Enter arrives as CR, not translated to LF. A line
// goes to the reader when its LF is written, CRs and all, in one read. The
// reading end does not block: a read past what was typed is end of input.
struct pseudo_terminal {
    int master = -1;
    int slave = -1;
    pseudo_terminal()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios modes;
        if (slave < 0 || ::tcgetattr(slave, &modes) != 0)
            return;
        modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
        // No echo to read back; Ctrl-Z is a byte, not a suspend.
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ISIG);
        ::tcsetattr(slave, TCSANOW, &modes);
    }
    ~pseudo_terminal()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    // Returns once the terminal has taken in every line typed.
    void type(const std::string& keys) const
    {
        ASSERT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        int waiting = 0;
        for (int tries = 0; tries < 1000 && waiting < static_cast<int>(keys.size()); ++tries) {
            ::poll(nullptr, 0, 5);
            ASSERT_EQ(::ioctl(slave, FIONREAD, &waiting), 0);
        }
        ASSERT_EQ(waiting, static_cast<int>(keys.size()));
    }
};

std::string all_type_ahead()
{
    std::string held;
    for (int c = take_type_ahead(); c >= 0; c = take_type_ahead())
        held += static_cast<char>(c);
    return held;
}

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
        EXPECT_EQ(all_type_ahead(), "") << "a pipe holds nothing back";
    }
}

TEST(TextInput, OnATerminalCarriageReturnsEndLinesAndTheRestIsTypeAhead)
{
    const struct {
        std::string typed;
        std::string text;
        std::string type_ahead;
    } cases[] = {
        // The count's line under a line editor, and the key after it.
        {"10\r5\n", "10\n", "5\n"},
        {"10\n", "10\n", ""},
        // CR LF is one line end, as a console sends it: its LF is not held
        // back for the key (the 5 is still the terminal's).
        {"10\r\n5\n", "10\n", ""},
        {"\r\n\r\n7\n", "\n\n7\n", ""},
        // Refills take the type-ahead a line at a time, before the next
        // line waiting in the terminal.
        {"\r\r7\rx\n", "\n\n7\n", "x\n"},
        {"\r8\n9\n", "\n8\n9\n", ""},
        // 511 bytes held back, all a 512-byte read can leave.
        {"\r" + std::string(510, 'a') + "\n", "\n" + std::string(510, 'a') + "\n", ""},
        // A CR that ends one 512-byte read and the LF that begins the next
        // are one line end, for the count's line and for the type-ahead.
        {"7" + std::string(510, ' ') + "\r\n5\n", "7" + std::string(510, ' ') + "\n5\n", ""},
        {"\r" + std::string(510, 'a') + "\r\n5\n", "\n" + std::string(510, 'a') + "\n5\n", ""},
        // Ctrl-Z ends the input and the rest of its line; later lines stay.
        {"12\x1a" "3\r4\n", "12", "4\n"},
    };
    for (const auto& c : cases) {
        pseudo_terminal terminal;
        ASSERT_GE(terminal.slave, 0);
        terminal.type(c.typed);
        text_input_buffer buffer(terminal.slave);
        std::string text;
        for (int ch; text.size() < c.text.size() && (ch = buffer.sbumpc()) != EOF;)
            text += static_cast<char>(ch);
        EXPECT_EQ(text, c.text) << "typed " << ::testing::PrintToString(c.typed);
        EXPECT_EQ(all_type_ahead(), c.type_ahead) << "typed " << ::testing::PrintToString(c.typed);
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

TEST(TextInput, RefillsTakeAtMost512BytesAndKeepPutBack)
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
