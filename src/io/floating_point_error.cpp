// The program's fatal path (floating_point.h).
#include <cstdlib>
#include <cstring>

#include "fd_io.h"
#include "floating_point.h"
#include "host.h"

void floating_point_error(const char* name)
{
    // Composed in one fixed area and written with one call, so the message
    // cannot interleave with anything, and nothing here allocates.
    char text[128];
    std::size_t size = 0;
    const auto put = [&](const char* piece) {
        const std::size_t len = std::strlen(piece);
        const std::size_t room = sizeof text - size;
        const std::size_t take = len < room ? len : room;
        std::memcpy(text + size, piece, take);
        size += take;
    };
    put("Floating point error: ");
    put(name);
    put(".\r\nAbnormal program termination\r\n");
    write_all(standard_error, text, size);
    // The count's line may have been read in modes of the program's own.
    restore_terminal_modes();
    std::_Exit(3);
}
