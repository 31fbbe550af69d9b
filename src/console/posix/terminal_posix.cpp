// The terminal at standard input on POSIX: its modes in each stage of the
// run, and the signals that must find the caller's modes put back.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include <langinfo.h>
#include <locale.h>
#include <termios.h>
#include <unistd.h>

#include "fd_io.h"
#include "host.h"
#include "job_control.h"
#include "terminal_input.h"
#include "text_streams.h"

namespace {

using stage = terminal_source::stage;

// The terminal's modes in each stage (done: the caller's), the stage whose
// modes the program wants now (terminal_input's stage, as the signal
// handlers must see it), and whether the terminal may have other than the
// caller's; the signal handlers read all three.
termios modes[terminal_source::done + 1];
volatile std::sig_atomic_t modes_wanted = terminal_source::done;
volatile std::sig_atomic_t modes_changed = 0;
// Whether standard output is a terminal, for the handlers.
volatile std::sig_atomic_t output_is_terminal = 0;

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
// they are back: a signal in between puts the caller's modes back once
// more, which does no harm.
bool enter_modes(stage which)
{
    modes_wanted = which;
    if (which != terminal_source::done)
        modes_changed = 1;
    const bool done = set_modes(modes[which]);
    if (which == terminal_source::done)
        modes_changed = 0;
    return done;
}

// Signals that end or stop the program from outside, or from the keyboard
// while the count's line is typed: every one whose default action ends the
// process, with or without a core, and the stops that can be caught.
// SIGKILL and SIGSTOP cannot be; after SIGSTOP, SIGCONT tells that the
// process goes on.
constexpr int fixed_signals[] = {
    SIGABRT, SIGALRM, SIGBUS, SIGFPE, SIGHUP, SIGILL, SIGINT, SIGPIPE, SIGPROF, SIGQUIT, SIGSEGV, SIGSYS,
    SIGTERM, SIGTRAP, SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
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
struct sigaction stage_action;

// The stage's modes again after a stop, when the program has changed them
// and is in front; false when it has not set them. Behind, the terminal
// belongs to the one in front, which has set its own modes: they are left
// alone, and the next read stops the process until it is in front again.
bool resume_stage_modes()
{
    if (modes_wanted == terminal_source::done)
        return false;
    if (in_background(STDIN_FILENO)) {
        modes_changed = 0;
        return false;
    }
    modes_changed = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modes[modes_wanted]);
    return true;
}

// Async-signal-safe calls only. A signal that ends the program ends it
// with the caller's modes back, by its own default action, so the parent
// sees the status it would see without the handler (143 for SIGTERM, a
// core where the action dumps one). A stop puts them back for the shell;
// once continued, the stage's modes are set again and the read goes on.
// SIGCONT does the same after a stop nothing could catch, and comes after
// every stop caught here too: both are needed where a stop is discarded
// (an orphaned process group) and no SIGCONT follows.
//
// The modes are put back even from the background: a shell whose job is a
// script that ran the program takes the terminal when the script stops,
// maybe before this process has; SIGTTOU, blocked here, lets the change
// through.
void on_signal(int sig)
{
    const int saved_errno = errno;
    if (sig == SIGCONT) {
        // In front at the count again: the terminal dropped what was typed
        // of its line, so the prompt shows again on a fresh line, as a line
        // editor's does. Nothing else is written while the line is read.
        if (resume_stage_modes() && modes_wanted == terminal_source::line && output_is_terminal)
            show_output_line_again();
        errno = saved_errno;
        return;
    }
    restore_terminal_modes();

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
    ::sigaction(sig, &stage_action, nullptr);
    resume_stage_modes();
    errno = saved_errno;
}

// A signal the program was started with ignored stays ignored. SIGCONT is
// caught all the same: ignored or not, it continues the process.
void catch_signals()
{
    const std::vector<int> signals = caught_signals();
    stage_action = {};
    stage_action.sa_handler = on_signal;
    sigemptyset(&stage_action.sa_mask);
    for (const int sig : signals)
        sigaddset(&stage_action.sa_mask, sig);
    previous_actions.clear();
    for (const int sig : signals) {
        struct sigaction previous {};
        ::sigaction(sig, nullptr, &previous);
        previous_actions.emplace_back(sig, previous);
        if (previous.sa_handler != SIG_IGN || sig == SIGCONT)
            ::sigaction(sig, &stage_action, nullptr);
    }
}

void release_signals()
{
    for (const auto& [sig, previous] : previous_actions)
        ::sigaction(sig, &previous, nullptr);
}

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), looked
// up in a locale object of its own: the program's locale, and with it
// every number it formats, stays "C".
bool locale_is_utf8()
{
    const locale_t users = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (users == static_cast<locale_t>(0))
        return false;
    const bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, users), "UTF-8") == 0;
    ::freelocale(users);
    return utf8;
}

// Read a byte at a time: the terminal's queue keeps what is not read.
class posix_terminal final : public terminal_source {
public:
    posix_terminal() : terminal_source(1) {}

    bool enter(stage next) override
    {
        if (next == done) {
            if (!open_)
                return true;
            const bool put_back = enter_modes(done);
            release_signals();
            open_ = false;
            return put_back;
        }
        if (!open_ && !open())
            return false;
        return enter_modes(next);
    }

    long read(char* data, std::size_t size, stage now) override
    {
        // On a non-blocking terminal the driver's gap does not wait; the
        // poll does instead.
        return read_some(standard_input, data, size, now == gap ? 200 : -1);
    }

    bool utf8() const override { return utf8_; }

private:
    // The caller's modes and those of every stage, once the process is in
    // front: modes read from the background would be those of the one in
    // front.
    bool open()
    {
        termios& caller = modes[done];
        if (!to_front(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &caller) != 0)
            return false;

        // A line, with the terminal's line editing, that Enter ends
        // whatever the caller left: CR is not ignored, and ends the line
        // as LF does. Ctrl-D ends the input.
        termios& typed = modes[line];
        typed = caller;
        typed.c_lflag |= ICANON;
        typed.c_iflag |= ICRNL;
        typed.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
        // The count shows as it is typed, though a script that died left
        // echo off.
        typed.c_lflag |= ECHO;

        termios& raw = modes[key];
        raw = caller;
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

        // While the sum is computed and written: keys as at the wait, but
        // output flow control as the caller left it, so output paused with
        // Ctrl-S stays paused until Ctrl-Q, which is no key.
        modes[ahead] = raw;
        modes[ahead].c_iflag |= caller.c_iflag & IXON;

        // After an ESC, the next read returns a byte that follows within 0.2 s,
        // or nothing: a lone Esc from a key that sends a sequence. The timeout
        // is the driver's, because poll and select on terminals are missing or
        // unreliable on some systems (poll on macOS).
        modes[gap] = raw;
        modes[gap].c_cc[VMIN] = 0;
        modes[gap].c_cc[VTIME] = 2;

        // A line without IUTF8 may still carry UTF-8: a pty that nothing
        // set up (screen -dm, script, expect) has it off under a UTF-8
        // locale. Then the locale tells.
#ifdef IUTF8
        utf8_ = (caller.c_iflag & IUTF8) != 0 || locale_is_utf8();
#else
        utf8_ = locale_is_utf8();
#endif
        output_is_terminal = is_terminal(standard_output);
        catch_signals();
        open_ = true;
        return true;
    }

    bool open_ = false;
    bool utf8_ = false;
};

} // namespace

terminal_source& standard_terminal_source()
{
    static posix_terminal source;
    return source;
}

void restore_terminal_modes()
{
    if (modes_changed) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &modes[terminal_source::done]);
        modes_changed = 0;
    }
}
