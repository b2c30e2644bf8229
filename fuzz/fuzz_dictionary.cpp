// Fuzzing the load: the input is a dictionary file.
//
// Each input is loaded up to three ways: as the dictionary file as it is,
// when it has a Checksum line of its own or a last line without its line end
// (this exercises the digest check and the fallback); as the same file
// followed by a Checksum line that matches it (so that its records reach the
// store and the queries); and, unless that sealed file was accepted, as the
// built-in text of a library that finds no file. After each load no handle
// may be open and the load status must be one the file can earn; the store
// that holds the input's records is queried table by table, at its first and
// last positions, and every answer is checked against the store.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "dictionary/library.h"
#include "dictionary/checksum_line.h"
#include "dictionary/names.h"
#include "fuzz/fuzz_platform.h"
#include "fuzz/fuzz_queries.h"

using namespace veltorix;
using namespace veltorix::fuzz;

namespace {

// Bounds on one input's queries: the tables queried, and the first
// positions queried in each (its last ones are queried too).
constexpr std::size_t kTables = 32;
constexpr std::uint32_t kPositions = 3;

// The input followed by a Checksum line carrying the digest of all of it.
std::string sealed(const std::uint8_t* data, std::size_t size)
{
    char checksum[kChecksumLineSize];
    std::string text(reinterpret_cast<const char*>(data), size);
    text.append(checksum, write_checksum_line(data, size, "\r\n", checksum));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A file that fails falls back to a built-in text of one line, which
    // costs next to nothing to read: the input itself is read as a built-in
    // text below.
    static const unsigned char fallback[] = "G999\tVersion\t\t\t7\tsecours\r\n";
    static const Text fallback_text{fallback, sizeof fallback - 1};
    static BufferPlatform platform;
    static Library library(&platform, nullptr, &fallback_text);
    static Text text;
    static Library from_text(&platform, nullptr, &text);

    // The file as it is: read to its end, checked, used or given up; then
    // the file sealed: accepted unless a line is too long, or a Checksum
    // line of its own comes first, or its last line has no line end. Only a
    // store that holds the file's records is worth querying. The file as it
    // is reaches no code that the sealed file does not, unless it has a
    // Checksum line of its own or a last line without its line end: other
    // inputs skip that load, which would only find no Checksum record.
    const std::string file = sealed(data, size);
    const bool as_it_is = (size != 0 && data[size - 1] != '\n') ||
                          memmem(data, size, kChecksumCode, sizeof kChecksumCode - 1) != nullptr;
    const Text files[] = {{data, size},
                          {reinterpret_cast<const unsigned char*>(file.data()), file.size()}};
    bool queried = false;   // the sealed file's records were queried
    for (const Text& f : files) {
        if (f.data == data && !as_it_is)
            continue;
        platform.serve(f.data, f.size);
        FUZZ_CHECK(library.ensure_loaded() == kOk);
        FUZZ_CHECK(platform.open_handles() == 0);
        Result status = library.load_status();
        FUZZ_CHECK(status == kOk || status == kDigestMismatch || status == kLineTooLong);
        if (status == kOk)
            check_store(library, kTables, kPositions);
        queried = status == kOk && f.data != data;
        library.unload();
    }

    // The input as the built-in text, with no file to be found: whatever
    // the text holds, the load keeps what it can read of it. When the sealed
    // file was accepted, that store held the same records and one more (its
    // Checksum line), and was queried: the same reader and queries again
    // would find nothing new.
    if (queried)
        return 0;
    text = Text{data, size};
    platform.serve_nothing();
    FUZZ_CHECK(from_text.ensure_loaded() == kOk);
    FUZZ_CHECK(from_text.load_status() == kFileNotOpened);
    check_store(from_text, kTables, kPositions);
    from_text.unload();
    return 0;
}
