#include "type_ahead.h"

#include <algorithm>
#include <cstring>

#include "fd_io.h"

namespace {

// Filled only when empty, from a read of at most its size, of which at
// least one byte went to the reader: it never overflows.
char held[512];
std::size_t held_from = 0;
std::size_t held_to = 0;
// A read that ended in CR may have split a CR LF: the LF that then begins
// the next read is the same line end, not a line of its own.
bool read_ended_in_cr = false;

// A line ends at CR, at LF, or at CR LF, as the Windows console ends one.
std::size_t first_line_size(const char* data, std::size_t size)
{
    const char* const end = data + size;
    const char* line_end = std::find_if(data, end, [](char c) { return c == '\r' || c == '\n'; });
    if (line_end == end)
        return size;
    if (*line_end == '\r' && line_end + 1 < end && line_end[1] == '\n')
        ++line_end;
    return static_cast<std::size_t>(line_end - data) + 1;
}

} // namespace

long read_terminal_line(int fd, char* data, std::size_t size)
{
    if (held_from < held_to) {
        const std::size_t line = std::min(first_line_size(held + held_from, held_to - held_from), size);
        std::memcpy(data, held + held_from, line);
        held_from += line;
        return static_cast<long>(line);
    }
    long got = 0;
    // A read that brought only the LF of a split CR LF brought no line yet.
    do {
        got = read_some(fd, data, std::min(size, sizeof held));
        if (got <= 0)
            return got;
        const bool split = is_split_line_feed(static_cast<unsigned char>(data[0]));
        read_ended_in_cr = data[got - 1] == '\r';
        if (split)
            std::memmove(data, data + 1, static_cast<std::size_t>(--got));
    } while (got == 0);
    const std::size_t line = first_line_size(data, static_cast<std::size_t>(got));
    held_from = 0;
    held_to = static_cast<std::size_t>(got) - line;
    std::memcpy(held, data + line, held_to);
    return static_cast<long>(line);
}

int take_type_ahead()
{
    if (held_from == held_to)
        return -1;
    return static_cast<unsigned char>(held[held_from++]);
}

bool is_split_line_feed(int c)
{
    const bool split = read_ended_in_cr && c == '\n';
    read_ended_in_cr = false;
    return split;
}
