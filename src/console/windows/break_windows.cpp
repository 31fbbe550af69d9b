/*
 * Static state tells the handler which read stands: with a null handle a break terminates the
 * process, otherwise the mode goes back first; two objects must not overlap.
 */
#include "break_windows.h"

namespace {

// What the handler puts back; set before it is installed, cleared after it
// is removed.
HANDLE restored_input = nullptr;
DWORD restored_mode = 0;

BOOL WINAPI on_break(DWORD event)
{
    if (restored_input != nullptr) {
        SetConsoleMode(restored_input, restored_mode);
        return FALSE;
    }
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

} // namespace

break_ends_program::break_ends_program() : break_ends_program(nullptr, 0) {}

break_ends_program::break_ends_program(HANDLE in, DWORD mode)
{
    restored_input = in;
    restored_mode = mode;
    SetConsoleCtrlHandler(on_break, TRUE);
}

break_ends_program::~break_ends_program()
{
    // Were the handle cleared first, a break during a key wait's teardown would take the
    // terminating path.
    SetConsoleCtrlHandler(on_break, FALSE);
    restored_input = nullptr;
}
