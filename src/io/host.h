// What a host gives: all that the program does differently by system,
// defined in src/console/HOST/ for the host picked when the build is
// configured (SERIES_HOST: posix, windows, web or generic) and nowhere
// else. The rest of the program is built on these seven names alone, the
// same on every host: the text streams, the terminal's input, the fatal
// path, and start_key_wait and getch (console.h). A port to another
// system defines them and nothing more; src/console/generic/ is the
// smallest host that does, in standard C++.
#ifndef SERIES_IO_HOST_H
#define SERIES_IO_HOST_H

#include <cstddef>

class terminal_source;

// --- The standard descriptors 0, 1 and 2 (fd_io.h names them), the only
// place the program meets the system's file I/O. Every caller gets the
// same rules: an interrupted call is retried, a short write is finished.

// Writes all size bytes to fd. False when a write fails; errno tells why.
// A write that moves no byte fails with EIO (step_past_written,
// fd_io_shared.h). On a descriptor left non-blocking it waits until the
// bytes can go.
bool write_all(int fd, const char* data, std::size_t size);

// One read of up to size bytes from fd: the count read, 0 at end of input,
// -1 on an error (errno tells why, and read_failed, fd_io_shared.h, keeps
// the first for read_error). On a descriptor left non-blocking, a read
// that finds nothing yet waits until input is there, or until wait_ms
// have passed (then 0) when that is not negative; its flags stay as they
// are.
long read_some(int fd, char* data, std::size_t size, int wait_ms = -1);

// Whether fd is a terminal (a console, where the system has consoles):
// then the terminal's input (terminal_input.h) reads it.
bool is_terminal(int fd);

// How a line of a message to standard error ends, as the system's own
// messages end: CR LF on Windows, LF elsewhere.
extern const char message_line_end[];

// --- The terminal at standard input, where is_terminal says there is one.

// Its modes and its reads in each stage of the run, as the terminal's
// input asks for them; one for the whole run.
terminal_source& standard_terminal_source();

// The terminal's modes as the program found them, put back now if the
// program changed them: for a path that ends it at once. Async-signal-safe.
void restore_terminal_modes();

// --- The screen.

// Blanks the whole screen of the controlling terminal (the console, on
// Windows: every cell in the current attribute; the page's terminal) and
// puts the cursor in the top-left corner, whatever standard output is
// connected to. Does nothing without one, or when the terminal type in
// TERM is unknown or has no way to clear its screen. A process in the
// background of the terminal leaves its screen alone: with the terminal as
// standard input it first stops until it is in front, otherwise it does
// not clear.
void clrscr();

#endif
