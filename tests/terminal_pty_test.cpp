// The terminal's input on a real pseudo-terminal, the kernel's line
// discipline keeping what the program does not read.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "fd_io.h"
#include "terminal_input.h"
#include "text_streams.h"

namespace {

// A pseudo-terminal in line mode as a line editor leaves it when keys were
// typed ahead under it: Enter arrives as CR, not translated to LF. A line
// goes to the reader when its LF is written, CRs and all, in one read. The
// reading end does not block, so what is left in it can be read back.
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
    // What is left in the terminal for the next reader.
    std::string unread() const
    {
        std::string left;
        char c;
        while (::read(slave, &c, 1) == 1)
            left += c;
        return left;
    }
};

// The terminal as the kernel's line discipline keeps it.
class pty_source final : public terminal_source {
public:
    explicit pty_source(int fd) : terminal_source(1), fd_(fd) {}
    bool enter(stage) override { return true; }
    long read(char* data, std::size_t size, stage) override { return read_some(fd_, data, size); }
    bool utf8() const override { return false; }

private:
    int fd_;
};

TEST(TerminalInput, OnAPseudoTerminalTheRestStaysInItsQueue)
{
    const struct {
        std::string typed;
        std::string text;
        std::string left;
    } cases[] = {
        // The count's line under a line editor, and the key after it.
        {"10\r5\n", "10\n", "5\n"},
        {"10\n", "10\n", ""},
        // The LF of CR LF waits in the queue; the key wait passes over it.
        {"10\r\n5\n", "10\n", "\n5\n"},
        {"\r\n\r\n7\n", "\n\n7\n", ""},
        {"\r\r7\rx\n", "\n\n7\n", "x\n"},
        {"\r8\n9\n", "\n8\n9\n", ""},
        {"\r" + std::string(510, 'a') + "\n", "\n" + std::string(510, 'a') + "\n", ""},
        // A CR that ends one 512-byte refill and the LF that begins the
        // next are one line end.
        {"7" + std::string(510, ' ') + "\r\n5\n", "7" + std::string(510, ' ') + "\n5\n", ""},
        {"\r" + std::string(510, 'a') + "\r\n5\n", "\n" + std::string(510, 'a') + "\n5\n", ""},
        // Ctrl-Z ends the input and the rest of its line; later lines stay.
        {"12\x1a" "3\r4\n", "12", "4\n"},
    };
    for (const auto& c : cases) {
        pseudo_terminal terminal;
        ASSERT_GE(terminal.slave, 0);
        terminal.type(c.typed);
        pty_source source(terminal.slave);
        terminal_input input(source);
        text_input_buffer buffer(input);
        std::string text;
        for (int ch; text.size() < c.text.size() && (ch = buffer.sbumpc()) != EOF;)
            text += static_cast<char>(ch);
        EXPECT_EQ(text, c.text) << "typed " << ::testing::PrintToString(c.typed);
        EXPECT_EQ(terminal.unread(), c.left) << "typed " << ::testing::PrintToString(c.typed);
    }
}

} // namespace
