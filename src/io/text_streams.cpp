/*
 * Puts filtering buffers under cin and cout. When the get area runs dry, underflow refills it from
 * the descriptor or the terminal's owner and filters the block in place. Output gathers in the put
 * area until overflow or sync calls drain, which translates it, writes it and passes the written
 * bytes to keep_line, so the unfinished line can be shown again. start_text_streams has to run
 * first, since it installs both buffers and sets the pointer that the later functions use to reach
 * the output buffer.
 */
#include "text_streams.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "fd_io.h"
#include "terminal_input.h"

namespace {

constexpr char carriage_return = 13;
constexpr char ctrl_z = 26;

} // namespace

text_input_buffer::text_input_buffer(int fd) : fd_(fd)
{
    // An empty get area, so the first read calls underflow; it starts past the put-back room.
    setg(area_ + putback_size, area_ + putback_size, area_ + putback_size);
}

text_input_buffer::text_input_buffer(terminal_input& terminal) : text_input_buffer(-1)
{
    terminal_ = &terminal;
}

text_input_buffer::int_type text_input_buffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (ctrl_z_seen_)
        return traits_type::eof();

    // Keep up to four characters already read in front of the new block,
    // so a put-back still finds them.
    std::size_t kept = static_cast<std::size_t>(gptr() - eback());
    if (kept > putback_size)
        kept = putback_size;
    // The ranges can overlap: with two characters kept before and a block of one just read, three
    // bytes move down by one place.
    std::memmove(area_ + putback_size - kept, gptr() - kept, kept);

    char* const data = area_ + putback_size;
    for (;;) {
        const long got = terminal_ ? terminal_->read_line(data, data_size) : read_some(fd_, data, data_size);
        if (got <= 0)
            return traits_type::eof();
        std::size_t size = 0;
        for (long at = 0; at < got; ++at) {
            const char c = data[at];
            // Bytes before the Ctrl-Z are still delivered and those after it dropped: "12", 26,
            // "34" gives "12", and the next refill ends at the flag.
            if (c == ctrl_z) {
                ctrl_z_seen_ = true;
                break;
            }
            if (c != carriage_return)
                data[size++] = c;
        }
        if (size > 0) {
            setg(data - kept, data, data + size);
            return traits_type::to_int_type(*data);
        }
        if (ctrl_z_seen_)
            return traits_type::eof();
        // A block of nothing but carriage returns: read again.
    }
}

text_output_buffer::text_output_buffer(int fd) : fd_(fd)
{
    setp(area_, area_ + data_size);
}

bool text_output_buffer::drain()
{
    const char* from = pbase();
    const char* const end = pptr();
    // Emptied before writing, so a failed write leaves nothing that a later flush would send
    // again.
    setp(area_, area_ + data_size);

    // Translated in chunks that fit twice the buffer, the worst case of
    // nothing but line feeds.
    char out[2 * data_size];
    while (from < end) {
        std::size_t size = 0;
        // A full buffer of 512 line feeds makes exactly 1024 bytes, so the last pair still fits.
        for (; from < end && size + 2 <= sizeof out; ++from) {
            if (*from == '\n')
                out[size++] = carriage_return;
            out[size++] = *from;
        }
        if (!write_all(fd_, out, size)) {
            if (error_ == 0)
                error_ = errno;
            return false;
        }
        keep_line(out, size);
    }
    return true;
}

// Works on the translated bytes: after "a\r\nb" the kept line is "b", and a following "c" makes it
// "bc". A line that outgrows the array is given up until the next line feed starts a new one.
void text_output_buffer::keep_line(const char* data, std::size_t size)
{
    std::size_t from = size;
    while (from > 0 && data[from - 1] != '\n')
        --from;
    if (from > 0) {
        line_size_ = 0;
        line_kept_ = true;
    }
    const std::size_t rest = size - from;
    if (!line_kept_ || rest > sizeof line_ - line_size_) {
        line_kept_ = false;
        return;
    }
    std::memcpy(line_ + line_size_, data + from, rest);
    line_size_ += rest;
}

void text_output_buffer::write_line_again() const
{
    if (line_kept_ && write_all(fd_, "\r\n", 2))
        write_all(fd_, line_, line_size_);
}

text_output_buffer::int_type text_output_buffer::overflow(int_type c)
{
    // Draining empties the whole area, so c has room afterwards.
    if (!drain())
        return traits_type::eof();
    // Called with eof there is no character to store; not_eof gives a value that doesn't read as
    // failure.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int text_output_buffer::sync()
{
    return drain() ? 0 : -1;
}

namespace {

text_output_buffer* standard_output_buffer = nullptr;

} // namespace

void start_text_streams()
{
    // Static storage that no destructor ever runs on: the runtime flushes
    // cout after every static object of the program is gone.
    alignas(text_input_buffer) static unsigned char in_storage[sizeof(text_input_buffer)];
    alignas(text_output_buffer) static unsigned char out_storage[sizeof(text_output_buffer)];
    standard_output_buffer = new (out_storage) text_output_buffer(standard_output);
    std::cin.rdbuf(is_terminal(standard_input) ? new (in_storage) text_input_buffer(standard_terminal())
                                               : new (in_storage) text_input_buffer(standard_input));
    std::cout.rdbuf(standard_output_buffer);
    // Reading from cin flushes cout first, so a prompt is out before the program waits, even
    // without unitbuf.
    std::cin.tie(&std::cout);
    if (is_terminal(standard_output))
        std::cout.setf(std::ios_base::unitbuf);
    else
        std::cout.unsetf(std::ios_base::unitbuf);
}

namespace {

void report_failure(const char* what, int error)
{
    const std::string message =
        std::string("series: ") + what + ": " + (error != 0 ? std::strerror(error) : "unknown error") + message_line_end;
    write_all(standard_error, message.data(), message.size());
}

} // namespace

void show_output_line_again()
{
    if (standard_output_buffer != nullptr)
        standard_output_buffer->write_line_again();
}

bool finish_text_streams()
{
    std::cout.flush();
    // Checked after the flush, because a write may fail only there.
    const bool written = std::cout.good();
    // An error of 0 here, a bad stream without a failed write, is reported as "unknown error".
    if (!written)
        report_failure("write error", standard_output_buffer != nullptr ? standard_output_buffer->error() : 0);
    if (read_error() != 0)
        report_failure("read error", read_error());
    return written && read_error() == 0;
}
