// Text-mode stream buffers for the standard streams.
//
// The program's streams behave as text streams did on the system it was
// written for: a line feed written goes out as CR LF; CR bytes read are
// dropped; a Ctrl-Z byte (26) ends the input for good. Input is refilled by
// one read() of up to 512 bytes; output is held in 512 bytes until a flush.
//
// Input from a terminal is refilled a line at a time instead, by the
// terminal's owner (terminal_input.h), which takes no byte beyond
// the line and gives its line end, CR or LF, as LF.
#ifndef SERIES_IO_TEXT_STREAMS_H
#define SERIES_IO_TEXT_STREAMS_H

#include <cstddef>
#include <streambuf>

class terminal_input;

class text_input_buffer : public std::streambuf {
public:
    static constexpr std::size_t putback_size = 4;
    static constexpr std::size_t data_size = 512;

    explicit text_input_buffer(int fd);
    // A terminal's lines, through its owner.
    explicit text_input_buffer(terminal_input& terminal);

protected:
    int_type underflow() override;

private:
    char area_[putback_size + data_size];
    int fd_ = -1;
    terminal_input* terminal_ = nullptr;
    bool ctrl_z_seen_ = false;
};

class text_output_buffer : public std::streambuf {
public:
    static constexpr std::size_t data_size = 512;

    explicit text_output_buffer(int fd);

    // The errno of the first write that failed, 0 while none has.
    int error() const { return error_; }

    // Writes a line end, then again what was written since the last line
    // end. Async-signal-safe; for a time when nothing else is written.
    void write_line_again() const;

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    // Writes what the buffer holds, each LF as CR LF. On a failed write the
    // rest is dropped and false returned, so the stream turns bad.
    bool drain();
    // Keeps what follows the last line end of bytes written.
    void keep_line(const char* data, std::size_t size);

    char area_[data_size];
    int fd_;
    int error_ = 0;
    // What was written since the last line end; none to write again when
    // it outgrew the array.
    char line_[data_size];
    std::size_t line_size_ = 0;
    bool line_kept_ = true;
};

// Puts text-mode buffers under std::cin (fd 0) and std::cout (fd 1), ties
// cin to cout, and sets unitbuf on cout exactly when fd 1 is a terminal.
// The buffers are never destroyed, so they outlive the runtime's final
// flush of cout. Call once, before the streams are used.
void start_text_streams();

// The normal end: flushes cout and tells whether everything written to it
// reached standard output and every read of standard input succeeded. For
// a failed write, and for a failed read, says so on standard error in one
// line each ("series: write error: <reason>", "series: read error:
// <reason>", ended by message_line_end) and returns false.
bool finish_text_streams();

// Shows again on a fresh line of standard output the line the program was
// writing (the prompt, when the count's line is read), as a line editor
// shows its prompt again after a stop. Async-signal-safe.
void show_output_line_again();

#endif
