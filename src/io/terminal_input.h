// The terminal's input, which has one owner: it reads the terminal at
// standard input, knows where its lines end and what it holds, and serves
// both the count's line and the key wait.
//
// At a terminal the program takes from the system no byte it does not use:
// the count's line up to and including its line end, then the key's bytes.
// Whatever was typed after them stays in the terminal's queue for the next
// program, the shell's line editor or the next run of a loop, as on a
// console that hands a program one line and keeps the rest in its keyboard
// buffer. So on POSIX the terminal is read a byte at a time: a line-mode
// read stops at the kernel's line end, but keys typed while line mode was
// off (under bash's line editor, in a previous key wait, after a caller's
// stty -icanon) wait in the queue as raw bytes, many lines in one, with
// Enter as CR. A line ends at CR or LF; an LF that comes right after a CR
// line end is part of it, even when it comes with a later read.
//
// The Windows console and the page's terminal are read a line of up to 512
// bytes at a time, as their own line input hands it over; what such a read
// brought after the line is held for the next line and the key wait.
//
// Each host brings its source of the terminal, its modes and its reads
// (standard_terminal_source, host.h).
#ifndef SERIES_IO_TERMINAL_INPUT_H
#define SERIES_IO_TERMINAL_INPUT_H

#include <cstddef>

// The terminal as the owner reads it, in the stages of one run.
class terminal_source {
public:
    // One run goes through them in this order, each once at most, and
    // terminal_input alone moves it on. before: nothing read yet, the
    // terminal as the program found it. line: the count's line is typed,
    // with the terminal's line editing and echo, and Enter ends it. ahead:
    // the count is read; keys typed now are the key wait's, not shown. key:
    // the wait for the key's first byte. gap: the rest of the key, a read
    // giving nothing once the key's bytes have stopped coming. done: the
    // terminal as the program found it.
    enum stage { before, line, ahead, key, gap, done };

    // Sets the terminal's modes for the stage; false when they cannot be
    // set, and the terminal is then read as it is.
    virtual bool enter(stage next) = 0;
    // One read of up to size bytes in the stage now: the count, 0 at the
    // end of input (and in the gap stage when the gap passed), -1 on an
    // error.
    virtual long read(char* data, std::size_t size, stage now) = 0;
    // Whether a byte from 0xC2 to 0xF4 leads a UTF-8 character, the rest of
    // which is the same key.
    virtual bool utf8() const = 0;

    // The most a read takes: 1 for a terminal whose queue keeps what is not
    // read, up to 512 for one that hands over a line per read.
    const std::size_t read_size;

protected:
    explicit terminal_source(std::size_t most) : read_size(most) {}
    ~terminal_source() = default;
};

class terminal_input {
public:
    // Reads source, up to 512 bytes a read.
    explicit terminal_input(terminal_source& source);

    // The next piece of the count's line for cin's buffer: up to size
    // bytes, up to and including the line end, given as LF. Returns the
    // count, 0 at the end of input, -1 on an error; a line cut short by
    // either is given first, and the end or error with the next call.
    long read_line(char* data, std::size_t size);

    // The count has been read: the rest of its line is taken, however long
    // (the whole line is the count's), and the ahead stage begins. Once.
    void start_key_wait();

    // The key, 0 to 255, then the terminal as it was. A key that sends a
    // sequence (ESC [ ..., ESC O ..., ESC with a key) gives 0 and its whole
    // sequence is taken; a lone ESC, nothing within the gap after it, 27;
    // a UTF-8 character its lead byte, its other bytes taken too, a byte
    // that cannot continue it ending it. The end of input or an error
    // gives 0.
    int read_key();

    // The next byte held from a read, past the LF of a CR LF line end; -1
    // when none is held.
    int take_held();

private:
    // The one place the stage moves on.
    bool enter(terminal_source::stage next);
    // The next byte, held or read; -1 at the end, on an error or when the
    // gap passed, with status_ the read's result.
    int next();
    int decoded_key();
    int continuations(int lead) const;
    void skip_continuations(int lead);

    terminal_source& source_;
    std::size_t read_size_;
    char held_[512];
    std::size_t held_from_ = 0;
    std::size_t held_to_ = 0;
    long status_ = 0;
    bool end_pending_ = false;
    bool after_cr_ = false;
    bool in_line_ = false;
    terminal_source::stage stage_ = terminal_source::before;
};

// The owner of standard input, for a terminal there: the terminal input
// on the host's source.
terminal_input& standard_terminal();

#endif
