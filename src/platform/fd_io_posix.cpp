#include "platform/fd_io.h"

#include <cerrno>
#include <unistd.h>

bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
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

long read_some(int fd, char* data, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd, data, size);
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
}

bool is_terminal(int fd)
{
    return ::isatty(fd) == 1;
}
