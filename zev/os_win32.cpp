// The operating system on Windows. Only calls that Windows XP offers.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0501
#endif
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/charset.h"
#include "os.h"

namespace zev::os {

namespace {

UINT console_output_page = 0;

void restore_console() { SetConsoleOutputCP(console_output_page); }

// The tool's texts are UTF-8; the system's wide functions take UTF-16.
std::wstring wide(std::string_view utf8)
{
    if (utf8.empty())
        return std::wstring();
    int size = static_cast<int>(utf8.size());
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), n);
    return text;
}

std::string utf8(std::wstring_view text)
{
    if (text.empty())
        return std::string();
    int size = static_cast<int>(text.size());
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), n, nullptr, nullptr);
    return bytes;
}

std::string last_error()
{
    DWORD code = GetLastError();
    wchar_t text[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text / sizeof text[0], nullptr);
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' '))
        --n;
    if (n == 0)
        return "system error " + std::to_string(code);
    return utf8(std::wstring_view(text, n));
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
    std::wstring text = wide(bytes);
    if (text.empty() && !bytes.empty())
        return latin1_characters(bytes);
    return std::vector<wchar_t>(text.begin(), text.end());
}

}  // namespace

void prepare_streams()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    // Messages on standard error are UTF-8: a console shows them as such.
    console_output_page = GetConsoleOutputCP();
    if (console_output_page != 0 && console_output_page != CP_UTF8 &&
        SetConsoleOutputCP(CP_UTF8))
        std::atexit(restore_console);
}

bool write_stdout(std::string_view bytes, bool latin1)
{
    HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    std::fflush(stdout);
    std::vector<wchar_t> wide = latin1 ? latin1_characters(bytes) : utf8_characters(bytes);
    for (std::size_t at = 0; at < wide.size();) {
        DWORD chunk = static_cast<DWORD>(wide.size() - at < 8192 ? wide.size() - at : 8192);
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + at, chunk, &written, nullptr) || written == 0)
            return false;
        at += written;
    }
    return true;
}

std::string replaced_file(const std::string& path) { return path; }

std::FILE* create_beside(const std::string& target, std::string& name, std::string& error)
{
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
        handle = CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        error = "cannot create a new file beside " + target + ": " + last_error();
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
    std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (file == nullptr) {
        error = "cannot write " + name;
        if (fd < 0)
            CloseHandle(handle);
        else
            _close(fd);
        remove_file(name);
    }
    return file;
}

bool commit_and_close(std::FILE* file)
{
    bool ok = std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
    return std::fclose(file) == 0 && ok;
}

bool replace_file(const std::string& from, const std::string& to, std::string& error)
{
    // ReplaceFile keeps the target's attributes and security; a target that
    // does not exist yet is a plain move.
    std::wstring source = wide(from);
    std::wstring target = wide(to);
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
        ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return true;
    if (!MoveFileExW(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = last_error();
        return false;
    }
    return true;
}

char** utf8_arguments(int& argc, char** argv)
{
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr)
        return argv;
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    texts.clear();
    for (int i = 0; i < count; ++i)
        texts.push_back(utf8(words[i]));
    LocalFree(words);
    pointers.clear();
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    argc = count;
    return pointers.data();
}

bool arguments_are_bytes() { return false; }

std::FILE* open_read(const char* path) { return _wfsopen(wide(path).c_str(), L"rb", _SH_DENYNO); }

bool remove_file(const std::string& path) { return DeleteFileW(wide(path).c_str()) != 0; }

std::string system_text_to_utf8(const std::string& text)
{
    if (text.empty())
        return text;
    int size = static_cast<int>(text.size());
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (n <= 0)
        return text;
    std::wstring characters(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, characters.data(), n);
    std::string bytes = utf8(characters);
    return bytes.empty() ? text : bytes;
}

}  // namespace zev::os
