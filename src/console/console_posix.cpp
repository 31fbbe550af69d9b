// The console layer on POSIX terminals: clear the screen, wait for a key.
//
// What it sends to the terminal, and why
// --------------------------------------
// clrscr opens the controlling terminal itself, /dev/tty, so the screen is
// cleared even when standard output is a file or a pipe; O_NOCTTY keeps the
// open from ever making it a controlling terminal, O_CLOEXEC keeps the
// descriptor out of any child. It sends one terminal capability, looked up
// in the terminal database (terminfo) for the type named by TERM:
//
//   clear   (clear_screen) blanks the whole screen, every row and column
//           the terminal has, and homes the cursor; e.g. ESC [ H ESC [ J on
//           screen and tmux, ESC [ H ESC [ 2 J on xterm. It is expanded by
//           tputs, so a terminal that needs padding after it gets it, scaled
//           by the number of lines (the `lines` capability).
//
// No sequence is ever hard-coded: a terminal whose entry has no `clear`
// (dumb, a printing terminal), an unknown TERM or no TERM at all gets
// nothing, rather than bytes it would print as garbage. setupterm is given
// an error-return pointer, so it never prints a message of its own.
//
// What it changes in the terminal's modes, and why
// ------------------------------------------------
// getch takes the terminal out of line mode for the one key it reads and
// puts the saved modes back afterwards, all in getch itself. It clears:
//
//   ECHO    the key is not shown.
//   ICANON  the key is delivered at once, not when Enter ends a line; the
//           line-editing keys (erase, kill, Ctrl-D) become ordinary keys.
//   ISIG    Ctrl-C, Ctrl-\ and Ctrl-Z arrive as the codes 3, 28 and 26
//           instead of raising SIGINT, SIGQUIT or SIGTSTP.
//   IEXTEN  Ctrl-V (literal next) and Ctrl-O (discard), which some systems
//           act on outside line mode too, are keys, not swallowed.
//   ICRNL, INLCR, IGNCR
//           Enter arrives as 13 and Ctrl-J as 10, neither translated nor
//           dropped.
//   IXON    Ctrl-S and Ctrl-Q are keys (19 and 17), not output flow control.
//   ISTRIP  a byte keeps its eighth bit, so codes 128 to 255 arrive whole.
//   BRKINT  a break condition on a serial line does not flush the input
//           or raise SIGINT; it reads as a 0 byte.
//
// and sets VMIN 1, VTIME 0: the read waits for one byte, however long it
// takes. After an ESC it sets VMIN 0, VTIME 2 instead: the next read returns
// a byte that follows within 0.2 s, or nothing. That gap tells a lone Esc
// (nothing follows) from a key that sends a sequence (its bytes come in one
// burst). The timeout lives in the terminal driver because poll and select
// on terminals are missing or unreliable on some of the systems this builds
// on (poll on macOS).
//
// Output modes (c_oflag) and the line settings (c_cflag) are left alone:
// nothing is written in this mode, and the sum written just before may still
// be draining through the output processing. Every change is made with
// TCSANOW: TCSAFLUSH would throw away the keys typed ahead, of which the
// first is the key, and TCSADRAIN would wait for the output to drain.
//
// The escape sequences it swallows
// --------------------------------
// A key that sends a sequence gives 0, and the whole sequence is read, so
// nothing of it is left over for the next reader of the terminal (the shell):
//
//   ESC [ P... I... F   CSI (ECMA-48): parameter bytes 0x30-0x3F, then
//                       intermediate bytes 0x20-0x2F (read as one run of
//                       0x20-0x3F), then one final byte 0x40-0x7E. Cursor
//                       keys ESC [ A, ESC [ 1 ; 5 A, editing and function
//                       keys ESC [ 1 5 ~.
//   ESC [ [ x           the Linux console's F1 to F5.
//   ESC O P... F        SS3: cursor keys in application mode ESC O A, F1 to
//                       F4 ESC O P, old xterm modifiers ESC O 5 P.
//   ESC x               Alt with a key.
//   ESC ESC ...         Alt with Esc, or with a key that sends a sequence.
//
// When the terminal driver says its input is UTF-8 (IUTF8), a key that
// sends a multi-byte character (é is C3 A9) gives its lead byte, and the
// continuation bytes that follow it within the same gap are read as well.
//
// A sequence cut short by the gap ends where it was cut.
//
// There are no signal handlers: with ISIG off the keyboard raises no signal
// while the modes are changed, and a signal from elsewhere that ends the
// program leaves the modes for the shell to reset, as it would for any
// program killed in the middle of a read.
#include "console/console.h"

#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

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

constexpr int escape = 27;
// Deciseconds to wait for the next byte of a sequence.
constexpr cc_t sequence_gap = 2;

// One byte from fd 0: its code, or -1 at end of input, on a read error, or
// when a read with VMIN 0 times out.
int read_byte()
{
    unsigned char c = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got == 1)
            return c;
        if (got < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

bool set_modes(const termios& modes)
{
    while (::tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool is_csi_parameter_or_intermediate(int c)
{
    return c >= 0x20 && c <= 0x3f;
}

// Reads the rest of a CSI or SS3 sequence, up to and including its final
// byte.
void skip_sequence_body(int introducer)
{
    int c = read_byte();
    if (introducer == '[' && c == '[') {
        read_byte();
        return;
    }
    while (is_csi_parameter_or_intermediate(c))
        c = read_byte();
}

// After an ESC, with the terminal set to time out between bytes: 27 for a
// lone Esc, else 0 with the whole sequence read.
int read_escape_sequence()
{
    int c = read_byte();
    if (c < 0)
        return escape;
    if (c == escape) {
        c = read_byte();
        if (c < 0)
            return 0;
    }
    if (c == '[' || c == 'O')
        skip_sequence_body(c);
    return 0;
}

// How many continuation bytes follow the UTF-8 lead byte c; 0 for a byte
// that leads no multi-byte character.
int utf8_continuations(int c)
{
    if (c >= 0xC2 && c <= 0xDF)
        return 1;
    if (c >= 0xE0 && c <= 0xEF)
        return 2;
    if (c >= 0xF0 && c <= 0xF4)
        return 3;
    return 0;
}

bool is_utf8_input(const termios& modes)
{
#ifdef IUTF8
    return (modes.c_iflag & IUTF8) != 0;
#else
    (void)modes;
    return false;
#endif
}

// The key, with the terminal already in the mode set up by getch; `modes`
// is that mode, changed here only in its timing.
int read_key(termios modes)
{
    const int c = read_byte();
    if (c < 0)
        return 0;
    const int continuations = is_utf8_input(modes) ? utf8_continuations(c) : 0;
    if (c != escape && continuations == 0)
        return c;

    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = sequence_gap;
    if (!set_modes(modes))
        return c;
    if (c != escape) {
        // One key, one character: the rest of a UTF-8 character is read
        // too, and its lead byte is the code.
        for (int i = 0; i < continuations; ++i) {
            if (read_byte() < 0)
                break;
        }
        return c;
    }
    return read_escape_sequence();
}

// tputs hands over the expanded capability one byte at a time and takes no
// context, so the bytes are collected here and written in one piece.
struct collected_output {
    char bytes[256];
    std::size_t size;
    bool overflowed;
};

collected_output clear_output;

int collect(int c)
{
    if (clear_output.size < sizeof clear_output.bytes)
        clear_output.bytes[clear_output.size++] = static_cast<char>(c);
    else
        clear_output.overflowed = true;
    return c;
}

// The terminfo names are passed through arrays: older <term.h> headers take
// a plain char pointer, which a string literal does not convert to in C++.
char clear_name[] = "clear";
char lines_name[] = "lines";

} // namespace

void clrscr()
{
    const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;

    // 0 is success (curses's OK, which <term.h> alone does not define).
    int status = 0;
    if (setupterm(nullptr, fd, &status) == 0) {
        const char* const sequence = tigetstr(clear_name);
        if (sequence != nullptr && sequence != reinterpret_cast<char*>(-1)) {
            const int height = tigetnum(lines_name);
            clear_output.size = 0;
            clear_output.overflowed = false;
            tputs(sequence, height > 0 ? height : 1, collect);
            // A cut-off control sequence could leave the terminal in a
            // state of its own; better nothing at all.
            if (!clear_output.overflowed) {
                ssize_t written;
                do
                    written = ::write(fd, clear_output.bytes, clear_output.size);
                while (written < 0 && errno == EINTR);
            }
        }
        del_curterm(cur_term);
    }
    ::close(fd);
}

int getch()
{
    termios saved;
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
        // Not a terminal: the next byte as it stands. At the end of the
        // input, or when it cannot be read, there is no key to wait for,
        // and the wait ends at once with 0.
        const int c = read_byte();
        return c < 0 ? 0 : c;
    }

    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (!set_modes(raw)) {
        const int c = read_byte();
        return c < 0 ? 0 : c;
    }

    const int key = read_key(raw);
    set_modes(saved);
    return key;
}
