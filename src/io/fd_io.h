// Whole reads and writes on the standard descriptors 0, 1 and 2, the only
// place the program meets the system's file I/O. Every caller gets the same
// rules: an interrupted call is retried, a short write is finished.
//
// Each host defines write_all, read_some, is_terminal and
// message_line_end (src/console/HOST/fd_io_HOST.cpp); read_error is
// shared (fd_io.cpp).
#ifndef SERIES_IO_FD_IO_H
#define SERIES_IO_FD_IO_H

#include <cstddef>

constexpr int standard_input = 0;
constexpr int standard_output = 1;
constexpr int standard_error = 2;

// Writes all size bytes to fd. False when a write fails; errno tells why.
// On a descriptor left non-blocking it waits until the bytes can go.
bool write_all(int fd, const char* data, std::size_t size);

// One read of up to size bytes from fd: the count read, 0 at end of input,
// -1 on an error (errno tells why, and read_error keeps the first). On a
// descriptor left non-blocking, a read that finds nothing yet waits until
// input is there, or until wait_ms have passed (then 0) when that is not
// negative; its flags stay as they are.
long read_some(int fd, char* data, std::size_t size, int wait_ms = -1);

// The errno of the first read that failed, 0 while none has: the end of
// the input is no failure.
int read_error();

// Whether fd is a terminal (a console, where the system has consoles).
bool is_terminal(int fd);

// How a line of a message to standard error ends, as the system's own
// messages end: CR LF on Windows, LF elsewhere.
extern const char message_line_end[];

#endif
