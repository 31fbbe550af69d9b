// The standard descriptors on POSIX systems.
#include "fd_io.h"
#include "fd_io_shared.h"
#include "host.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

const char message_line_end[] = "\n";

bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        // A descriptor left non-blocking, whose output is paused (Ctrl-S at
        // a terminal) or full: waited for as a read is, its flags kept.
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        if (done < 0)
            return false;
        if (!step_past_written(data, size, static_cast<std::size_t>(done)))
            return false;
    }
    return true;
}

long read_some(int fd, char* data, std::size_t size, int wait_ms)
{
    for (;;) {
        const ssize_t got = ::read(fd, data, size);
        if (got >= 0)
            return static_cast<long>(got);
        if (errno == EINTR)
            continue;
        // Polled rather than made blocking: the flags belong to an open file
        // that other processes share, and a change would outlive a signal
        // that ends this one.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd ready{fd, POLLIN, 0};
            const int count = ::poll(&ready, 1, wait_ms);
            if (count == 0)
                return 0;
            if (count > 0 || errno == EINTR)
                continue;
        }
        return read_failed(errno);
    }
}

bool is_terminal(int fd)
{
    return ::isatty(fd) == 1;
}
