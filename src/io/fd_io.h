// The standard descriptors 0, 1 and 2. The reads and writes on them are the
// host's (host.h); the first failed read is kept here, for every host
// (fd_io.cpp).
#ifndef SERIES_IO_FD_IO_H
#define SERIES_IO_FD_IO_H

#include "host.h"

constexpr int standard_input = 0;
constexpr int standard_output = 1;
constexpr int standard_error = 2;

// The errno of the first read that failed, 0 while none has: the end of
// the input is no failure.
int read_error();

#endif
