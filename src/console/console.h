// The console layer: the screen and the keyboard, below the standard streams.
#ifndef SERIES_CONSOLE_CONSOLE_H
#define SERIES_CONSOLE_CONSOLE_H

// Blanks the whole screen of the controlling terminal and puts the cursor
// in the top-left corner. Does nothing without a controlling terminal.
void clrscr();

// Waits for one key from standard input, below cin and its buffer, without
// echo, and returns its code from 0 to 255.
int getch();

#endif
