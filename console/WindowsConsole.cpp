/*
 * Converts between the UTF-8 used inside the program and the UTF-16 of the Windows calls, for
 * arguments coming in and text going out. Both output streams go through Write, which looks up the
 * standard handle on each call, so a handle replaced by BorrowParentConsole takes effect at the
 * next write. Only PrintToStarter borrows a console; the other writers use the handles as they
 * find them.
 */
#include "WindowsConsole.h"

#include <windows.h>

#include <shellapi.h>

namespace {

std::string Utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // With a length of -1 the size counts the terminating zero, so 1 means empty text and 0 a
    // failed conversion.
    if (size <= 1)
        return "";
    std::string converted(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), size, nullptr, nullptr);
    converted.pop_back(); // the terminating zero
    return converted;
}

std::wstring Wide(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring converted(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(), size);
    return converted;
}

// Expects bare line feeds: "a\n" becomes "a\r\n", but "a\r\n" would become "a\r\r\n".
std::string WindowsLineEnds(const std::string& text)
{
    std::string converted;
    for (const char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

bool Usable(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Output that was not redirected has no handle at all in a graphical
// program: it is given the starting program's console, when there is one.
void BorrowParentConsole()
{
    if (Usable(GetStdHandle(STD_OUTPUT_HANDLE)) && Usable(GetStdHandle(STD_ERROR_HANDLE)))
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (!Usable(console))
        return;
    // Only a stream without a usable handle is replaced, so one that was redirected keeps its
    // target.
    if (!Usable(GetStdHandle(STD_OUTPUT_HANDLE)))
        SetStdHandle(STD_OUTPUT_HANDLE, console);
    if (!Usable(GetStdHandle(STD_ERROR_HANDLE)))
        SetStdHandle(STD_ERROR_HANDLE, console);
}

// A console takes text as UTF-16, whatever its code page; a file or a pipe
// gets the bytes.
bool Write(DWORD which, const std::string& text)
{
    const HANDLE handle = GetStdHandle(which);
    if (text.empty())
        return true;
    if (!Usable(handle))
        return false;
    const std::string lines = WindowsLineEnds(text);
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode succeeds only for a console handle, which tells a console from a file or
    // pipe.
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = Wide(lines);
        return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
    }
    // The count is compared with the converted text, carriage returns included; a partial write
    // counts as failure.
    return WriteFile(handle, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) != 0 &&
           written == lines.size();
}

} // namespace

std::vector<std::string> CommandLineArguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(Utf8(words[i]));
    // The array and its strings are one allocation, freed once after the words are copied.
    LocalFree(words);
    return arguments;
}

bool WriteStandardOutput(const std::string& text)
{
    return Write(STD_OUTPUT_HANDLE, text);
}

bool WriteStandardError(const std::string& text)
{
    return Write(STD_ERROR_HANDLE, text);
}

void PrintToStarter(const std::string& out, const std::string& err)
{
    if (out.empty() && err.empty())
        return;
    BorrowParentConsole();
    Write(STD_OUTPUT_HANDLE, out);
    Write(STD_ERROR_HANDLE, err);
}
