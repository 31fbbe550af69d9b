// The read of console input records under getch's wait on Windows, as a
// pointer a test can point elsewhere: some answers of a real console (a
// successful read of no records) cannot be made by writing records into
// one.
#ifndef SERIES_CONSOLE_WINDOWS_CONSOLE_INPUT_WINDOWS_H
#define SERIES_CONSOLE_WINDOWS_CONSOLE_INPUT_WINDOWS_H

#include <windows.h>

// ReadConsoleInputW unless a test has put another in its place.
extern BOOL(WINAPI* read_console_input)(HANDLE in, INPUT_RECORD* records, DWORD size, DWORD* got);

#endif
