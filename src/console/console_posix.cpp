// The console layer on POSIX terminals: clear the screen, wait for a key.
//
// Sent to the terminal, looked up in terminfo for TERM (nothing at all for a
// terminal without it, an unknown TERM or none):
//   clear                 blank every cell, cursor home: ESC [ H ESC [ J on
//                         screen and tmux, ESC [ H ESC [ 2 J on xterm; vt100
//                         adds 50 ms of padding, 640 NULs at 115200 baud
//
// Swallowed at the key wait, so none of it is left for the shell:
//   ESC [ 0x20-0x3F... 0x40-0x7E
//                         CSI: cursor keys ESC [ A, ESC [ 1 ; 5 A, editing
//                         and function keys ESC [ 1 5 ~; gives 0
//   ESC [ [ x             the Linux console's F1 to F5; gives 0
//   ESC O 0x20-0x3F... x  SS3: cursor keys in application mode ESC O A, F1
//                         to F4 ESC O P, old xterm modifiers ESC O 5 P; 0
//   ESC x, ESC C3 A9      Alt with a key, with a UTF-8 character too; 0
//   ESC ESC ...           Alt with Esc, or with a key that sends a sequence; 0
//   ESC                   a lone Esc, nothing within the gap after it; 27
//   C3 A9                 a UTF-8 character when the driver says IUTF8: its
//                         lead byte, the continuation bytes read as well
// The bytes of one key come in one burst, so a gap of 0.2 s ends a sequence;
// one cut short by the gap ends where it was cut.
#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "fd_io.h"
#include "type_ahead.h"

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

// The terminal's modes during the key wait and which of them the wait
// wants now, and whether the terminal may have other than the saved ones;
// the signal handlers read all three.
enum wait_modes { restored, key_wait, sequence_gap, mode_count };
termios modes[mode_count];
volatile std::sig_atomic_t modes_wanted = restored;
volatile std::sig_atomic_t modes_changed = 0;

// Another process group has the terminal fd in front. Not so on a terminal
// that is not the controlling one: tcgetpgrp fails, there is no job control.
bool in_background(int fd)
{
    const pid_t front = ::tcgetpgrp(fd);
    return front != -1 && front != ::getpgrp();
}

// Whether the process may use the terminal fd as the one in front. From the
// background the job first stops, as the driver stops it for a change of
// modes: SIGTTOU to the process group, so a script that runs the program
// stops with it. Once continued it asks again; still behind (continued by
// bg, SIGTTOU ignored, an orphaned group whose stop is discarded) it keeps
// off the terminal rather than stop again, which could go on for ever.
bool to_front(int fd)
{
    if (!in_background(fd))
        return true;
    ::kill(0, SIGTTOU);
    return !in_background(fd);
}

// TCSANOW: TCSAFLUSH would throw away the keys typed ahead, of which the
// first is the key, and TCSADRAIN would wait for the sum to drain.
bool set_modes(const termios& to)
{
    while (::tcsetattr(STDIN_FILENO, TCSANOW, &to) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// modes_changed is up from before the terminal's modes change until after
// they are back: a signal in between puts the saved modes back once more,
// which does no harm.
bool enter(wait_modes which)
{
    modes_wanted = which;
    if (which != restored)
        modes_changed = 1;
    const bool done = set_modes(modes[which]);
    if (which == restored)
        modes_changed = 0;
    return done;
}

// Signals that end or stop the program from outside while the modes are
// changed (ISIG is off, so none comes from the keyboard): every one whose
// default action ends the process, with or without a core, and the stops
// that can be caught. SIGKILL and SIGSTOP cannot be; after SIGSTOP, SIGCONT
// tells that the process goes on.
constexpr int fixed_signals[] = {
    SIGABRT, SIGALRM, SIGBUS, SIGFPE, SIGHUP, SIGILL, SIGINT, SIGPIPE, SIGPROF, SIGQUIT, SIGSEGV, SIGSYS,
    SIGTERM, SIGTRAP, SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef __linux__
    SIGSTKFLT, SIGPWR,
#endif
    SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

std::vector<int> caught_signals()
{
    std::vector<int> all(std::begin(fixed_signals), std::end(fixed_signals));
#ifdef SIGRTMIN
    // Not constants: the C library keeps some for itself.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        all.push_back(sig);
#endif
    return all;
}

std::vector<std::pair<int, struct sigaction>> previous_actions;
struct sigaction wait_action;

// The wait's modes again after a stop, when the wait wants them and the
// process is in front. Behind, the terminal belongs to the one in front,
// which has set its own modes: they are left alone, and the next read
// stops the process until it is in front again.
void resume_wait_modes()
{
    if (modes_wanted == restored)
        return;
    if (in_background(STDIN_FILENO)) {
        modes_changed = 0;
        return;
    }
    modes_changed = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modes[modes_wanted]);
}

// Async-signal-safe calls only. A signal that ends the program ends it
// with the saved modes back, by its own default action, so the parent sees
// the status it would see without the handler (143 for SIGTERM, a core
// where the action dumps one). A stop puts them back for the shell; once
// continued, the wait's modes are set again and the read goes on. SIGCONT
// does the same after a stop nothing could catch, and comes after every
// stop caught here too: both are needed where a stop is discarded (an
// orphaned process group) and no SIGCONT follows.
//
// The modes are put back even from the background: a shell whose job is a
// script that ran the program takes the terminal when the script stops,
// maybe before this process has; SIGTTOU, blocked here, lets the change
// through.
void on_signal(int sig)
{
    const int saved_errno = errno;
    if (sig == SIGCONT) {
        resume_wait_modes();
        errno = saved_errno;
        return;
    }
    if (modes_changed) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &modes[restored]);
        modes_changed = 0;
    }

    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    ::sigaction(sig, &by_default, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(sig);

    // Only a stop comes back here, once the process is continued.
    ::sigaction(sig, &wait_action, nullptr);
    resume_wait_modes();
    errno = saved_errno;
}

// A signal the program was started with ignored stays ignored. SIGCONT is
// caught all the same: ignored or not, it continues the process.
void catch_signals()
{
    const std::vector<int> signals = caught_signals();
    wait_action = {};
    wait_action.sa_handler = on_signal;
    sigemptyset(&wait_action.sa_mask);
    for (const int sig : signals)
        sigaddset(&wait_action.sa_mask, sig);
    previous_actions.clear();
    for (const int sig : signals) {
        struct sigaction previous {};
        ::sigaction(sig, nullptr, &previous);
        previous_actions.emplace_back(sig, previous);
        if (previous.sa_handler != SIG_IGN || sig == SIGCONT)
            ::sigaction(sig, &wait_action, nullptr);
    }
}

void release_signals()
{
    for (const auto& [sig, previous] : previous_actions)
        ::sigaction(sig, &previous, nullptr);
}

// The next byte of the key: from what the count's line left typed ahead,
// else from fd 0, past the LF of a CR LF that the count line's read split;
// -1 at end of input, on a read error, or when the gap after an ESC passes
// without one.
int read_byte()
{
    const int held = take_type_ahead();
    if (held >= 0)
        return held;
    char c = 0;
    // On a non-blocking terminal the driver's gap does not wait; the poll
    // does instead.
    const int wait_ms = modes_wanted == sequence_gap ? 200 : -1;
    do {
        if (read_some(standard_input, &c, 1, wait_ms) != 1)
            return -1;
    } while (is_split_line_feed(static_cast<unsigned char>(c)));
    return static_cast<unsigned char>(c);
}

// The next byte as the key when it cannot be waited for in key-wait modes;
// none left gives 0 at once.
int plain_key()
{
    const int c = read_byte();
    return c < 0 ? 0 : c;
}

// How many continuation bytes follow c when it leads a UTF-8 character.
int utf8_continuations(int c)
{
#ifdef IUTF8
    if ((modes[restored].c_iflag & IUTF8) == 0)
        return 0;
    if (c >= 0xC2 && c <= 0xDF)
        return 1;
    if (c >= 0xE0 && c <= 0xEF)
        return 2;
    if (c >= 0xF0 && c <= 0xF4)
        return 3;
#else
    (void)c;
#endif
    return 0;
}

void skip_utf8_continuations(int lead)
{
    for (int i = utf8_continuations(lead); i > 0; --i) {
        if (read_byte() < 0)
            break;
    }
}

// The rest of a CSI or SS3 sequence, up to and including its final byte.
void skip_sequence_body(int introducer)
{
    int c = read_byte();
    if (introducer == '[' && c == '[') {
        read_byte();
        return;
    }
    while (c >= 0x20 && c <= 0x3f)
        c = read_byte();
}

// The key, in key-wait modes.
int read_key()
{
    const int c = read_byte();
    if (c < 0)
        return 0;
    if (c != escape && utf8_continuations(c) == 0)
        return c;
    if (!enter(sequence_gap))
        return c;
    if (c != escape) {
        skip_utf8_continuations(c);
        return c;
    }
    int next = read_byte();
    if (next < 0)
        return escape;
    if (next == escape && (next = read_byte()) < 0)
        return 0;
    if (next == '[' || next == 'O')
        skip_sequence_body(next);
    else
        skip_utf8_continuations(next);
    return 0;
}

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

int getch()
{
    // Modes read from the background would be those of the one in front.
    termios& saved = modes[restored];
    if (!to_front(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved) != 0)
        return plain_key();

    termios& raw = modes[key_wait];
    raw = saved;
    // The key is not shown.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // The key comes at once, not at Enter; erase, kill and Ctrl-D are keys.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    // Ctrl-C, Ctrl-\ and Ctrl-Z are the keys 3, 28 and 26, not signals.
    raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    // Ctrl-V and Ctrl-O are keys; some systems act on them outside line mode.
    raw.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
    // Enter is 13 and Ctrl-J 10, neither translated nor dropped.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    // Ctrl-S and Ctrl-Q are the keys 19 and 17, not output flow control.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    // Codes 128 to 255 keep their eighth bit.
    raw.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);
    // A break on a serial line reads as 0; it neither flushes nor raises SIGINT.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT);
    // The read waits for one byte, however long it takes. Output modes stay:
    // the sum written just before may still be going through them.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    // After an ESC, the next read returns a byte that follows within 0.2 s,
    // or nothing: a lone Esc from a key that sends a sequence. The timeout
    // is the driver's, because poll and select on terminals are missing or
    // unreliable on some systems (poll on macOS).
    modes[sequence_gap] = raw;
    modes[sequence_gap].c_cc[VMIN] = 0;
    modes[sequence_gap].c_cc[VTIME] = 2;

    catch_signals();
    const int key = enter(key_wait) ? read_key() : plain_key();
    enter(restored);
    release_signals();
    return key;
}
