// Type-ahead on a terminal at standard input: what a read of the terminal
// handed over after the line the count reader asked for.
//
// A line-mode read normally stops at the line end, so keys typed ahead stay
// in the terminal's queue for the key wait. But keys typed while a line
// editor still held the terminal out of line mode (bash's, for one) reach
// the queue unprocessed, Enter as CR, and the next line-mode read gets them
// all as one block: "10\r5" for 10, Enter, 5. The block's first line goes to
// the count reader; the rest waits here, as it would have in the queue.
#ifndef SERIES_PLATFORM_TYPE_AHEAD_H
#define SERIES_PLATFORM_TYPE_AHEAD_H

#include <cstddef>

// One line from the terminal fd, up to and including its first CR or LF:
// from the type-ahead while it holds any, else from one read of up to size
// bytes (at most 512), whose bytes after that line are held back. An LF
// that begins a read after one that ended in CR is dropped: a CR LF split
// between two reads is still one line end. Returns the count as read_some
// does: 0 at end of input, -1 on an error.
long read_terminal_line(int fd, char* data, std::size_t size);

// The next byte held back, removed from the type-ahead; -1 when none is.
int take_type_ahead();

// For the first byte the key wait reads from the terminal itself: whether
// it is the LF of a CR LF whose CR ended the last line read, which is no
// key. Only that first byte is asked about.
bool is_split_line_feed(int c);

#endif
