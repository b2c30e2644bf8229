// Files in and out, the way the tool reads and writes them.
#ifndef VELTORIX_TOOLS_ZEV_FILES_H
#define VELTORIX_TOOLS_ZEV_FILES_H

#include <cstdio>
#include <string>
#include <string_view>

#include "writing/os.h"

namespace zev {

// How messages name the input `path`: "standard input" for "-".
std::string input_name(const std::string& path);

// A file read piece by piece ("-" being standard input), or bytes in memory.
class Input {
public:
    Input() = default;
    explicit Input(std::string_view bytes) : memory_(bytes), in_memory_(true) {}
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Opens `path`; false with `error` set when it cannot be opened or is
    // a folder.
    bool open(const std::string& path, std::string& error);
    // Appends up to `most` more bytes to `bytes`; returns how many (0 at the
    // end). Sets failed() on a read error.
    std::size_t read(std::string& bytes, std::size_t most);
    bool failed() const { return failed_; }
    // False for a named file that is not a regular one (a device, a FIFO):
    // at the dictionary's path, the library's load would not open it.
    bool regular() const { return regular_; }
    // "standard input" or the path, for messages.
    const std::string& name() const { return name_; }

private:
    std::FILE* file_ = nullptr;
    bool standard_input_ = false;
    std::string_view memory_;
    bool in_memory_ = false;
    bool failed_ = false;
    bool regular_ = true;
    std::string name_;
};

// A file written beside its target and put in its place only when
// complete, keeping what the old file carries (os.h).
using NewFile = os::Replacement;
using os::ReplaceOptions;

// Writes `bytes` to `out`: standard output for "-" (`latin1`: the bytes
// are ISO 8859-1, not UTF-8), otherwise a NewFile committed at once, its
// notes told on standard error. Returns the exit status, with the message
// written when the write fails (kExitUsage) or is refused (kExitNotFound).
int write_output(const std::string& out, std::string_view bytes, bool latin1,
                 ReplaceOptions options = {});

// Why the output `out` cannot be the input `in` (the same file, through
// links or other names), or "" when it is another file.
std::string output_is_input(const std::string& in, const std::string& out);

// Whether finish() writes strings as stored (ISO 8859-1: --raw) rather than
// UTF-8; a console shows either as characters.
void stdout_strings_latin1(bool latin1);

// Writes `out` to standard output and returns `exit_status`, or kExitUsage
// when the output fails.
int finish(std::string_view out, int exit_status);

}  // namespace zev

#endif
