// The console at standard input, as the terminal input reads it: the
// console's own line input gives a line per read and keeps the rest, and
// its modes are the console layer's (getch sets and puts back its own).
#include "fd_io.h"
#include "terminal_input.h"

namespace {

class console_source final : public terminal_source {
public:
    bool enter(stage) override { return false; }
    long read(char* data, std::size_t size, stage) override { return read_some(standard_input, data, size); }
    bool utf8() const override { return false; }
};

} // namespace

terminal_input& standard_terminal()
{
    static console_source source;
    static terminal_input input(source, 512);
    return input;
}

// The count's line is read in the console's modes as they are, and the key
// wait puts its own back itself (break_windows.h): nothing is left to undo.
void restore_terminal_modes() {}
