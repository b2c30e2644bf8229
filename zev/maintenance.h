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
#include <memory>
#include <string>
#include <string_view>

#include "dictionary/result.h"
#include "reading.h"

namespace zev {

std::string num(std::uint64_t n);
// Dictionary bytes for a message: UTF-8, control characters escaped.
std::string shown(std::string_view s);
std::string quoted(std::string_view s);

// The load status of the file at `path`, or of `bytes` when `path` is "-":
// a load by the library itself, with an empty text to fall back on. False
// when the load ran out of memory.
bool load_status_of(const std::string& path, const std::string& bytes,
                    veltorix::Result& status);

// Reads `path` ("-": standard input) into `reading`; false, with the message
// written, when it cannot be opened or read or memory runs out.
bool read_or_report(const std::string& path, std::unique_ptr<Reading>& reading);

// "zev: " and `message` on standard error.
void report(const std::string& message);

}  // namespace zev

#endif
