// The program with a pseudo-terminal as its controlling terminal, as a
// shell runs it: in a session of its own whose leader this test drives,
// in front in a process group of its own. For what only a terminal shows:
// a signal once the session's leader has taken the terminal back, the
// screen clear's bytes, what of a key is left for the shell.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sanitized.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The bytes a terminal of type term gets from terminfo for its clear, at
// the speed and size the terminal fd has (defined below, after <term.h>).
std::string clear_as_terminfo_gives(const char* term, int fd);

const std::string prompt = "Type the nummber of terms: ";

// How the terminal is when the program starts, and what it starts with.
struct start {
    // The caller's modes, changed from the pseudo-terminal's own.
    std::function<void(termios&)> modes = [](termios&) {};
    std::vector<std::string> environment = {"TERM=dumb", "LANG=C"};
    // The most descriptors the program may have open; 0: as this process.
    rlim_t descriptors = 0;
};

// The session: the leader (a child of this process) starts the program and
// answers commands on a pipe: 't' takes the terminal back into the
// leader's own process group, as a shell does when the job it ran stops;
// 'w' waits for the program to end or stop and reports its status.
class session {
public:
    explicit session(const start& how) : deadline_(clock_type::now() + std::chrono::seconds(30))
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        const std::string name = ::ptsname(master_);
        // This process's own look at the terminal: its modes, and what is
        // left in its queue once the program has ended.
        slave_ = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave_ < 0 || ::tcgetattr(slave_, &caller_) != 0)
            return;
        how.modes(caller_);
        if (::tcsetattr(slave_, TCSANOW, &caller_) != 0 || ::tcgetattr(slave_, &caller_) != 0)
            return;
        int to_leader[2];
        int from_leader[2];
        if (::pipe2(to_leader, O_CLOEXEC) != 0 || ::pipe2(from_leader, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> words = {SERIES_PROGRAM};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(&word[0]);
        argv.push_back(nullptr);
        std::vector<std::string> environment = how.environment;
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(&entry[0]);
        envp.push_back(nullptr);
        leader_ = ::fork();
        if (leader_ == 0) {
            // Its command pipe ends when this process closes its end.
            ::close(to_leader[1]);
            ::close(from_leader[0]);
            lead(name.c_str(), to_leader[0], from_leader[1], argv.data(), envp.data(), how.descriptors);
        }
        ::close(to_leader[0]);
        ::close(from_leader[1]);
        commands_ = to_leader[1];
        reports_ = from_leader[0];
        if (!report(&program_, sizeof program_))
            program_ = -1;
    }

    ~session()
    {
        if (program_ > 0)
            ::kill(program_, SIGKILL);
        for (const int fd : {commands_, reports_, slave_, master_}) {
            if (fd >= 0)
                ::close(fd);
        }
        if (leader_ > 0) {
            ::kill(leader_, SIGKILL);
            ::waitpid(leader_, nullptr, 0);
        }
    }
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    bool started() const { return program_ > 0; }
    pid_t program() const { return program_; }
    const termios& caller_modes() const { return caller_; }

    // Everything the program has written to the terminal, once it holds
    // text, or at the deadline.
    const std::string& output_with(const std::string& text)
    {
        while (output_.find(text) == std::string::npos && wait_for(master_, POLLIN)) {
            char block[4096];
            const ssize_t got = ::read(master_, block, sizeof block);
            if (got <= 0)
                break;
            output_.append(block, static_cast<std::size_t>(got));
        }
        return output_;
    }

    void type(const std::string& keys) const
    {
        EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // The terminal's modes, once pred holds for them or at the deadline.
    termios modes_once(const std::function<bool(const termios&)>& pred) const
    {
        termios now{};
        while (::tcgetattr(slave_, &now) == 0 && !pred(now) && clock_type::now() < deadline_)
            ::poll(nullptr, 0, 5);
        return now;
    }

    bool take_terminal()
    {
        int taken = 0;
        return command('t') && report(&taken, sizeof taken) && taken == 1;
    }

    // The program's wait status once it has ended or stopped; -1 when it
    // has not by the deadline.
    int status()
    {
        int status = -1;
        if (!command('w') || !report(&status, sizeof status))
            return -1;
        program_ = -1;
        return status;
    }

    // What is left in the terminal's queue for the shell: all of it, the
    // line discipline's line mode turned off so a line begun is read too.
    std::string left() const
    {
        termios raw = caller_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(slave_, TCSANOW, &raw);
        std::string rest;
        char c;
        while (::read(slave_, &c, 1) == 1)
            rest += c;
        return rest;
    }

    int slave() const { return slave_; }

    // The descriptors the program has open, in order, from /proc.
    std::string descriptors() const
    {
        std::vector<int> open;
        DIR* const dir = ::opendir(("/proc/" + std::to_string(program_) + "/fd").c_str());
        if (dir == nullptr)
            return "none";
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.')
                open.push_back(std::atoi(entry->d_name));
        }
        ::closedir(dir);
        std::sort(open.begin(), open.end());
        std::string list;
        for (const int fd : open)
            list += (list.empty() ? "" : " ") + std::to_string(fd);
        return list;
    }

private:
    // The leader's side of fork: a session of its own, the terminal its
    // controlling one, the program in front. Only system calls.
    [[noreturn]] static void lead(const char* name, int commands, int reports, char* const argv[],
                                  char* const envp[], rlim_t descriptors)
    {
        ::setsid();
        const int tty = ::open(name, O_RDWR | O_CLOEXEC);
        if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0)
            ::_exit(126);
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        const pid_t program = ::fork();
        if (program == 0) {
            // Into the front from a group behind it, as job control does;
            // the program starts with no signal blocked.
            ::setpgid(0, 0);
            ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
            ::tcsetpgrp(tty, ::getpid());
            ::sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
            for (int fd = 0; fd < 3; ++fd)
                ::dup2(tty, fd);
            for (int fd = 3; fd < 1024; ++fd)
                ::close(fd);
            if (descriptors > 0) {
                const rlimit most{descriptors, descriptors};
                ::setrlimit(RLIMIT_NOFILE, &most);
            }
            ::execve(argv[0], argv, envp);
            ::_exit(127);
        }
        ::setpgid(program, program);
        ::write(reports, &program, sizeof program);
        for (char command; ::read(commands, &command, 1) == 1;) {
            if (command == 't') {
                // Behind the program now: SIGTTOU blocked, as in a shell.
                ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
                const int taken = ::tcsetpgrp(tty, ::getpgrp()) == 0 ? 1 : 0;
                ::write(reports, &taken, sizeof taken);
            } else if (command == 'w') {
                int status = 0;
                ::waitpid(program, &status, WUNTRACED);
                if (WIFSTOPPED(status)) {
                    ::kill(program, SIGKILL);
                    ::waitpid(program, nullptr, 0);
                }
                ::write(reports, &status, sizeof status);
            }
        }
        ::_exit(0);
    }

    bool wait_for(int fd, short events) const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - clock_type::now());
        pollfd p{fd, events, 0};
        return left.count() > 0 && ::poll(&p, 1, static_cast<int>(left.count())) == 1;
    }

    bool command(char c) const { return ::write(commands_, &c, 1) == 1; }

    bool report(void* data, std::size_t size) const
    {
        return wait_for(reports_, POLLIN) && ::read(reports_, data, size) == static_cast<ssize_t>(size);
    }

    clock_type::time_point deadline_;
    int master_ = -1;
    int slave_ = -1;
    int commands_ = -1;
    int reports_ = -1;
    pid_t leader_ = -1;
    pid_t program_ = -1;
    termios caller_{};
    std::string output_;
};

bool same_modes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string described(int status)
{
    if (status == -1)
        return "did not end in time";
    if (WIFSTOPPED(status))
        return "stopped by signal " + std::to_string(WSTOPSIG(status));
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return "exited with " + std::to_string(WEXITSTATUS(status));
}

void expect_normal_end(int status)
{
    EXPECT_EQ(described(status), "exited with 0");
}

// A script's shell takes the terminal when the script stops, maybe while
// the program still reads its count: a SIGTERM then still ends it by
// SIGTERM, the caller's modes put back from behind.
TEST(ProgramAtATerminal, SigtermAtTheCountFromBehindEndsItWithTheModesBack)
{
    start how;
    // The caller's echo off: the count's line turns it on.
    how.modes = [](termios& t) { t.c_lflag &= ~static_cast<tcflag_t>(ECHO); };
    session s(how);
    ASSERT_TRUE(s.started());
    s.output_with(prompt);
    s.modes_once([](const termios& t) { return (t.c_lflag & ECHO) != 0; });
    ASSERT_TRUE(s.take_terminal());
    ::kill(s.program(), SIGTERM);
    EXPECT_EQ(described(s.status()), "ended by signal " + std::to_string(SIGTERM));
    EXPECT_TRUE(same_modes(s.modes_once([](const termios&) { return true; }), s.caller_modes()));
}

// A key typed at the wait, and what of it is left for the shell, for
// terminals on which the program cannot fully set up the wait.
TEST(ProgramAtATerminal, TheKeyTakesItsOwnBytesAndNoMore)
{
    const auto no_iutf8 = [](termios& t) { t.c_iflag &= ~static_cast<tcflag_t>(IUTF8); };
    // A caller that left the line without line mode or echo.
    const auto caller_raw = [](termios& t) {
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    };
    const std::string modes_unreadable = std::string("LD_PRELOAD=") + SERIES_TCGETATTR_FAILS;
    const struct {
        const char* why;
        std::function<void(termios&)> modes;
        std::vector<std::string> environment;
        rlim_t descriptors;
        std::string key;
        std::string left;
    } cases[] = {
        // The locale's character set tells that é is one key: the locale
        // is read once the screen's clear has given its descriptor back.
        {"descriptors 0 to 3 only, a UTF-8 locale, a line without IUTF8: é is one key", no_iutf8,
         {"TERM=dumb", "LANG=C.UTF-8"}, 4, "\xc3\xa9", ""},
        // Modes that cannot be read cannot be set: the terminal is read as
        // it is, each byte a key, with no gap to wait for after an Esc.
        {"the terminal's modes unreadable: a lone Esc is the key", caller_raw,
         {"TERM=dumb", "LANG=C", modes_unreadable, "ASAN_OPTIONS=verify_asan_link_order=0"}, 0, "\x1b", ""},
        {"the terminal's modes unreadable: after Esc, q stays the shell's", caller_raw,
         {"TERM=dumb", "LANG=C", modes_unreadable, "ASAN_OPTIONS=verify_asan_link_order=0"}, 0, "\x1bq", "q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The sanitizers' runtime needs descriptors of its own to start.
        if (sanitized && c.descriptors > 0)
            continue;
        start how;
        how.modes = c.modes;
        how.environment = c.environment;
        how.descriptors = c.descriptors;
        session s(how);
        ASSERT_TRUE(s.started());
        s.output_with(prompt);
        s.type("10\n");
        s.output_with("Sum of the series: -0.26768");
        // The screen's clear and the locale gave theirs back.
        EXPECT_EQ(s.descriptors(), "0 1 2");
        s.type(c.key);
        expect_normal_end(s.status());
        EXPECT_TRUE(same_modes(s.modes_once([](const termios&) { return true; }), s.caller_modes()))
            << "the caller's modes are not back";
        EXPECT_EQ(s.left(), c.left);
    }
}

// The clear's padding at a fast line is longer than the area its bytes are
// collected in: they still reach the terminal exactly as terminfo gives
// them, the prompt after them.
TEST(ProgramAtATerminal, TheClearIsTerminfosAtAnySpeed)
{
    const struct {
        speed_t speed;
        const char* baud;
    } speeds[] = {{B9600, "9600"}, {B115200, "115200"}, {B921600, "921600"}, {B4000000, "4000000"}};
    for (const auto& [speed, baud] : speeds) {
        SCOPED_TRACE(std::string(baud) + " baud");
        start how;
        how.modes = [speed = speed](termios& t) {
            ::cfsetispeed(&t, speed);
            ::cfsetospeed(&t, speed);
        };
        how.environment = {"TERM=vt100", "LANG=C"};
        session s(how);
        ASSERT_TRUE(s.started());
        const std::string clear = clear_as_terminfo_gives("vt100", s.slave());
        ASSERT_FALSE(clear.empty());
        const std::string& out = s.output_with(prompt);
        EXPECT_EQ(out.substr(0, clear.size()), clear) << clear.size() << " bytes from terminfo";
        EXPECT_EQ(out.compare(clear.size(), 3, "\r\r\n"), 0) << "the prompt's line ends after the clear";
        s.type("1\nq");
        expect_normal_end(s.status());
    }
}

} // namespace

// <term.h> defines a macro for every capability name, so it comes last.
#include <term.h>

namespace {

std::string terminfo_bytes;

int collect(int c)
{
    terminfo_bytes += static_cast<char>(c);
    return c;
}

char clear_name[] = "clear";
char lines_name[] = "lines";

std::string clear_as_terminfo_gives(const char* term, int fd)
{
    terminfo_bytes.clear();
    int status = 0;
    if (setupterm(const_cast<char*>(term), fd, &status) != 0)
        return "";
    const char* const sequence = tigetstr(clear_name);
    const int height = tigetnum(lines_name);
    if (sequence != nullptr && sequence != reinterpret_cast<char*>(-1))
        tputs(sequence, height > 0 ? height : 1, collect);
    del_curterm(cur_term);
    return terminfo_bytes;
}

} // namespace
