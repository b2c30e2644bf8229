// What the tool needs from the operating system beyond standard C++; one
// implementation per system (os_posix.cpp, os_win32.cpp).
#ifndef VELTORIX_TOOLS_ZEV_OS_H
#define VELTORIX_TOOLS_ZEV_OS_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zev::os {

// Standard output and input carry bytes as they are (no line-end
// translation) while the tool runs.
void prepare_streams();

// Writes `bytes` to standard output. To a console, as characters through
// the console's own API, the bytes being ISO 8859-1 when `latin1` is set and
// UTF-8 otherwise; to a pipe or a file, as they are. False when that fails.
bool write_stdout(std::string_view bytes, bool latin1);

// How a new file may take the place of the file it replaces.
struct ReplaceOptions {
    bool other_names = false;   // a file with other hard links may be replaced
    bool backup = false;        // the old file is kept as FILE.bak
};

// A new file written for `target` and put in its place only when complete:
// an interrupted run leaves the target as it was, and what a dead run left
// beside it is removed by the next one. The new file gets the owner, group,
// permissions, ACLs and extended attributes of the file it replaces, or the
// write is refused. A target that is a symbolic link stays one: the file it
// points to is replaced.
class Replacement {
public:
    Replacement(const std::string& target, ReplaceOptions options);
    ~Replacement();   // removes the new file unless it was committed
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Checks that the target may be replaced, then writes `bytes` to the new
    // file and flushes them to the disk. False with `error` set; refused()
    // then tells a write refused (what the file carries cannot be kept, it
    // has other names, a dangling link) from one that failed.
    bool write(std::string_view bytes, std::string& error);
    bool refused() const;
    // A name the new file can be read at, once written.
    const std::string& name() const;
    // The file replaced: the target, a link resolved.
    const std::string& target() const;
    // Whether the target exists (and is replaced rather than created).
    bool replaces() const;
    // Puts the new file in the target's place, in one step, the old file
    // first kept as FILE.bak with ReplaceOptions::backup; false with `error`
    // set, the target then as it was.
    bool commit(std::string& error);
    // What the caller is told once committed: the backup's name, that the
    // other names keep the old content.
    const std::vector<std::string>& notes() const;

    struct State;   // each system's own, on what both share:
    struct Common {
        std::string given;             // the target as named
        ReplaceOptions options;
        bool exists = false;           // the target exists and is replaced
        std::string name;              // where the new file can be read once written
        bool named = false;            // `name` is a file to remove
        bool refused = false;
        std::vector<std::string> notes;

        // Sets `error` (and whether it is a refusal); false, for returning.
        bool fail(std::string& error, std::string message, bool refusal = false)
        {
            error = std::move(message);
            refused = refusal;
            return false;
        }
    };

private:
    std::unique_ptr<State> state_;
};

// Memory for many small blocks: `size` bytes (a multiple of kLargePage)
// straight from the system, aligned to kLargePage and in large pages where
// the system has them (one fault for each, where 4 KB pages take 512), and
// given back to it by free_pages. Null when there is none.
constexpr std::size_t kLargePage = std::size_t(2) << 20;
void* allocate_pages(std::size_t size);
void free_pages(void* pages, std::size_t size);

// Whether `path` names an existing regular file, links followed (asked
// without opening it: a FIFO would wait for a writer).
bool is_regular_file(const std::string& path);

// Whether `a` and `b` name the same existing file, links followed.
bool same_file(const std::string& a, const std::string& b);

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

// Text that the system gave (a path it formed, such as the installed
// dictionary file's: the ANSI code page on Windows, bytes as they are
// elsewhere) in UTF-8.
std::string system_text_to_utf8(const std::string& text);

}  // namespace zev::os

#endif
