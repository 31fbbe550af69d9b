// The screen's clear on POSIX terminals.
//
// Sent to the terminal, looked up in terminfo for TERM (nothing at all for a
// terminal without it, an unknown TERM or none):
//   clear                 blank every cell, cursor home: ESC [ H ESC [ J on
//                         screen and tmux, ESC [ H ESC [ 2 J on xterm; vt100
//                         adds 50 ms of padding, 640 NULs at 115200 baud
#include <cstddef>

#include <fcntl.h>
#include <unistd.h>

#include "fd_io.h"
#include "host.h"
#include "job_control.h"

// <term.h> defines a macro for every capability name (lines, columns, bell,
// tab, clear_screen, ...), so it comes last and nothing below uses those
// names. The <term.h> of ncurses and of NetBSD stands alone, without
// <curses.h>, whose getch macro and function would clash with ours; a
// system whose <term.h> pulls it in stops the build here.
#include <term.h>
#ifdef getch
#error "<term.h> brought in curses's getch"
#endif

namespace {

// tputs hands over the expanded capability a byte at a time and takes no
// context: the bytes are collected here and written in as few pieces as
// the area allows, one for every usual speed.
struct {
    int fd;
    std::size_t size;
    char bytes[4096];
} clear_output;

void flush_clear_output()
{
    write_all(clear_output.fd, clear_output.bytes, clear_output.size);
    clear_output.size = 0;
}

int collect(int c)
{
    if (clear_output.size == sizeof clear_output.bytes)
        flush_clear_output();
    clear_output.bytes[clear_output.size++] = static_cast<char>(c);
    return c;
}

// The terminfo names are passed through arrays: older <term.h> headers take
// a plain char pointer, which a string literal does not convert to in C++.
char clear_name[] = "clear";
char lines_name[] = "lines";

} // namespace

void clrscr()
{
    // The controlling terminal itself, so the screen is cleared when
    // standard output is a file or a pipe; O_NOCTTY so the open never makes
    // it the controlling terminal.
    const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    // A job in the background never wipes the screen of the one in front.
    // With the terminal as its input it would stop at the read anyway, so it
    // stops now, as a full-screen program does, and clears once in front;
    // with its input from elsewhere it runs to its end without the clear.
    if (is_terminal(standard_input) ? !to_front(fd) : in_background(fd)) {
        ::close(fd);
        return;
    }

    // With the error-return pointer setupterm prints no message of its own;
    // 0 is success (curses's OK, which <term.h> alone does not define).
    int status = 0;
    if (setupterm(nullptr, fd, &status) == 0) {
        const char* const sequence = tigetstr(clear_name);
        if (sequence != nullptr && sequence != reinterpret_cast<char*>(-1)) {
            // Padding is scaled by the number of lines and the line's speed.
            const int height = tigetnum(lines_name);
            clear_output.fd = fd;
            clear_output.size = 0;
            tputs(sequence, height > 0 ? height : 1, collect);
            flush_clear_output();
        }
        del_curterm(cur_term);
    }
    ::close(fd);
}
