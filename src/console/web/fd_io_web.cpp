// The standard descriptors in the page: all three are its terminal, whose
// line discipline (web/terminal.mjs) hands over what is typed. A read waits
// for it through Asyncify, so the page goes on while the program waits.
#include "fd_io.h"
#include "host.h"

#include <emscripten.h>

const char message_line_end[] = "\n";

namespace {

// The page gets the bytes as they are written, unbuffered, so a prompt
// without a line end shows at once.
EM_JS(void, page_write, (int fd, const char* data, std::size_t size), {
    Module.page.write(fd, HEAPU8.slice(data, data + size));
});

// HEAPU8 is taken after the wait: the memory may have grown meanwhile.
EM_ASYNC_JS(int, page_read, (char* data, std::size_t size), {
    const bytes = await Module.page.read(size);
    HEAPU8.set(bytes, data);
    return bytes.length;
});

} // namespace

bool write_all(int fd, const char* data, std::size_t size)
{
    page_write(fd, data, size);
    return true;
}

// A read of the page's terminal never fails; it gives 0 for a Ctrl-D at
// the start of a line, the end of the input as at a terminal.
long read_some(int, char* data, std::size_t size, int)
{
    return page_read(data, size);
}

bool is_terminal(int)
{
    return true;
}
