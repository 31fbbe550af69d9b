/*
 * Holds one process-wide first read error and moves a caller's write loop forward.
 */
#include "fd_io.h"
#include "fd_io_shared.h"

#include <cerrno>

namespace {

int first_read_error = 0;

} // namespace

long read_failed(int error)
{
    errno = error;
    if (first_read_error == 0)
        first_read_error = error;
    return -1;
}

int read_error()
{
    return first_read_error;
}

bool step_past_written(const char*& data, std::size_t& size, std::size_t done)
{
    if (done == 0) {
        errno = EIO;
        return false;
    }
    // After 3 of 10 bytes, 7 remain: data + size stays put.
    data += done;
    size -= done;
    return true;
}
