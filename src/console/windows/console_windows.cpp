// The Windows console: the screen buffer cleared, the console at standard
// input as the terminal input reads it, its key events at the key wait.
//
// clrscr opens the console's active screen buffer itself, CONOUT$, so the
// screen is cleared even when standard output is a file or a pipe. The
// count's line is read in the console's modes as they are, its own line
// input giving a line per read and keeping the rest. The key is read as key
// events from standard input, with these input modes cleared for the wait
// and put back after it:
//
//   ENABLE_LINE_INPUT       the key is delivered at once, not at Enter.
//   ENABLE_ECHO_INPUT       the key is not shown.
//   ENABLE_PROCESSED_INPUT  Ctrl-C is the key 3, not a break.
//   ENABLE_VIRTUAL_TERMINAL_INPUT
//                           keys come as key events, not as the escape
//                           sequences of a terminal, whose first byte
//                           would be the key and the rest left over.
//
// Ctrl-Break and closing the console still end the process, with the
// modes put back first (break_windows.h).
#include "console_input_windows.h"

#include <windows.h>

#include <algorithm>

#include "break_windows.h"
#include "fd_io.h"
#include "host.h"
#include "terminal_input.h"

namespace {

// Keys that only modify others; the key they go with is the key.
bool is_modifier(WORD key)
{
    switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return true;
    default:
        return false;
    }
}

// The next key event from the console input `in`; false when it cannot be
// read.
bool next_key_event(HANDLE in, KEY_EVENT_RECORD& key)
{
    for (;;) {
        INPUT_RECORD event;
        DWORD got = 0;
        if (!read_console_input(in, &event, 1, &got))
            return false;
        // A read of no records is no key: the console wakes every reader
        // when another process closes a handle with a read pending. Waiting
        // for input before the next read keeps a console that keeps
        // answering so from spinning.
        if (got == 0) {
            WaitForSingleObject(in, INFINITE);
            continue;
        }
        if (event.EventType == KEY_EVENT) {
            key = event.Event.KeyEvent;
            return true;
        }
    }
}

// A digit key of the numeric keypad, with Num Lock on or off (then it
// reports its cursor meaning, but not as an enhanced key).
bool is_keypad_digit(const KEY_EVENT_RECORD& key)
{
    const WORD k = key.wVirtualKeyCode;
    if (k >= VK_NUMPAD0 && k <= VK_NUMPAD9)
        return true;
    if ((key.dwControlKeyState & ENHANCED_KEY) != 0)
        return false;
    switch (k) {
    case VK_INSERT:
    case VK_END:
    case VK_DOWN:
    case VK_NEXT:
    case VK_LEFT:
    case VK_CLEAR:
    case VK_RIGHT:
    case VK_HOME:
    case VK_UP:
    case VK_PRIOR:
        return true;
    default:
        return false;
    }
}

// The code of a character of `count` UTF-16 units in the console's input
// code page: its first byte there, as a terminal gives a UTF-8
// character's lead byte; 0 when the code page has no such character.
// Converted without flags, which some code pages refuse (GB18030, ISCII,
// UTF-7), and told replaced or best-fitted by converting back, which is
// what WC_NO_BEST_FIT_CHARS does where it is taken.
int code_in_input_page(const wchar_t* units, int count)
{
    const UINT page = GetConsoleCP();
    char bytes[16];
    const int size = WideCharToMultiByte(page, 0, units, count, bytes, sizeof bytes, nullptr, nullptr);
    wchar_t back[2];
    const bool same = size > 0 && MultiByteToWideChar(page, 0, bytes, size, back, 2) == count &&
                      std::equal(units, units + count, back);
    return same ? static_cast<unsigned char>(bytes[0]) : 0;
}

// The next key press from the console input `in`: its character's code in
// the console's input code page, 0 for a key without one or with Alt; 0
// when the console cannot be read. Keypad digits typed with Alt compose a
// character, which the console delivers with the release of Alt: that
// character is the key, and so is a character pasted or sent by a terminal
// that no key of the layout types, which the console turns into such Alt
// codes. A character outside the Basic Multilingual Plane is one key of
// two records, a surrogate pair: two key presses, or two Alt releases, one
// per half.
int read_key(HANDLE in)
{
    const DWORD alt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
    const DWORD ctrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
    // A high surrogate waiting for the next record that carries a
    // character, its low half.
    wchar_t high = 0;
    KEY_EVENT_RECORD key;
    while (next_key_event(in, key)) {
        const wchar_t c = key.uChar.UnicodeChar;
        const bool alt_code = !key.bKeyDown && key.wVirtualKeyCode == VK_MENU && c != 0;
        if (high != 0) {
            if ((key.bKeyDown || alt_code) && c != 0) {
                const wchar_t pair[2] = {high, c};
                return code_in_input_page(pair, 2);
            }
            continue;
        }
        if (!key.bKeyDown && !alt_code)
            continue;
        if (key.bKeyDown) {
            if (is_modifier(key.wVirtualKeyCode))
                continue;
            // Alt with a key sends no character of its own on a PC
            // keyboard, as on a terminal; AltGr, which the console reports
            // as Ctrl with right Alt, types one (@ or the euro sign on many
            // layouts).
            if ((key.dwControlKeyState & alt) != 0 && (key.dwControlKeyState & ctrl) == 0) {
                if (is_keypad_digit(key))
                    continue;
                return 0;
            }
            if (c == 0)
                return 0;
        }
        if (!IS_HIGH_SURROGATE(c))
            return code_in_input_page(&c, 1);
        high = c;
    }
    return 0;
}

// The key, in the wait's modes; the console as it is when its modes cannot
// be read.
long read_key_event(char* data, std::size_t size)
{
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved;
    if (!GetConsoleMode(in, &saved))
        return read_some(standard_input, data, size);
    const break_ends_program on_break(in, saved);
    SetConsoleMode(in, saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                  ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT));
    data[0] = static_cast<char>(read_key(in));
    SetConsoleMode(in, saved);
    return 1;
}

// A read takes up to a line of the console's line input; the key stage's
// read is one key event. Its modes are not the terminal input's to set:
// the count's are the console's own, the key's the read's (enter gives
// false, so the key's code is taken as it comes, a key typed ahead first).
class console_source final : public terminal_source {
public:
    console_source() : terminal_source(512) {}

    bool enter(stage) override { return false; }
    long read(char* data, std::size_t size, stage now) override
    {
        return now == key ? read_key_event(data, size) : read_some(standard_input, data, size);
    }
    bool utf8() const override { return false; }
};

} // namespace

BOOL(WINAPI* read_console_input)(HANDLE, INPUT_RECORD*, DWORD, DWORD*) = ReadConsoleInputW;

void clrscr()
{
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(out, &info)) {
        // The whole buffer, not only its visible window.
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        const COORD origin = {0, 0};
        DWORD done;
        FillConsoleOutputCharacterA(out, ' ', cells, origin, &done);
        FillConsoleOutputAttribute(out, info.wAttributes, cells, origin, &done);
        SetConsoleCursorPosition(out, origin);
    }
    CloseHandle(out);
}

terminal_source& standard_terminal_source()
{
    static console_source source;
    return source;
}

// The count's line is read in the console's modes as they are, and the key
// wait puts its own back itself (break_windows.h): nothing is left to undo.
void restore_terminal_modes() {}
