// A child process on pipes and files, for tests that run a whole program.
//
// The child runs in a session of its own (setsid), so it has no controlling
// terminal whatever the test runner has. Its fds 0, 1 and 2 are each a pipe
// to this process, a descriptor handed over, or closed. Input is written
// piece by piece and output collected as it arrives; every wait ends at a
// deadline, after which the child's process group is killed, so a hung
// child fails a test instead of hanging it.
//
// The peak resident memory reported by wait4 is the larger of the
// program's own and what the forked copy of this process held resident
// before exec. Keep this process small (stream large inputs, never build
// them whole) and the figure is the program's. (Not posix_spawn for that
// reason: its child shares this process's address space until exec, and
// exec records the peak of that space as the child's, so wait4 would give
// this process's own peak, GoogleTest and test data included.)
#ifndef SERIES_TESTS_CHILD_PROCESS_H
#define SERIES_TESTS_CHILD_PROCESS_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace child {

using clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// How one of the child's standard descriptors is connected.
struct stdio {
    enum kind_t { pipe, handed, closed } kind;
    int fd; // for handed: a descriptor of this process, left open here

    static stdio make_pipe() { return {pipe, -1}; }
    static stdio hand(int fd) { return {handed, fd}; }
    static stdio none() { return {closed, -1}; }
};

// A program and its arguments, such as an emulator, its options and the
// program it runs; a first word without a slash is looked up in PATH.
using command = std::vector<std::string>;

struct outcome {
    std::string out;
    std::string err;
    bool ended = false;      // false: the deadline passed and it was killed
    bool exited = false;     // ended through exit (not a signal)
    int status = -1;         // exit status when exited
    int signal = 0;          // terminating signal otherwise
    long max_rss_kb = -1;    // ru_maxrss
};

class process {
public:
    // Starts argv. The whole run, every wait included, must end within
    // limit.
    process(const command& argv, stdio in, stdio out, stdio err, seconds limit)
        : deadline_(clock::now() + limit)
    {
        ignore_sigpipe();
        int child_end[3] = {-1, -1, -1};
        const stdio spec[3] = {in, out, err};
        for (int target = 0; target < 3; ++target) {
            if (spec[target].kind == stdio::pipe) {
                int fds[2];
                if (::pipe2(fds, O_CLOEXEC) != 0)
                    return;
                // fd 0 is written by this process, 1 and 2 are read.
                const int mine = target == 0 ? fds[1] : fds[0];
                child_end[target] = target == 0 ? fds[0] : fds[1];
                ends_[target] = mine;
            } else if (spec[target].kind == stdio::handed) {
                child_end[target] = spec[target].fd;
            }
        }
        std::vector<char*> words;
        for (const std::string& word : argv)
            words.push_back(const_cast<char*>(word.c_str()));
        words.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0)
            become(words.data(), child_end);
        for (int target = 0; target < 3; ++target) {
            if (spec[target].kind == stdio::pipe && child_end[target] >= 0)
                ::close(child_end[target]);
        }
        if (ends_[0] >= 0)
            ::fcntl(ends_[0], F_SETFL, ::fcntl(ends_[0], F_GETFL) | O_NONBLOCK);
    }
    process(const process&) = delete;
    process& operator=(const process&) = delete;

    ~process()
    {
        if (pid_ > 0 && !reaped_) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int& fd : ends_)
            close_end(fd);
    }

    bool started() const { return pid_ > 0; }

    // Writes all of data to the child's standard input. False when the
    // child no longer reads it (it closed it or ended) or the deadline
    // passed; the pipe is closed then.
    bool write_input(const char* data, std::size_t size)
    {
        while (size > 0 && ends_[0] >= 0) {
            const ssize_t done = ::write(ends_[0], data, size);
            if (done > 0) {
                data += done;
                size -= static_cast<std::size_t>(done);
                continue;
            }
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0 && errno == EAGAIN) {
                // Collect output meanwhile, so a child blocked on a full
                // output pipe can never stall this write.
                if (!pump(true))
                    close_end(ends_[0]);
                continue;
            }
            close_end(ends_[0]);
        }
        return size == 0;
    }
    bool write_input(const std::string& text) { return write_input(text.data(), text.size()); }

    void close_input() { close_end(ends_[0]); }

    // Waits until standard output holds at least size bytes, or has ended.
    const std::string& wait_output(std::size_t size)
    {
        while (out_.size() < size && ends_[1] >= 0 && pump(false)) {
        }
        return out_;
    }

    // Collects output for span; true when nothing arrived on standard
    // output or standard error in that time.
    bool quiet_for(milliseconds span)
    {
        const std::size_t out_before = out_.size();
        const std::size_t err_before = err_.size();
        const clock::time_point until = clock::now() + span;
        while (clock::now() < until && (ends_[1] >= 0 || ends_[2] >= 0)) {
            if (!pump(false, until))
                break;
        }
        if (ends_[1] < 0 && ends_[2] < 0)
            ::usleep(static_cast<useconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(span).count()));
        return out_.size() == out_before && err_.size() == err_before;
    }

    // Whether the child has not ended yet; it stays unreaped.
    bool running()
    {
        if (reaped_)
            return false;
        siginfo_t info;
        info.si_pid = 0;
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return false;
        return info.si_pid == 0;
    }

    // Reads the outputs to their end and reaps the child. With
    // close_first, standard input is closed before that, as at the end of
    // a redirected file; without it the child must end by itself while
    // its input stays open.
    outcome finish(bool close_first = true)
    {
        if (close_first)
            close_input();
        outcome result;
        int status = 0;
        rusage usage{};
        while (pid_ > 0 && !reaped_) {
            const pid_t got = ::wait4(pid_, &status, WNOHANG, &usage);
            if (got == pid_) {
                reaped_ = true;
                break;
            }
            if (got < 0 && errno != EINTR)
                break;
            if (clock::now() >= deadline_) {
                // The child leads a process group of its own: a launcher
                // and what it started end together.
                ::kill(-pid_, SIGKILL);
                ::wait4(pid_, &status, 0, &usage);
                reaped_ = true;
                timed_out_ = true;
                break;
            }
            if (!pump(false, clock::now() + milliseconds(20)) && ends_[1] < 0 && ends_[2] < 0)
                ::usleep(5000);
        }
        // What the child wrote before it ended is still in the pipes.
        while ((ends_[1] >= 0 || ends_[2] >= 0) && pump(false)) {
        }
        result.out = out_;
        result.err = err_;
        result.ended = reaped_ && !timed_out_;
        if (result.ended) {
            result.exited = WIFEXITED(status);
            result.status = result.exited ? WEXITSTATUS(status) : -1;
            result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            result.max_rss_kb = usage.ru_maxrss;
        }
        return result;
    }

private:
    // The child's side of fork: only async-signal-safe calls until exec
    // (and execvp's PATH search, safe here too: this process runs one
    // thread, so fork left no lock held).
    [[noreturn]] static void become(char* const argv[], const int child_end[3])
    {
        ::setsid();
        struct sigaction dfl;
        std::memset(&dfl, 0, sizeof dfl);
        dfl.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &dfl, nullptr);
        // First out of the way of 0 to 2, so that no source is overwritten
        // by an earlier target; the copies close on exec.
        int high[3];
        for (int target = 0; target < 3; ++target)
            high[target] = child_end[target] >= 0 ? ::fcntl(child_end[target], F_DUPFD_CLOEXEC, 10) : -1;
        for (int target = 0; target < 3; ++target) {
            if (high[target] >= 0) {
                if (::dup2(high[target], target) < 0)
                    ::_exit(126);
            } else {
                ::close(target);
            }
        }
        ::execvp(argv[0], argv);
        ::_exit(127);
    }

    static void ignore_sigpipe()
    {
        // A write to a child that has stopped reading must fail with EPIPE
        // here, not end the test.
        struct sigaction ign;
        std::memset(&ign, 0, sizeof ign);
        ign.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ign, nullptr);
    }

    static void close_end(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    bool pump(bool want_write) { return pump(want_write, deadline_); }

    // One poll over the open pipes, at most until `until` (and never past
    // the deadline). Reads whatever is ready. False when there was nothing
    // to wait for or the time ran out.
    bool pump(bool want_write, clock::time_point until)
    {
        if (until > deadline_)
            until = deadline_;
        pollfd fds[3];
        int which[3];
        nfds_t count = 0;
        for (int target = 1; target < 3; ++target) {
            if (ends_[target] >= 0) {
                fds[count] = {ends_[target], POLLIN, 0};
                which[count++] = target;
            }
        }
        if (want_write && ends_[0] >= 0) {
            fds[count] = {ends_[0], POLLOUT, 0};
            which[count++] = 0;
        }
        if (count == 0)
            return false;
        const auto left = std::chrono::duration_cast<milliseconds>(until - clock::now()).count();
        if (left <= 0)
            return false;
        const int ready = ::poll(fds, count, static_cast<int>(left));
        if (ready < 0)
            return errno == EINTR;
        if (ready == 0)
            return false;
        for (nfds_t at = 0; at < count; ++at) {
            const int target = which[at];
            if (target == 0) {
                if (fds[at].revents & (POLLERR | POLLHUP))
                    close_end(ends_[0]);
                continue;
            }
            if (fds[at].revents == 0)
                continue;
            char block[65536];
            const ssize_t got = ::read(ends_[target], block, sizeof block);
            if (got > 0)
                (target == 1 ? out_ : err_).append(block, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                close_end(ends_[target]);
        }
        return true;
    }

    clock::time_point deadline_;
    pid_t pid_ = -1;
    int ends_[3] = {-1, -1, -1};
    bool reaped_ = false;
    bool timed_out_ = false;
    std::string out_;
    std::string err_;
};

} // namespace child

#endif
