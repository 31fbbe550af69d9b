// A break on the Windows console while the program reads it: Ctrl-C where
// the console processes input, Ctrl-Break, or the console being closed.
// One handler for the count's read and the key wait, present only while
// such a read stands.
#ifndef SERIES_CONSOLE_WINDOWS_BREAK_WINDOWS_H
#define SERIES_CONSOLE_WINDOWS_BREAK_WINDOWS_H

#include <windows.h>

class break_ends_program {
public:
    // For a read in the console's modes as they are (the count's): a break
    // ends the program at once, with the status the system gives a break
    // (STATUS_CONTROL_C_EXIT). The system's own action would end it only
    // after the main thread had gone on: the interrupted read returns no
    // bytes, the end of the input, and the label and the sum would be
    // written first.
    break_ends_program();
    // For a read in modes of its own, in which Ctrl-C is a key (the key
    // wait's): a control event first puts `mode` back on `in`, then is left
    // to the system's own action, which ends the program. Not at once: wine,
    // which leaves the terminal's ISIG on, raises a break for a Ctrl-C
    // typed there too, and the key still ends the wait normally.
    break_ends_program(HANDLE in, DWORD mode);
    ~break_ends_program();
    break_ends_program(const break_ends_program&) = delete;
    break_ends_program& operator=(const break_ends_program&) = delete;
};

#endif
