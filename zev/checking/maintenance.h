// What the maintainers' commands (check, seal, export, import) share: the
// library's verdict on a file, reading or reporting why not, and dictionary
// bytes in messages.
//
// What decides whether a file is accepted is the library's own load of it
// (a Library whose platform opens that file), so "accepted" means load
// status 0 and nothing else. The reasons and findings come from a Reading
// of the same bytes with the library's reader, store and digest.
#ifndef VELTORIX_TOOLS_ZEV_MAINTENANCE_H
#define VELTORIX_TOOLS_ZEV_MAINTENANCE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "checking/reading.h"
#include "dictionary/result.h"

namespace veltorix {
class Library;
class Platform;
}  // namespace veltorix

namespace zev {

std::string num(std::uint64_t n);
// Dictionary bytes for a message: UTF-8, control characters escaped.
std::string escaped(std::string_view s);
std::string quoted(std::string_view s);

// Whether `s` is the decimal form of `n`, as num(n) writes it.
bool is_num(std::string_view s, std::uint64_t n);

// A string as a query asks for it: the queries' trim applied, without a
// copy on the heap for the short strings of a dictionary.
class Trimmed {
public:
    explicit Trimmed(const char* s);
    Trimmed(const Trimmed&) = delete;
    Trimmed& operator=(const Trimmed&) = delete;
    const char* c_str() const { return text_; }
    // Whether the trim dropped anything: a query never asks for `s` itself.
    bool shorter() const { return shorter_; }

private:
    char short_[80];
    std::string long_;   // a string too long for short_
    const char* text_;
    bool shorter_ = false;
};

// The load status of the file at `path`, or of `bytes` when `path` is "-":
// a load by the library itself, with an empty text to fall back on. False
// when the load ran out of memory.
bool load_status_of(const std::string& path, const std::string& bytes,
                    veltorix::Result& status);
// The same load, of what `platform` opens; `accepted`, when given, is called
// with the library while it holds the file, when the load status is 0.
bool load_status_of(veltorix::Platform& platform, veltorix::Result& status,
                    const std::function<void(veltorix::Library&)>& accepted = {});

// Reads `path` ("-": standard input) into `reading`; false, with the message
// written, when it cannot be opened or read or memory runs out.
bool read_or_report(const std::string& path, std::unique_ptr<Reading>& reading);

// "zev: " and `message` on standard error.
void report(const std::string& message);

}  // namespace zev

#endif
