// A key event as the Windows console queues it for a key press or release,
// for the tests that write keys into the console they run in.
#ifndef SERIES_TEST_SUPPORT_KEY_EVENT_H
#define SERIES_TEST_SUPPORT_KEY_EVENT_H

#include <windows.h>

inline INPUT_RECORD key(bool down, WORD virtual_key, wchar_t c, DWORD modifiers = 0)
{
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    r.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtual_key, 0));
    r.Event.KeyEvent.uChar.UnicodeChar = c;
    r.Event.KeyEvent.dwControlKeyState = modifiers;
    return r;
}

#endif
