// The host in standard C++ alone: everything host.h asks for, from the
// C library's streams stdin, stdout and stderr. Standard C++ cannot tell
// a terminal from a file, set a terminal's modes or clear a screen, so
// here every stream is a file: the count is read from standard input as
// from a pipe, the key is its next byte, and there are no modes to put
// back. A port to another system copies this folder to src/console/HOST/,
// makes HOST the default of SERIES_HOST for its system in CMakeLists.txt,
// and replaces what its system does better, one function at a time: the
// descriptors first, then a terminal_source with the terminal's modes
// (terminal_input.h says what each stage wants), then clrscr.
#include <cerrno>
#include <cstdio>

#include "fd_io.h"
#include "fd_io_shared.h"
#include "host.h"
#include "terminal_input.h"

namespace {

std::FILE* stream_of(int fd)
{
    switch (fd) {
    case standard_input:
        return stdin;
    case standard_output:
        return stdout;
    case standard_error:
        return stderr;
    default:
        return nullptr;
    }
}

// The streams' errno is the system's, where it sets one: the C standard
// leaves a failed call's errno unspecified, and a message needs a reason.
int failure_reason()
{
    return errno != 0 ? errno : EIO;
}

// Never used while is_terminal says no: the terminal input's source for a
// port whose system has terminals, reading standard input as it is (the
// count's line and the key alike) and setting no modes.
class stream_source final : public terminal_source {
public:
    stream_source() : terminal_source(512) {}

    bool enter(stage) override { return false; }
    long read(char* data, std::size_t size, stage) override { return read_some(standard_input, data, size); }
    bool utf8() const override { return false; }
};

} // namespace

// The streams are in the C library's text mode, which changes no byte on
// POSIX-like systems: a system whose text mode changes line ends reopens
// them in binary mode here first (std::freopen(nullptr, "wb", stdout)),
// since the program writes its own CR LF.
const char message_line_end[] = "\n";

// Written through the stream's buffer and flushed at once, so the prompt
// shows before the count is read and nothing is held at a fatal end.
bool write_all(int fd, const char* data, std::size_t size)
{
    std::FILE* const stream = stream_of(fd);
    if (stream == nullptr) {
        errno = EBADF;
        return false;
    }
    errno = 0;
    if (std::fwrite(data, 1, size, stream) == size && std::fflush(stream) == 0)
        return true;
    errno = failure_reason();
    std::clearerr(stream);
    return false;
}

// A read of the C library waits until it has every byte asked for, so it
// stops at a line end, as a terminal in line mode does: the count's line
// is taken when it is complete, before more is typed or written. Nothing
// is non-blocking in standard C++, so there is no wait to bound.
long read_some(int fd, char* data, std::size_t size, int)
{
    if (fd != standard_input)
        return read_failed(EBADF);
    std::size_t got = 0;
    errno = 0;
    while (got < size) {
        const int c = std::fgetc(stdin);
        if (c == EOF)
            break;
        data[got++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if (got == 0 && std::ferror(stdin)) {
        const int reason = failure_reason();
        std::clearerr(stdin);
        return read_failed(reason);
    }
    return static_cast<long>(got);
}

// Standard C++ cannot tell: every stream is read and written as a file.
bool is_terminal(int)
{
    return false;
}

terminal_source& standard_terminal_source()
{
    static stream_source source;
    return source;
}

// No modes were changed.
void restore_terminal_modes() {}

// No screen to clear.
void clrscr() {}
