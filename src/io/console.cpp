// The key wait, on every host: the terminal's input at a terminal, the
// next byte of standard input otherwise.
#include "console.h"

#include "fd_io.h"
#include "terminal_input.h"

void start_key_wait()
{
    if (is_terminal(standard_input))
        standard_terminal().start_key_wait();
}

int getch()
{
    if (is_terminal(standard_input))
        return standard_terminal().read_key();
    unsigned char c = 0;
    return read_some(standard_input, reinterpret_cast<char*>(&c), 1) == 1 ? c : 0;
}
