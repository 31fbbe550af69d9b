// The Windows program as a child process, where only Windows can show it:
// a break on the console it shares with this test (under wine: a terminal,
// which in_terminal.sh makes), and the Win32 errors of its pipes.
#include <windows.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "key_event.h"

namespace {

const std::string prompt_out = "\r\n\r\nType the nummber of terms: ";

struct pipe_ends {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

// A pipe whose one end a child inherits: the read end when child_reads,
// else the write end; the other stays this process's own.
pipe_ends make_pipe(bool child_reads)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    pipe_ends p;
    if (!CreatePipe(&p.read, &p.write, &inherited, 0))
        return {};
    SetHandleInformation(child_reads ? p.write : p.read, HANDLE_FLAG_INHERIT, 0);
    return p;
}

PROCESS_INFORMATION start_program(HANDLE in, HANDLE out, HANDLE err)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::wstring command = L"\"" SERIES_PROGRAM L"\"";
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child))
        std::fprintf(stderr, "CreateProcessW: error %lu\n", GetLastError());
    return child;
}

// What the pipe holds once it holds at least `size` bytes, or after 30 s.
std::string read_some_time(HANDLE pipe, std::size_t size)
{
    std::string text;
    for (int i = 0; i < 3000 && text.size() < size; ++i) {
        DWORD ready = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &ready, nullptr))
            break;
        if (ready == 0) {
            Sleep(10);
            continue;
        }
        std::string block(ready, '\0');
        DWORD got = 0;
        if (!ReadFile(pipe, &block[0], ready, &got, nullptr))
            break;
        text.append(block, 0, got);
    }
    return text;
}

// Everything up to the end, once every writer has closed the pipe.
std::string read_all(HANDLE pipe)
{
    std::string text;
    char block[512];
    DWORD got = 0;
    while (ReadFile(pipe, block, sizeof block, &got, nullptr) && got > 0)
        text.append(block, got);
    return text;
}

DWORD exit_code_of(const PROCESS_INFORMATION& child)
{
    if (WaitForSingleObject(child.hProcess, 30000) != WAIT_OBJECT_0) {
        TerminateProcess(child.hProcess, 1);
        return STILL_ACTIVE;
    }
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(child.hProcess, &code);
    return code;
}

// The break reaches every process on the console, this test's too.
BOOL WINAPI survive_break(DWORD)
{
    return TRUE;
}

// Whether the console's top-left cell shows c: the program cleared the
// screen, and its console echoes the count typed there, its prompt having
// gone to a pipe.
bool echoed_at_home(char c)
{
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    char cell = 0;
    DWORD done = 0;
    ReadConsoleOutputCharacterA(out, &cell, 1, {0, 0}, &done);
    CloseHandle(out);
    return done == 1 && cell == c;
}

// Ctrl-C typed while the program reads the count. (Ctrl-Break and closing
// the console take the same path in the program; wine can send neither.)
TEST(ProgramOnTheConsole, CtrlCWhileTheCountIsTypedEndsItAtOnce)
{
    const HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    ASSERT_TRUE(GetConsoleMode(console, &mode)) << "standard input is not a console";
    ASSERT_TRUE(SetConsoleCtrlHandler(survive_break, TRUE));
    FlushConsoleInputBuffer(console);
    const pipe_ends out = make_pipe(false);
    const pipe_ends err = make_pipe(false);
    ASSERT_NE(out.read, nullptr);
    ASSERT_NE(err.read, nullptr);
    const PROCESS_INFORMATION child = start_program(console, out.write, err.write);
    CloseHandle(out.write);
    CloseHandle(err.write);
    ASSERT_NE(child.hProcess, nullptr) << "cannot start " << SERIES_PROGRAM;

    EXPECT_EQ(read_some_time(out.read, prompt_out.size()), prompt_out);
    const INPUT_RECORD one[] = {key(true, '1', L'1'), key(false, '1', L'1')};
    DWORD written = 0;
    WriteConsoleInputW(console, one, 2, &written);
    // The echo shows the count's read under way.
    for (int i = 0; i < 3000 && !echoed_at_home('1'); ++i)
        Sleep(10);
    EXPECT_TRUE(echoed_at_home('1')) << "the typed 1 is not shown";
    const INPUT_RECORD ctrl_c[] = {key(true, 'C', 3, LEFT_CTRL_PRESSED), key(false, 'C', 3, LEFT_CTRL_PRESSED)};
    WriteConsoleInputW(console, ctrl_c, 2, &written);

    EXPECT_EQ(exit_code_of(child), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    EXPECT_EQ(read_all(out.read), "") << "written after the prompt";
    EXPECT_EQ(read_all(err.read), "");
    for (const HANDLE h : {out.read, err.read, child.hProcess, child.hThread})
        CloseHandle(h);
    SetConsoleCtrlHandler(survive_break, FALSE);
    SetConsoleMode(console, mode);
    FlushConsoleInputBuffer(console);
}

TEST(ProgramOnPipes, AClosedPipeIsABrokenPipe)
{
    const pipe_ends in = make_pipe(true);
    const pipe_ends out = make_pipe(false);
    const pipe_ends err = make_pipe(false);
    ASSERT_NE(in.read, nullptr);
    ASSERT_NE(out.read, nullptr);
    ASSERT_NE(err.read, nullptr);
    // The reader is gone before the program writes.
    CloseHandle(out.read);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(in.write, "10\n", 3, &written, nullptr));
    CloseHandle(in.write);
    const PROCESS_INFORMATION child = start_program(in.read, out.write, err.write);
    CloseHandle(in.read);
    CloseHandle(out.write);
    CloseHandle(err.write);
    ASSERT_NE(child.hProcess, nullptr) << "cannot start " << SERIES_PROGRAM;
    EXPECT_EQ(exit_code_of(child), 1u);
    EXPECT_EQ(read_all(err.read), "series: write error: Broken pipe\r\n");
    for (const HANDLE h : {err.read, child.hProcess, child.hThread})
        CloseHandle(h);
}

} // namespace
