// What the tool needs from the operating system beyond standard C++; one
// implementation per system (os_posix.cpp, os_win32.cpp).
#ifndef VELTORIX_TOOLS_ZEV_OS_H
#define VELTORIX_TOOLS_ZEV_OS_H

#include <cstdio>
#include <string>
#include <string_view>

namespace zev::os {

// Standard output and input carry bytes as they are (no line-end
// translation) while the tool runs.
void prepare_streams();

// Writes `bytes` to standard output. To a console, as characters through
// the console's own API, the bytes being ISO 8859-1 when `latin1` is set and
// UTF-8 otherwise; to a pipe or a file, as they are. False when that fails.
bool write_stdout(std::string_view bytes, bool latin1);

// The file that writing to `path` replaces: the file a symbolic link points
// to, or `path` itself.
std::string replaced_file(const std::string& path);

// Creates a file of a name of its own in the folder of `target`, which never
// is an existing file or link, with the owner and permissions of `target`
// when it exists. Its name in `name`; null with `error` set when it cannot.
std::FILE* create_beside(const std::string& target, std::string& name, std::string& error);

// Flushes `file` to the disk and closes it; false when either fails.
bool commit_and_close(std::FILE* file);

// Puts `from` in the place of `to` in one step, `to` being replaced when it
// exists, and flushes the folder; false with `error` set otherwise.
bool replace_file(const std::string& from, const std::string& to, std::string& error);

// The command line in UTF-8, for main's argc and argv: on Windows read anew
// from the wide command line, since argv holds it in the ANSI code page,
// which lacks most characters; elsewhere argv as it is. Lives as long as the
// process.
char** utf8_arguments(int& argc, char** argv);

// Whether the arguments are bytes that the user chose (POSIX), which --raw
// takes as the dictionary's bytes, or characters (Windows), which --raw takes
// through the dictionary's character set like every other argument.
bool arguments_are_bytes();

// Opens the file named `path` (the tool's paths are UTF-8, as its arguments)
// for binary reading, denying other processes no access; null with errno set
// when it cannot.
std::FILE* open_read(const char* path);

// Removes the file named `path`; false when it cannot.
bool remove_file(const std::string& path);

// Text that the system gave (a path it formed, such as the installed
// dictionary file's: the ANSI code page on Windows, bytes as they are
// elsewhere) in UTF-8.
std::string system_text_to_utf8(const std::string& text);

}  // namespace zev::os

#endif
