// The console layer against a real console: the process's own, which must
// be standard input (under wine: a terminal, which in_terminal.sh makes).
// Keys are injected into its input queue with WriteConsoleInput.
#include <windows.h>

#include <atomic>
#include <initializer_list>
#include <istream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console.h"
#include "windows/console_input_windows.h"
#include "key_event.h"
#include "fd_io.h"
#include "terminal_input.h"
#include "text_streams.h"

namespace {

HANDLE open_console(const wchar_t* name)
{
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// A thread of the test uses a handle of its own: calls on one console
// handle wait for each other, and getch's read is one of them.
DWORD input_mode(HANDLE in = GetStdHandle(STD_INPUT_HANDLE))
{
    DWORD mode = 0;
    GetConsoleMode(in, &mode);
    return mode;
}

INPUT_RECORD focus()
{
    INPUT_RECORD r{};
    r.EventType = FOCUS_EVENT;
    r.Event.FocusEvent.bSetFocus = TRUE;
    return r;
}

INPUT_RECORD mouse()
{
    INPUT_RECORD r{};
    r.EventType = MOUSE_EVENT;
    r.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
    return r;
}

// Key presses still in the console's input queue; releases deliver no
// character and are not counted.
int key_presses_left()
{
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD count = 0;
    GetNumberOfConsoleInputEvents(in, &count);
    std::vector<INPUT_RECORD> events(count + 1);
    DWORD got = 0;
    PeekConsoleInputW(in, events.data(), count + 1, &got);
    int presses = 0;
    for (DWORD i = 0; i < got; ++i)
        presses += events[i].EventType == KEY_EVENT && events[i].Event.KeyEvent.bKeyDown;
    return presses;
}

// A key typed and released.
std::vector<INPUT_RECORD> press(WORD virtual_key, wchar_t c, DWORD modifiers = 0)
{
    return {key(true, virtual_key, c, modifiers), key(false, virtual_key, c, modifiers)};
}

std::vector<INPUT_RECORD> joined(std::initializer_list<std::vector<INPUT_RECORD>> parts)
{
    std::vector<INPUT_RECORD> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Alt held while the keys are typed; the console delivers a composed
// character, if any, with the release of Alt.
std::vector<INPUT_RECORD> with_alt(std::initializer_list<WORD> keys, wchar_t composed)
{
    std::vector<INPUT_RECORD> events = {key(true, VK_MENU, 0, LEFT_ALT_PRESSED)};
    for (const WORD k : keys) {
        const auto typed = press(k, 0, LEFT_ALT_PRESSED);
        events.insert(events.end(), typed.begin(), typed.end());
    }
    events.push_back(key(false, VK_MENU, composed));
    return events;
}

void inject(const std::vector<INPUT_RECORD>& events, HANDLE in = GetStdHandle(STD_INPUT_HANDLE))
{
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(in, events.data(),
                                   static_cast<DWORD>(events.size()), &written));
    ASSERT_EQ(written, events.size());
}

// A break would end this process with the status of success, the test
// unfinished; it fails instead.
BOOL WINAPI fail_on_break(DWORD)
{
    static const char message[] = "a break reached the test process\n";
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &written, nullptr);
    TerminateProcess(GetCurrentProcess(), 1);
    return TRUE;
}

class Console : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetConsoleCtrlHandler(fail_on_break, TRUE);
        DWORD mode;
        ASSERT_TRUE(GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
            << "standard input is not a console";
        ASSERT_NE(out_, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(GetConsoleScreenBufferInfo(out_, &start_));
        FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
        mode_before_ = input_mode();
        code_page_before_ = GetConsoleCP();
    }
    void TearDown() override
    {
        EXPECT_EQ(input_mode(), mode_before_) << "the input modes were not put back";
        SetConsoleTextAttribute(out_, start_.wAttributes);
        SetConsoleCP(code_page_before_);
        FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
        CloseHandle(out_);
        SetConsoleCtrlHandler(fail_on_break, FALSE);
    }

    const HANDLE out_ = open_console(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO start_{};
    DWORD mode_before_ = 0;
    UINT code_page_before_ = 0;
};

TEST_F(Console, ClearsEveryCellInTheCurrentAttributeAndHomesTheCursor)
{
    const DWORD cells = static_cast<DWORD>(start_.dwSize.X) * static_cast<DWORD>(start_.dwSize.Y);
    const WORD attribute = FOREGROUND_RED | FOREGROUND_INTENSITY | BACKGROUND_BLUE;
    // Standard output the console itself, then a file: the clear goes to
    // the console either way.
    const HANDLE console_output = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    for (const HANDLE output : {console_output, nul}) {
        DWORD done;
        FillConsoleOutputCharacterA(out_, 'x', cells, {0, 0}, &done);
        FillConsoleOutputAttribute(out_, FOREGROUND_GREEN, cells, {0, 0}, &done);
        SetConsoleCursorPosition(out_, {10, 5});
        SetConsoleTextAttribute(out_, attribute);
        SetStdHandle(STD_OUTPUT_HANDLE, output);
        clrscr();
        SetStdHandle(STD_OUTPUT_HANDLE, console_output);

        std::string text(cells, '?');
        std::vector<WORD> attributes(cells);
        ASSERT_TRUE(ReadConsoleOutputCharacterA(out_, &text[0], cells, {0, 0}, &done));
        ASSERT_EQ(done, cells);
        ASSERT_TRUE(ReadConsoleOutputAttribute(out_, attributes.data(), cells, {0, 0}, &done));
        ASSERT_EQ(done, cells);
        EXPECT_EQ(text.find_first_not_of(' '), std::string::npos) << "a cell is not blank";
        for (DWORD i = 0; i < cells; ++i)
            ASSERT_EQ(attributes[i], attribute) << "cell " << i;
        CONSOLE_SCREEN_BUFFER_INFO after;
        ASSERT_TRUE(GetConsoleScreenBufferInfo(out_, &after));
        EXPECT_EQ(after.dwCursorPosition.X, 0);
        EXPECT_EQ(after.dwCursorPosition.Y, 0);
    }
    CloseHandle(nul);
}

TEST_F(Console, GetchTakesOneKeyPress)
{
    const struct {
        const char* name;
        std::vector<INPUT_RECORD> events;
        int code;
        UINT code_page;
    } cases[] = {
        {"a letter", {key(true, 'Q', L'q')}, 'q', 0},
        {"a key release is skipped", {key(false, 'X', L'x'), key(true, 'Y', L'y')}, 'y', 0},
        {"Ctrl-C", {key(true, 'C', 3, LEFT_CTRL_PRESSED)}, 3, 0},
        {"Enter", {key(true, VK_RETURN, L'\r')}, 13, 0},
        {"Up", {key(true, VK_UP, 0, ENHANCED_KEY)}, 0, 0},
        {"F5", {key(true, VK_F5, 0)}, 0, 0},
        {"Alt without a character", {key(true, VK_F4, 0, LEFT_ALT_PRESSED)}, 0, 0},
        {"Alt with a letter", {key(true, 'X', L'x', LEFT_ALT_PRESSED)}, 0, 0},
        {"AltGr types its character", {key(true, 'Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED)}, '@', 0},
        {"Shift alone is no key", {key(true, VK_SHIFT, 0, SHIFT_PRESSED), key(true, 'A', L'A', SHIFT_PRESSED)}, 'A', 0},
        {"focus and mouse events are skipped", {focus(), mouse(), key(true, 'Z', L'z')}, 'z', 0},
        {"e-acute in code page 850", {key(true, VK_OEM_7, L'\u00e9')}, 0x82, 850},
        {"e-acute in code page 1252", {key(true, VK_OEM_7, L'\u00e9')}, 0xe9, 1252},
        {"a character outside the code page: the euro sign in 850", {key(true, 'E', L'\u20ac')}, 0, 850},
        {"no best fit: a-macron is not a in code page 1252", {key(true, 'A', L'\u0101')}, 0, 1252},
        {"the euro sign in code page 1252", {key(true, 'E', L'\u20ac')}, 0x80, 1252},
        {"a double-byte character in code page 932: its lead byte", {key(true, 'A', L'\u3042')}, 0x82, 932},
        {"an emoji, a surrogate pair, in code page 850", joined({press(0, L'\xd83d'), press(0, L'\xde00')}), 0, 850},
        {"an emoji in code page 65001: its lead byte", joined({press(0, L'\xd83d'), press(0, L'\xde00')}), 0xf0, 65001},
        {"the two halves of a surrogate pair as two presses", {key(true, 0, L'\xd83d'), key(true, 0, L'\xde00')}, 0xf0, 65001},
        {"Alt code 0233 on the keypad: e-acute in 1252",
         with_alt({VK_NUMPAD0, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD3}, L'\u00e9'), 0xe9, 1252},
        {"Alt code 0233 on the keypad: e-acute in 850",
         with_alt({VK_NUMPAD0, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD3}, L'\u00e9'), 0x82, 850},
        {"Alt code 0233 with Num Lock off", with_alt({VK_INSERT, VK_DOWN, VK_NEXT, VK_NEXT}, L'\u00e9'), 0xe9, 1252},
        {"Alt pressed and released alone is no key", joined({with_alt({}, 0), {key(true, 'Q', L'q')}}), 'q', 0},
        {"Alt with a cursor key of its own block", {key(true, VK_HOME, 0, LEFT_ALT_PRESSED | ENHANCED_KEY)}, 0, 0},
        // The console sends a character that no key of the layout types
        // (pasted, or from a terminal) as Alt codes, one per UTF-16 half.
        {"an emoji as Alt codes, one per half, in code page 65001: its lead byte",
         joined({with_alt({VK_NUMPAD5, VK_NUMPAD5, VK_NUMPAD3, VK_NUMPAD5, VK_NUMPAD7}, L'\xd83d'),
                 with_alt({VK_NUMPAD5, VK_NUMPAD6, VK_NUMPAD8, VK_NUMPAD3, VK_NUMPAD2}, L'\xde00')}),
         0xf0, 65001},
        {"an emoji as Alt codes in code page 850",
         joined({with_alt({VK_NUMPAD5}, L'\xd83d'), with_alt({VK_NUMPAD5}, L'\xde00')}), 0, 850},
        {"a high half as Alt code, the low half as a key press",
         joined({with_alt({VK_NUMPAD5}, L'\xd83d'), {key(true, 0, L'\xde00')}}), 0xf0, 65001},
        // UTF-7 refuses the conversion flags and the default-character
        // report, as GB18030 and ISCII do (which wine does not have).
        {"e-acute in code page 65000: its first byte", {key(true, VK_OEM_7, L'\u00e9')}, '+', 65000},
        {"a double-byte character in code page 936: its lead byte", {key(true, VK_OEM_7, L'\u00e9')}, 0xa8, 936},
        {"an emoji in code page 936, which has none", joined({press(0, L'\xd83d'), press(0, L'\xde00')}), 0, 936},
        {"a lone low half in code page 65001", {key(true, 0, L'\xde00')}, 0, 65001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.code_page != 0) {
            ASSERT_TRUE(SetConsoleCP(c.code_page));
        }
        // Queued while the console processes input, Ctrl-C would be a
        // break, as it is when typed before the wait.
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), mode_before_ & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
        inject(c.events);
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), mode_before_);
        EXPECT_EQ(getch(), c.code);
        EXPECT_EQ(key_presses_left(), 0) << "a key press of this key is left for the next program";
        EXPECT_EQ(input_mode(), mode_before_);
        SetConsoleCP(code_page_before_);
        FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    }
}

// A successful read of no records, which a console gives when another
// process closes a handle with a read pending; then the console's own
// reads.
int reads = 0;
BOOL WINAPI no_records_at_first(HANDLE in, INPUT_RECORD* records, DWORD size, DWORD* got)
{
    if (++reads == 1) {
        *got = 0;
        return TRUE;
    }
    return ReadConsoleInputW(in, records, size, got);
}

TEST_F(Console, AReadOfNoRecordsIsNoKey)
{
    inject({key(true, 'Q', L'q')});
    read_console_input = no_records_at_first;
    const int code = getch();
    read_console_input = ReadConsoleInputW;
    EXPECT_EQ(code, 'q');
    EXPECT_EQ(reads, 2);
}

// A parent left line input off: the count's one read took the key typed
// after its line too, which the wait takes before the console's next key.
TEST_F(Console, TakesTheKeyThatTheCountsReadHeldBackFirst)
{
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    ASSERT_TRUE(SetConsoleMode(in, mode_before_ & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)));
    mode_before_ = input_mode();
    inject(joined({press('1', L'1'), press('0', L'0'), press(VK_RETURN, L'\r'), press('5', L'5')}));
    text_input_buffer buffer(standard_terminal());
    std::istream count(&buffer);
    int n = 0;
    count >> n;
    ASSERT_EQ(n, 10);
    ASSERT_EQ(key_presses_left(), 0) << "the read took only the count's line";
    inject({key(true, 'Z', L'z')});
    EXPECT_EQ(getch(), '5');
}

TEST_F(Console, KeysTypedAheadAreTakenOneByOne)
{
    inject({key(true, 'A', L'a'), key(false, 'A', L'a'), key(true, 'B', L'b')});
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(getch(), 'b');
}

TEST_F(Console, WaitsWithoutLineInputEchoBreakOrEscapeSequencesAndPutsTheModesBack)
{
    constexpr DWORD cleared =
        ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), mode_before_ | cleared);
    mode_before_ = input_mode();
    ASSERT_EQ(mode_before_ & cleared, cleared) << "the console does not keep these modes";
    std::atomic<DWORD> while_waiting{cleared};
    std::thread typist([&] {
        const HANDLE in = open_console(L"CONIN$");
        // The key comes only once getch has changed the modes, so it is
        // waiting, not finding a key already there.
        for (int i = 0; i < 1000 && (input_mode(in) & ENABLE_LINE_INPUT) != 0; ++i)
            Sleep(10);
        while_waiting = input_mode(in);
        inject({key(true, 'C', 3, LEFT_CTRL_PRESSED)}, in);
        CloseHandle(in);
    });
    EXPECT_EQ(getch(), 3);
    typist.join();
    EXPECT_EQ(while_waiting & cleared, 0u);
    EXPECT_EQ(while_waiting & ~cleared, mode_before_ & ~cleared) << "other modes changed";
}

TEST(ConsoleInputRedirected, GetchGivesTheNextByteAndZeroAtTheEnd)
{
    HANDLE read_end;
    HANDLE write_end;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    DWORD written;
    ASSERT_TRUE(WriteFile(write_end, "x\xe9", 2, &written, nullptr));
    CloseHandle(write_end);
    const HANDLE console_input = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, read_end);
    const int first = getch();
    const int second = getch();
    const int at_end = getch();
    SetStdHandle(STD_INPUT_HANDLE, console_input);
    CloseHandle(read_end);
    EXPECT_EQ(first, 'x');
    EXPECT_EQ(second, 0xe9);
    EXPECT_EQ(at_end, 0);
}

} // namespace
