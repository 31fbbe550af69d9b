// The bytes of a key at the terminal, taken whole so none is left for the
// shell:
//   ESC [ 0x20-0x3F... 0x40-0x7E
//                         CSI: cursor keys ESC [ A, ESC [ 1 ; 5 A, editing
//                         and function keys ESC [ 1 5 ~; gives 0
//   ESC [ [ x             the Linux console's F1 to F5; gives 0
//   ESC O 0x20-0x3F... x  SS3: cursor keys in application mode ESC O A, F1
//                         to F4 ESC O P, old xterm modifiers ESC O 5 P; 0
//   ESC x, ESC C3 A9      Alt with a key, with a UTF-8 character too; 0
//   ESC ESC ...           Alt with Esc, or with a key that sends a sequence; 0
//   ESC                   a lone Esc, nothing within the gap after it; 27
//   C3 A9                 a UTF-8 character: its lead byte, the
//                         continuation bytes read as well, up to and
//                         including the first byte that is none
// The bytes of one key come in one burst, so a gap ends a sequence (0.2 s
// at a POSIX terminal; in the page, whose terminal hands over each key
// whole, the end of what one read gave); one cut short by the gap ends
// where it was cut.
#include "terminal_input.h"

#include <algorithm>

#include "host.h"

namespace {

constexpr int escape = 27;

} // namespace

terminal_input::terminal_input(terminal_source& source)
    : source_(source), read_size_(std::min(source.read_size, sizeof held_))
{
}

int terminal_input::take_held()
{
    while (held_from_ < held_to_) {
        const int c = static_cast<unsigned char>(held_[held_from_++]);
        const bool split_line_end = after_cr_ && c == '\n';
        after_cr_ = false;
        if (!split_line_end)
            return c;
    }
    return -1;
}

bool terminal_input::enter(terminal_source::stage next)
{
    stage_ = next;
    return source_.enter(next);
}

int terminal_input::next()
{
    for (;;) {
        const int c = take_held();
        if (c >= 0)
            return c;
        status_ = source_.read(held_, read_size_, stage_);
        if (status_ <= 0)
            return -1;
        held_from_ = 0;
        held_to_ = static_cast<std::size_t>(status_);
    }
}

long terminal_input::read_line(char* data, std::size_t size)
{
    if (stage_ == terminal_source::before)
        enter(terminal_source::line);
    if (end_pending_) {
        end_pending_ = false;
        return status_;
    }
    std::size_t got = 0;
    while (got < size) {
        const int c = next();
        if (c < 0) {
            in_line_ = false;
            if (got == 0)
                return status_;
            end_pending_ = true;
            break;
        }
        const bool line_end = c == '\r' || c == '\n';
        data[got++] = line_end ? '\n' : static_cast<char>(c);
        in_line_ = !line_end;
        after_cr_ = c == '\r';
        if (line_end)
            break;
    }
    return static_cast<long>(got);
}

void terminal_input::start_key_wait()
{
    if (stage_ >= terminal_source::ahead)
        return;
    while (in_line_) {
        const int c = next();
        in_line_ = c >= 0 && c != '\r' && c != '\n';
        after_cr_ = c == '\r';
    }
    enter(terminal_source::ahead);
}

int terminal_input::continuations(int lead) const
{
    if (!source_.utf8())
        return 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 3;
    return 0;
}

// A byte that cannot continue the character ends the key: a Latin-1
// keyboard's E9 under a UTF-8 locale would otherwise take the next two
// bytes typed, whatever they are. That byte is taken all the same, since
// none can be read without taking it.
void terminal_input::skip_continuations(int lead)
{
    for (int i = continuations(lead); i > 0; --i) {
        const int c = next();
        if (c < 0x80 || c > 0xBF)
            return;
    }
}

int terminal_input::decoded_key()
{
    const int c = next();
    if (c < 0)
        return 0;
    if (c != escape && continuations(c) == 0)
        return c;
    if (!enter(terminal_source::gap))
        return c;
    if (c != escape) {
        skip_continuations(c);
        return c;
    }
    int after = next();
    if (after < 0)
        return escape;
    if (after == escape && (after = next()) < 0)
        return 0;
    if (after == '[' || after == 'O') {
        // Parameter and intermediate bytes, then the final byte; the Linux
        // console's ESC [ [ x has one byte after the second [.
        int body = next();
        if (after == '[' && body == '[')
            next();
        while (body >= 0x20 && body <= 0x3f)
            body = next();
    } else {
        skip_continuations(after);
    }
    return 0;
}

int terminal_input::read_key()
{
    start_key_wait();
    int key = 0;
    if (enter(terminal_source::key)) {
        key = decoded_key();
    } else {
        const int c = next();
        key = c < 0 ? 0 : c;
    }
    enter(terminal_source::done);
    return key;
}

terminal_input& standard_terminal()
{
    static terminal_input input(standard_terminal_source());
    return input;
}
