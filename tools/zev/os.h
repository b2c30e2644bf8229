// What the tool needs from the operating system beyond standard C++; one
// implementation per system (os_posix.cpp, os_win32.cpp).
#ifndef VELTORIX_TOOLS_ZEV_OS_H
#define VELTORIX_TOOLS_ZEV_OS_H

#include <cstdio>
#include <string>

namespace zev::os {

// Standard output and input carry bytes as they are (no line-end
// translation), and a console shows UTF-8, while the tool runs.
void prepare_streams();

// Flushes `file` to the disk and closes it; false when either fails.
bool commit_and_close(std::FILE* file);

// Renames `from` over `to` in one step, `to` being replaced when it exists;
// false with `error` set otherwise. `to` keeps its permissions.
bool replace_file(const std::string& from, const std::string& to, std::string& error);

// The path the platform opens for a path formed by path resolution (on
// POSIX systems backslashes are read as slashes).
std::string opened_path(const std::string& formed);

// Text that the system gave (a path, an argument: the ANSI code page on
// Windows, bytes as they are elsewhere) in UTF-8.
std::string system_text_to_utf8(const std::string& text);

}  // namespace zev::os

#endif
