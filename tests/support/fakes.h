// Test doubles: an allocator that counts and fails on demand, an in-memory
// platform whose opens, reads and closes can fail, and text helpers.
#ifndef VELTORIX_TESTS_SUPPORT_FAKES_H
#define VELTORIX_TESTS_SUPPORT_FAKES_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dictionary/library.h"
#include "dictionary/absolute_path.h"
#include "dictionary/allocator.h"
#include "dictionary/platform.h"
#include "dictionary/result.h"
#include "dictionary/text.h"

namespace veltorix::test {

// Counts allocations; fails the `fail_at`-th one (1 for the first; 0 never),
// or every one from it on when `fail_after` is set.
class CountingAllocator final : public Allocator {
public:
    void* allocate(std::size_t size) noexcept override;
    void release(void* block) noexcept override;

    std::size_t fail_at = 0;
    bool fail_after = false;
    std::size_t allocations = 0;   // calls of allocate, failed ones included
    std::size_t bytes = 0;         // bytes handed out
    std::vector<std::size_t> sizes;   // the size asked by each call, failed ones included
    std::size_t releases = 0;      // calls of release with a block (not null)
    std::size_t live() const { return live_.size(); }

private:
    std::set<void*> live_;
};

// An in-memory file system behind the platform seam. Paths are compared as
// formed (backslashes and all); folders are the patterns that folder_exists
// is asked about, without their final "\*".
class FakePlatform final : public Platform {
public:
    bool common_appdata_folder(char* folder) override;
    unsigned os_major_version() override { return os_major; }
    bool folder_exists(const char* pattern) override;
    const char* environment(const char* name) override;
    bool is_absolute(const char* folder) override;
    PlatformFile* open_read(const char* path) override;
    std::size_t read_block(PlatformFile* file, unsigned char* buffer, std::size_t size,
                           bool& error) override;
    bool close(PlatformFile* file) override;

    // Settings.
    bool shell_answers = true;
    std::string shell_folder = "C:\\ProgramData";
    // The shell's answer fills all kShellFolderSize bytes with no NUL (the
    // bytes of shell_folder, then 'x').
    bool shell_unterminated = false;
    unsigned os_major = 6;
    // Paths are judged absolute by the POSIX rule instead of the Windows one.
    bool posix_paths = false;
    std::set<std::string> folders;            // existing folders
    std::map<std::string, std::string> env;   // environment variables
    std::map<std::string, std::string> files; // path -> contents

    // Faults: the n-th open (1-based) fails; a read error at this byte offset
    // of the n-th handle; the n-th close fails. 0: no fault.
    std::size_t fail_open = 0;
    std::size_t read_error_handle = 0;
    std::size_t read_error_offset = 0;
    std::size_t fail_close = 0;
    // Contents that the n-th open sees instead of the file's (to change a
    // file between the two reads of a load).
    std::size_t replace_at_open = 0;
    std::string replacement;

    // Observations.
    std::size_t opens = 0;
    std::size_t closes = 0;
    std::size_t block_reads = 0;   // calls of read_block
    std::vector<std::size_t> handle_block_reads;   // the same by handle, in the order of the opens
    std::size_t open_handles() const { return handles_.size(); }
    std::vector<std::string> opened_paths;
    std::vector<std::string> searched_patterns;

    // Puts `contents` at the path a load resolves with the settings above:
    // the suite folder under the shell's folder, which is created.
    void install(const std::string& contents);
    std::string suite_path() const;

private:
    struct Handle {
        std::string data;
        std::size_t position = 0;
        std::size_t number = 0;   // 1-based open count
    };
    std::map<PlatformFile*, std::unique_ptr<Handle>> handles_;
};

// One line of dictionary text: the six columns, TAB-separated, CR LF; the
// length column is the label's length.
std::string line(const std::string& table, const std::string& code,
                 const std::string& label, const std::string& qualifier1 = "",
                 const std::string& qualifier2 = "");

// A text of `lines` followed by its Checksum line ("SHA-1 : " and the digest
// of everything before it), as a well-formed dictionary file ends.
std::string sealed(const std::string& lines);

// A minimal complete dictionary: NOM_TABLE, NOM_CHAMP, a table `table` with
// the given lines (already formatted), G999 with `version`; sealed.
std::string small_dictionary(const std::string& table, const std::string& table_lines,
                             const std::string& version = "Version : test");

// `text` without its last line: a sealed text without its Checksum line.
std::string without_last_line(const std::string& text);

// Lines of `table` (code "F", labels of 10 to 99 letters) of exactly `bytes`
// bytes in all; `bytes` is 0 or at least the table name's length plus 20.
std::string filler_lines(const std::string& table, std::size_t bytes);

// The upper-case SHA-1 of `bytes`.
std::string sha1_hex(const std::string& bytes);

// The XXH3 of `bytes`, fed in one piece.
std::uint64_t xxh3_of(const std::string& bytes);

// A text held by a test, for a Library's built-in text.
struct OwnedText {
    explicit OwnedText(std::string bytes) : bytes_(std::move(bytes))
    {
        text = Text{reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size()};
    }
    Text text;

private:
    std::string bytes_;
};

// A Library that frees its store when the test is done with it.
class TestLibrary : public Library {
public:
    using Library::Library;
    ~TestLibrary() { unload(); }
};

// One label query on `library` (lecture_libelle): its result, the status it
// wrote (0xFFFF when none) and the label.
struct Answer {
    Result result;
    std::uint16_t status;
    std::string label;
};
Answer ask(Library& library, const std::string& table, const std::string& code,
           const std::string& qualifier1 = "", const std::string& qualifier2 = "");

// The built-in text as the library embeds it.
std::string builtin_bytes();

// A library whose built-in text is `text`, on a FakePlatform and a
// CountingAllocator of its own. Without a file the load reads `text` with
// status 2; with `as_file` the text is also installed as the dictionary file
// (status 0 when it is sealed). WINDIR is set, so that even a load without a
// file tries to open one.
struct LibraryOnText {
    explicit LibraryOnText(std::string text, bool as_file = false) : builtin(text)
    {
        platform.env["WINDIR"] = "C:\\WINDOWS";
        if (as_file)
            platform.install(text);
    }
    OwnedText builtin;
    FakePlatform platform;
    CountingAllocator allocator;
    TestLibrary library{&platform, &allocator, &builtin.text};
};

}  // namespace veltorix::test

#endif
