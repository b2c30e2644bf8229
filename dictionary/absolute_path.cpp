#include "dictionary/absolute_path.h"

namespace veltorix {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool is_absolute_windows_path(const char* path)
{
    if (is_drive_letter(path[0]) && path[1] == ':' && is_separator(path[2]))
        return true;
    // Two separators, then a server name (or "?" or "." of the device forms).
    return is_separator(path[0]) && is_separator(path[1]) && path[2] != '\0' &&
           !is_separator(path[2]);
}

bool is_absolute_posix_path(const char* path) { return is_separator(path[0]); }

}  // namespace veltorix
