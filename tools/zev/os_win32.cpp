// The operating system on Windows. Only calls that Windows XP offers.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "os.h"

namespace zev::os {

namespace {

// The console's output page as prepare_streams found it; a global, because an atexit handler takes
// no arguments.
UINT console_output_page = 0;

void restore_console() { SetConsoleOutputCP(console_output_page); }

std::string last_error()
{
    // Read before any other system call, which could replace the thread's error code.
    DWORD code = GetLastError();
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    // System messages end with a line break, which would break up the one-line messages of the
    // tool; a text of nothing else falls through to the bare number.
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' '))
        --n;
    if (n == 0)
        return "system error " + std::to_string(code);
    return std::string(text, n);
}

}  // namespace

void prepare_streams()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    console_output_page = GetConsoleOutputCP();
    // Zero means that there is no console page to change. The handler is registered only after a
    // successful change, so a console already on UTF-8 is left alone.
    if (console_output_page != 0 && console_output_page != CP_UTF8 &&
        SetConsoleOutputCP(CP_UTF8))
        std::atexit(restore_console);
}

bool commit_and_close(std::FILE* file)
{
    bool ok = std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
    return std::fclose(file) == 0 && ok;
}

bool replace_file(const std::string& from, const std::string& to, std::string& error)
{
    if (!MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = last_error();
        return false;
    }
    return true;
}

std::string opened_path(const std::string& formed) { return formed; }

std::string system_text_to_utf8(const std::string& text)
{
    if (text.empty())
        return text;
    int size = static_cast<int>(text.size());
    // The text goes through UTF-16, each step asking for the size before it converts. As lengths
    // are passed, no terminating NUL is counted: in code page 1252 the byte E9 becomes one wide
    // character, then the two bytes C3 A9. A failed size query gives the text back unconverted.
    int wide_size = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (wide_size <= 0)
        return text;
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), wide_size);
    int utf8_size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr,
                                        nullptr);
    if (utf8_size <= 0)
        return text;
    std::string utf8(static_cast<std::size_t>(utf8_size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, utf8.data(), utf8_size, nullptr,
                        nullptr);
    return utf8;
}

}  // namespace zev::os
