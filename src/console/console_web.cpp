// The console layer in the page: its terminal is xterm.js, its line
// discipline web/terminal.mjs. Every key the terminal sends, a cursor key's
// whole sequence as much as a letter, arrives there as one chunk, which the
// raw mode hands over in one read: so no gap is needed to tell a lone Esc
// from the start of a sequence.
#include "console.h"

#include <emscripten.h>

#include "fd_io.h"

namespace {

constexpr int escape = 27;

EM_JS(void, page_clear, (), { Module.page.clear(); });
EM_JS(void, page_raw, (bool on), { Module.page.raw(on); });

} // namespace

void clrscr()
{
    page_clear();
}

int getch()
{
    // A key's sequence fits; what a longer chunk (a paste) leaves stays
    // in the terminal's queue, as it would for the shell.
    unsigned char key[16];
    page_raw(true);
    const long got = read_some(standard_input, reinterpret_cast<char*>(key), sizeof key);
    page_raw(false);
    if (got <= 0)
        return 0;
    if (key[0] == escape)
        return got == 1 ? escape : 0;
    return key[0];
}
