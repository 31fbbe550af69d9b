// What the descriptor layers of the hosts share (fd_io_posix.cpp,
// fd_io_windows.cpp, host_generic.cpp): the first failed read kept for
// read_error, and the rule for a write that moved no bytes.
#ifndef SERIES_IO_FD_IO_SHARED_H
#define SERIES_IO_FD_IO_SHARED_H

#include <cstddef>

// A failed read with errno error: the first is kept for read_error. Sets
// errno to error and returns -1, read_some's result for it.
long read_failed(int error);

// Steps data and size past the done bytes one write moved. A write that
// moved none without an error (POSIX allows it only for a size of 0)
// would be retried for ever: false, with errno EIO.
bool step_past_written(const char*& data, std::size_t& size, std::size_t done);

#endif
