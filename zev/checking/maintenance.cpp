/*
 * Turns dictionary bytes into printable text, applies the queries' trim, and gets a verdict on a
 * file by running a whole library load against a throwaway heap and an empty fallback.
 * read_or_report opens an input and builds a Reading from it, writing one message for each way
 * that can fail.
 */
#include "checking/maintenance.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "checking/record_heap.h"
#include "dictionary/call_frame.h"
#include "dictionary/library.h"
#include "programs/charset.h"
#include "programs/file_platform.h"
#include "writing/os.h"

namespace zev {

std::string num(std::uint64_t n) { return std::to_string(n); }

std::string escaped(std::string_view s)
{
    std::string safe;
    for (unsigned char c : s)
        veltorix::append_visible(safe, c);
    return veltorix::to_utf8(safe);
}

std::string quoted(std::string_view s) { return "\"" + escaped(s) + "\""; }

bool is_num(std::string_view s, std::uint64_t n)
{
    // The largest 64-bit value has 20 digits, so to_chars cannot run out of room; no terminator is
    // written, hence the explicit length.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return s == std::string_view(digits, static_cast<std::size_t>(end - digits));
}

Trimmed::Trimmed(const char* s)
{
    std::size_t n = std::strlen(s);
    char* copy = short_;
    // A string of 79 characters still fits with its terminator; one of 80 goes to long_.
    if (n < sizeof short_) {
        std::memcpy(short_, s, n + 1);
    } else {
        long_ = s;
        copy = long_.data();
    }
    veltorix::trim_trailing_spaces(copy);
    // The trim cuts the copy in place, so a changed length is the sign that it dropped something.
    shorter_ = std::strlen(copy) != n;
    text_ = copy;
}

bool load_status_of(const std::string& path, const std::string& bytes, veltorix::Result& status)
{
    veltorix::FilePlatform platform(path, &bytes, os::open_read);
    return load_status_of(platform, status);
}

bool load_status_of(veltorix::Platform& platform, veltorix::Result& status,
                    const std::function<void(veltorix::Library&)>& accepted)
{
    static const veltorix::Text kNothing = {nullptr, 0};
    RecordHeap heap;
    // The library is declared after the heap it allocates from, so it is destroyed first.
    auto library = std::make_unique<veltorix::Library>(&platform, &heap, &kNothing);
    veltorix::Result r = library->ensure_loaded();
    status = library->load_status();
    if (r == veltorix::kOk && status == veltorix::kOk && accepted)
        accepted(*library);
    library->unload();
    // A refused file still returns true here, with the refusal in status.
    return r == veltorix::kOk;
}

void report(const std::string& message) { std::fprintf(stderr, "zev: %s\n", message.c_str()); }

bool read_or_report(const std::string& path, std::unique_ptr<Reading>& reading)
{
    Input input;
    std::string error;
    if (!input.open(path, error)) {
        report(error);
        return false;
    }
    reading = std::make_unique<Reading>(input);
    if (reading->read_failed()) {
        report("cannot read " + input.name());
        return false;
    }
    // Any other early end, such as a line over the limit, counts as read: the caller finds it in
    // the Reading.
    if (reading->end() == veltorix::kOutOfMemory) {
        report("out of memory");
        return false;
    }
    return true;
}

}  // namespace zev
