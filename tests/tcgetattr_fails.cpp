// Loaded before the C library (LD_PRELOAD) into the program: the modes of a
// terminal cannot be read, though it is one (isatty asks the system itself)
// and reads and writes on it work.
#include <cerrno>

#include <termios.h>

extern "C" int tcgetattr(int, struct termios*)
{
    errno = EIO;
    return -1;
}
