// The console layer on the Windows console: clear the screen buffer, wait
// for a key event.
//
// clrscr opens the console's active screen buffer itself, CONOUT$, so the
// screen is cleared even when standard output is a file or a pipe. getch
// reads key events from standard input when that is a console, with these
// input modes cleared for the wait and put back after it:
//
//   ENABLE_LINE_INPUT       the key is delivered at once, not at Enter.
//   ENABLE_ECHO_INPUT       the key is not shown.
//   ENABLE_PROCESSED_INPUT  Ctrl-C is the key 3, not a break.
//
// Ctrl-Break and closing the console still end the process; a console
// control handler, present only during the wait, puts the modes back first.
#include "console/console.h"

#include <windows.h>

#include "platform/fd_io.h"

namespace {

// What the control handler restores; set before the handler is installed.
HANDLE wait_input;
DWORD wait_saved_mode;

BOOL WINAPI restore_on_break(DWORD)
{
    SetConsoleMode(wait_input, wait_saved_mode);
    // Not handled: the system's default action ends the process.
    return FALSE;
}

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

// The next key press from the console input `in`: its character in the
// console's input code page, 0 for a key without one or with Alt; 0 when
// the console cannot be read.
int read_key(HANDLE in)
{
    for (;;) {
        INPUT_RECORD event;
        DWORD got = 0;
        if (!ReadConsoleInputA(in, &event, 1, &got) || got != 1)
            return 0;
        if (event.EventType != KEY_EVENT)
            continue;
        const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
        if (!key.bKeyDown || is_modifier(key.wVirtualKeyCode))
            continue;
        // Alt with a key sends no character of its own on a PC keyboard,
        // as on a terminal; AltGr, which the console reports as Ctrl with
        // right Alt, types one (@ or the euro sign on many layouts).
        const DWORD alt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
        const DWORD ctrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
        if ((key.dwControlKeyState & alt) != 0 && (key.dwControlKeyState & ctrl) == 0)
            return 0;
        return static_cast<unsigned char>(key.uChar.AsciiChar);
    }
}

} // namespace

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

int getch()
{
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved;
    if (in == nullptr || in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &saved)) {
        // Not a console: the next byte as it stands; 0 at the end of the
        // input or when it cannot be read, without waiting.
        unsigned char c;
        return read_some(standard_input, reinterpret_cast<char*>(&c), 1) == 1 ? c : 0;
    }

    wait_input = in;
    wait_saved_mode = saved;
    SetConsoleCtrlHandler(restore_on_break, TRUE);
    SetConsoleMode(in, saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                  ENABLE_PROCESSED_INPUT));
    const int key = read_key(in);
    SetConsoleMode(in, saved);
    SetConsoleCtrlHandler(restore_on_break, FALSE);
    return key;
}
