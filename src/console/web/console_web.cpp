// The host's terminal in the page: xterm.js, its line
// discipline web/terminal.mjs, which hands over a line per read in line
// mode and, in raw mode, every key the terminal sends (a cursor key's whole
// sequence as much as a letter) as one chunk in one read. So the key's
// sequence needs no gap of time: once the chunk is taken, the key is over.
#include <emscripten.h>

#include "fd_io.h"
#include "host.h"
#include "terminal_input.h"

namespace {

EM_JS(void, page_clear, (), { Module.page.clear(); });
EM_JS(void, page_raw, (bool on), { Module.page.raw(on); });

// The page's terminal as the terminal input reads it. Line mode is the
// discipline's own until the key wait, raw mode from the key's first read
// until the end of the run. A read takes what the discipline hands over,
// a line or a key.
class page_source final : public terminal_source {
public:
    page_source() : terminal_source(512) {}

    bool enter(stage next) override
    {
        if (next == key || next == done)
            page_raw(next == key);
        return true;
    }
    long read(char* data, std::size_t size, stage now) override
    {
        return now == gap ? 0 : read_some(standard_input, data, size);
    }
    bool utf8() const override { return false; }
};

} // namespace

terminal_source& standard_terminal_source()
{
    static page_source source;
    return source;
}

// The page keeps no modes of the program's past the run.
void restore_terminal_modes() {}

void clrscr()
{
    page_clear();
}
