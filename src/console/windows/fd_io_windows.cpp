// The standard descriptors on Windows: the process's standard handles,
// read and written with ReadFile and WriteFile. The C runtime's descriptors
// would add a text mode of their own on top of the program's (CR CR LF on
// output, an early end at Ctrl-Z on input); the handles carry bytes as they
// are.
#include "fd_io.h"
#include "fd_io_shared.h"
#include "host.h"

#include <cerrno>
#include <climits>

#include <windows.h>

#include "break_windows.h"

// Every line the program writes ends in CR LF here, on standard error too.
const char message_line_end[] = "\r\n";

namespace {

// The handle behind fd; null for any other descriptor, or when the process
// has no such standard handle (GetStdHandle gives null or
// INVALID_HANDLE_VALUE for it).
HANDLE handle_of(int fd)
{
    DWORD which;
    switch (fd) {
    case standard_input:
        which = STD_INPUT_HANDLE;
        break;
    case standard_output:
        which = STD_OUTPUT_HANDLE;
        break;
    case standard_error:
        which = STD_ERROR_HANDLE;
        break;
    default:
        return nullptr;
    }
    const HANDLE h = GetStdHandle(which);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

void set_errno_from_last_error()
{
    switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    // A pipe whose reader has gone: ERROR_NO_DATA on Windows, as wine
    // gives it ERROR_PIPE_NOT_CONNECTED.
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
        errno = EPIPE;
        break;
    case ERROR_INVALID_HANDLE:
        errno = EBADF;
        break;
    default:
        errno = EIO;
    }
}

// ReadFile and WriteFile count in DWORD, read_some in long, which is 32
// bits on Windows.
DWORD clamp(std::size_t size)
{
    return size > LONG_MAX ? LONG_MAX : static_cast<DWORD>(size);
}

// One read of the console. A break interrupts it with no bytes and
// ERROR_OPERATION_ABORTED, which ReadFile would drop (its no bytes are
// also Ctrl-Z, the end of input): the read is made again while the handler
// ends the process, and goes on when this process ignores breaks.
BOOL read_console(HANDLE h, char* data, DWORD size, DWORD* got)
{
    const break_ends_program on_break;
    BOOL ok;
    do {
        SetLastError(ERROR_SUCCESS);
        ok = ReadConsoleA(h, data, size, got, nullptr);
    } while (ok && *got == 0 && GetLastError() == ERROR_OPERATION_ABORTED);
    return ok;
}

} // namespace

bool write_all(int fd, const char* data, std::size_t size)
{
    const HANDLE h = handle_of(fd);
    if (h == nullptr) {
        errno = EBADF;
        return false;
    }
    while (size > 0) {
        DWORD done = 0;
        if (!WriteFile(h, data, clamp(size), &done, nullptr)) {
            set_errno_from_last_error();
            return false;
        }
        if (!step_past_written(data, size, done))
            return false;
    }
    return true;
}

// Handles are never non-blocking here, so there is nothing to wait for.
long read_some(int fd, char* data, std::size_t size, int)
{
    const HANDLE h = handle_of(fd);
    if (h == nullptr)
        return read_failed(EBADF);
    DWORD got = 0;
    DWORD mode;
    const BOOL ok = GetConsoleMode(h, &mode) ? read_console(h, data, clamp(size), &got)
                                             : ReadFile(h, data, clamp(size), &got, nullptr);
    if (!ok) {
        // The writing end of a pipe closed: its end of input, as on POSIX.
        if (GetLastError() == ERROR_BROKEN_PIPE)
            return 0;
        set_errno_from_last_error();
        return read_failed(errno);
    }
    return static_cast<long>(got);
}

bool is_terminal(int fd)
{
    const HANDLE h = handle_of(fd);
    DWORD mode;
    return h != nullptr && GetConsoleMode(h, &mode) != 0;
}
