#include "conversion.h"

#include <cstdio>
#include <string>
#include <vector>

#include "dictionary/charset.h"
#include "dictionary/record_reader.h"
#include "files.h"
#include "maintenance.h"
#include "reading.h"
#include "status.h"

namespace zev {

Converted convert(Input& input, const std::string& what)
{
    Converted c;
    std::string pending;
    std::size_t number = 1;
    std::size_t read_after_stop = 0;
    bool stopped = false;   // a converted line was over the limit
    bool at_start = true;
    auto take = [&](std::string_view line) {
        if (at_start && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);   // the byte order mark of some editors
        at_start = false;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string bytes;
        veltorix::CharsetError bad;
        if (!veltorix::from_utf8(line, bytes, bad)) {
            c.errors.push_back(what + ": line " + num(number) + ", column " + num(bad.column) +
                               ": " + bad.message);
            bytes = line;   // as it is, so that the rest of its findings still hold
        }
        c.text += bytes;
        c.text += "\r\n";
        stopped = stopped || bytes.size() + 2 > veltorix::kLineMax;
        ++number;
    };
    for (;;) {
        std::size_t got = input.read(pending, 65536);
        if (stopped)
            read_after_stop += got;
        std::size_t start = 0;
        for (std::size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1)
            take(std::string_view(pending).substr(start, lf - start));
        pending.erase(0, start);
        if (got == 0)
            break;
        if ((stopped && read_after_stop > Reading::kLookAhead) ||
            pending.size() > Reading::kLookAhead) {
            c.complete = false;   // the rest is not read: the text is refused anyway
            take(pending.substr(0, veltorix::kLineMax + 1));
            pending.clear();
            break;
        }
    }
    if (!pending.empty())
        take(pending);
    return c;
}

}  // namespace zev
