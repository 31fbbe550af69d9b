#include "platform/fp_fault.h"

#include <cfenv>
#include <cstdlib>
#include <cstring>

#include "platform/fd_io.h"
#include "platform/terminal_input.h"

void start_floating_point()
{
    std::fesetround(FE_TONEAREST);
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    // x87 control word bits 8-9 are the precision control; 11 selects the
    // 64-bit significand. Linux starts with it, other systems may not.
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    cw = static_cast<unsigned short>(cw | 0x0300u);
    __asm__ volatile("fldcw %0" : : "m"(cw));
#endif
}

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
