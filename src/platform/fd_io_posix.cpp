#include "platform/fd_io.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

int first_read_error = 0;

} // namespace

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
        // POSIX allows 0 only for a size of 0; a device that still returns
        // it would loop here for ever, so it counts as a failure.
        if (done == 0) {
            errno = EIO;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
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
        if (first_read_error == 0)
            first_read_error = errno;
        return -1;
    }
}

int read_error()
{
    return first_read_error;
}

bool is_terminal(int fd)
{
    return ::isatty(fd) == 1;
}
