/*
 * Makes and recognises temporary file names: temporary_pid accepts only the layout that
 * temporary_name puts after the prefix, so the two must change together.
 */
#include "writing/temporary.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace zev {

namespace {

constexpr char kMark[] = ".zev-";
// ".", the mark, a pid of at most 10 digits, "-", 8 hexadecimal digits.
constexpr std::size_t kTail = 1 + (sizeof kMark - 1) + 10 + 1 + 8;

}  // namespace

std::string temporary_prefix(const std::string& base, std::size_t room)
{
    // Room 255 less a tail of 25 leaves 230 bytes for the base; room of 25 or less leaves none.
    std::size_t keep = room > kTail ? room - kTail : 0;
    if (keep > base.size())
        keep = base.size();
    // A cut at a UTF-8 continuation byte moves back to that character's first byte.
    while (keep > 0 && keep < base.size() &&
           (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + base.substr(0, keep) + kMark;
}

std::string temporary_name(const std::string& prefix, unsigned long pid)
{
    static std::random_device random;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%lu-%08x", pid, static_cast<unsigned>(random()));
    return prefix + suffix;
}

bool temporary_pid(std::string_view name, const std::string& prefix, unsigned long& pid)
{
    if (name.substr(0, prefix.size()) != prefix)
        return false;
    std::string_view rest = name.substr(prefix.size());
    std::size_t dash = rest.find('-');
    // In "123-0a1b2c3d" the dash is at 3 and the size is 12; the first character that is no digit
    // must be that dash.
    if (dash == 0 || dash == std::string_view::npos || dash > 10 || rest.size() != dash + 9 ||
        rest.find_first_not_of("0123456789") != dash ||
        rest.substr(dash + 1).find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return false;
    pid = std::strtoul(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
    return pid != 0;
}

std::string other_names_text(const std::string& file, unsigned long links)
{
    // The count includes the file's own name: 3 links mean 2 others.
    if (links <= 2)
        return file + " has another name (a hard link), which keeps the old content";
    return file + " has " + std::to_string(links - 1) +
           " other names (hard links), which keep the old content";
}

}  // namespace zev
