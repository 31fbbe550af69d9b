#include "console/console.h"

#include <unistd.h>

// Placeholder until the terminal layer lands.
void clrscr() {}

int getch()
{
    unsigned char c = 0;
    return ::read(STDIN_FILENO, &c, 1) == 1 ? c : 0;
}
