// The names of the temporary files that a write makes beside its target,
// the same on every system: ".NAME.zev-PID-XXXXXXXX", so that a later run
// can tell them and remove those whose process has ended.
#ifndef VELTORIX_TOOLS_ZEV_TEMPORARY_H
#define VELTORIX_TOOLS_ZEV_TEMPORARY_H

#include <cstddef>
#include <string>
#include <string_view>

namespace zev {

// The start of every temporary name for the file named `base`: ".BASE.zev-",
// BASE cut at a character's start so that a whole temporary name has at
// most `room` bytes.
std::string temporary_prefix(const std::string& base, std::size_t room);

// A temporary name: `prefix`, the process id and a random part.
std::string temporary_name(const std::string& prefix, unsigned long pid);

// Whether `name` is a temporary name of `prefix`, with the id of the
// process that made it in `pid`.
bool temporary_pid(std::string_view name, const std::string& prefix, unsigned long& pid);

// "FILE has another name (a hard link), which keeps the old content" or
// "... N other names (hard links), which keep ...", for a file of `links`
// names.
std::string other_names_text(const std::string& file, unsigned long links);

}  // namespace zev

#endif
