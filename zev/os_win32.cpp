// The operating system on Windows. Only calls that Windows XP offers.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef _WIN32_WINNT
// This is the value for Windows XP: the SDK headers then leave out calls that came later, so using
// one by mistake fails to compile. A value set by the build takes precedence.
#define _WIN32_WINNT 0x0501
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "dictionary/charset.h"
#include "os.h"

namespace zev::os {

namespace {

// Kept in a global because an atexit handler takes no arguments; prepare_streams fills it before
// registering the handler.
UINT console_output_page = 0;

void restore_console() { SetConsoleOutputCP(console_output_page); }

// Must run straight after the call that failed, since another system call can overwrite the code.
std::string last_error()
{
    DWORD code = GetLastError();
    char text[512];
    // System messages may hold placeholders such as %1; without IGNORE_INSERTS the call would look
    // for arguments that are not given.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    // System messages end with a line break, which would split the tool's own message: "Access is
    // denied.\r\n" becomes "Access is denied."
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' '))
        --n;
    if (n == 0)
        return "system error " + std::to_string(code);
    return std::string(text, n);
}

std::vector<wchar_t> utf8_characters(std::string_view bytes);

// The characters of dictionary bytes, through their UTF-8 form (which is
// always UTF-8: the byte 0x92 becomes the quotation mark U+2019).
std::vector<wchar_t> latin1_characters(std::string_view bytes)
{
    return utf8_characters(veltorix::to_utf8(bytes));
}

std::vector<wchar_t> utf8_characters(std::string_view bytes)
{
    std::vector<wchar_t> wide;
    // The conversion fails on a length of zero, which the test below would take for bytes that
    // cannot be converted.
    if (bytes.empty())
        return wide;
    // The first call only measures. The length is explicit, so no terminator is counted: the bytes
    // E2 80 99 give n = 1, a character beyond U+FFFF gives 2.
    int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                nullptr, 0);
    if (n <= 0)
        return latin1_characters(bytes);
    wide.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                        n);
    return wide;
}

}  // namespace

void prepare_streams()
{
    // In text mode the runtime would write LF as CR LF, and on reading drop the CR and stop at a
    // Ctrl-Z byte.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    // Messages on standard error are UTF-8: a console shows them as such.
    console_output_page = GetConsoleOutputCP();
    // The handler is registered only when the page was really changed; page 0 means that there is
    // no console.
    if (console_output_page != 0 && console_output_page != CP_UTF8 &&
        SetConsoleOutputCP(CP_UTF8))
        std::atexit(restore_console);
}

bool write_stdout(std::string_view bytes, bool latin1)
{
    HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    // GetConsoleMode succeeds only on a console, so its failure tells a pipe or a file.
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    // Text still in the stdio buffer would otherwise appear after what goes straight to the
    // console.
    std::fflush(stdout);
    std::vector<wchar_t> wide = latin1 ? latin1_characters(bytes) : utf8_characters(bytes);
    for (std::size_t at = 0; at < wide.size();) {
        // One console write is limited in size, so 20000 units go as 8192, 8192 and 3616.
        DWORD chunk = static_cast<DWORD>(wide.size() - at < 8192 ? wide.size() - at : 8192);
        DWORD written = 0;
        // A write that succeeds with nothing written would repeat this loop forever.
        if (!WriteConsoleW(console, wide.data() + at, chunk, &written, nullptr) || written == 0)
            return false;
        at += written;
    }
    return true;
}

std::string replaced_file(const std::string& path) { return path; }

std::FILE* create_beside(const std::string& target, std::string& name, std::string& error)
{
    // The colon counts as a separator too: "C:words.txt" splits into "C:" and "words.txt".
    std::size_t slash = target.find_last_of("\\/:");
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
    std::random_device random;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".zev-%08x%04lx", static_cast<unsigned>(random()),
                      static_cast<unsigned long>(GetCurrentProcessId() & 0xFFFF));
        name = folder + base + suffix;
        // CREATE_NEW: never an existing file.
        handle = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name already taken is worth another attempt; any other error ends the loop with
        // its code still set for last_error.
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        error = "cannot create a new file beside " + target + ": " + last_error();
        return nullptr;
    }
    // Ownership moves with each step: the descriptor takes over the handle, then the stream the
    // descriptor. On failure only the outermost one is closed.
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
    std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (file == nullptr) {
        error = "cannot write " + name;
        if (fd < 0)
            CloseHandle(handle);
        else
            _close(fd);
        // Deleted after closing, because the handle was opened without sharing and would block the
        // deletion.
        DeleteFileA(name.c_str());
    }
    return file;
}

bool commit_and_close(std::FILE* file)
{
    // The order matters: fflush hands the buffer to the system, and _commit then sends it to the
    // disk.
    bool ok = std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
    // fclose stands first so that it runs even when the flush failed.
    return std::fclose(file) == 0 && ok;
}

bool replace_file(const std::string& from, const std::string& to, std::string& error)
{
    // ReplaceFile keeps the target's attributes and security; a target that
    // does not exist yet is a plain move.
    if (GetFileAttributesA(to.c_str()) != INVALID_FILE_ATTRIBUTES &&
        ReplaceFileA(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr))
        return true;
    // Also reached when ReplaceFileA fails. Without MOVEFILE_COPY_ALLOWED a move to another volume
    // fails, so `from` must be on the volume of `to`.
    if (!MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = last_error();
        return false;
    }
    return true;
}

std::string system_text_to_utf8(const std::string& text)
{
    if (text.empty())
        return text;
    // Converts through UTF-16: in code page 1252 the byte E9 becomes U+00E9, then C3 A9. When a
    // conversion fails, the text comes back unchanged.
    int size = static_cast<int>(text.size());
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
