// The console layer the dialogue calls: the screen and the keyboard, below
// the standard streams. clrscr is the host's (host.h); the key wait is the
// same on every host, on the terminal's input (console.cpp).
#ifndef SERIES_IO_CONSOLE_H
#define SERIES_IO_CONSOLE_H

// Clears the screen: see host.h.
void clrscr();

// The count has been read: from now on what is typed is the key wait's.
// At a terminal the rest of the count's line is taken and keys typed now
// are no longer shown, also while the sum is computed; nothing otherwise.
void start_key_wait();

// Waits for one key from standard input, below cin and its buffer, without
// echo, and returns its code from 0 to 255. Ctrl-C is the code 3 and Enter
// 13; a key typed ahead is taken at once. A key that sends a sequence of
// codes (cursor, function and Alt keys) gives 0, and its whole sequence is
// read; a lone Esc gives 27. On Windows a key press without a character,
// or with Alt, gives 0; a character, a surrogate pair (two key presses, or
// two Alt codes, one per half) or one composed with Alt on the keypad
// alike, gives its first byte in the input code page, 0 when it has none
// there; a read of no records is no key. A key typed ahead on a console
// whose line input was left off (terminal_input.h) is taken before the
// console is read. At a POSIX terminal no byte after the key is taken, a
// UTF-8 character is one key where the line says IUTF8 or else the
// locale's character set is UTF-8.
// The terminal's modes are as before afterwards, also when a signal from
// outside ends the program during the wait (any whose default action ends
// it, unless it was ignored from the start; it still ends by that signal)
// or stops it (SIGSTOP too: once continued in front, the wait goes on in
// its own modes). From the background it first stops until it is in front.
// When standard input is not a terminal, the next byte of it; 0 at its end
// or on a read error (which fd_io's read_error keeps), without waiting.
//
// Named as in curses, but a function of this program: the translation unit
// that defines it never sees <curses.h>, whose getch is a macro.
int getch();

#endif
