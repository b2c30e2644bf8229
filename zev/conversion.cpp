/*
 * Turns text read in blocks into dictionary lines ended by CR LF, collecting errors as it goes
 * instead of stopping at the first. The loop in convert cuts the blocks at line feeds and hands
 * the lines to `take`, which strips, decodes and appends them; the two share the line number, the
 * stop flag and the counts of bad lines. Reading ends early once a line is too long and a bounded
 * stretch after it has been read. The summary of lines that are not UTF-8 is made last and put
 * first.
 */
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

// In the order of Encoding's values, so that a value can serve as the index: 0 is utf-8.
const char* const kEncodingNames[2] = {"utf-8", "windows-1252"};

namespace {

// How many lines that are not UTF-8 are named.
constexpr std::size_t kLinesNamed = 5;

}  // namespace

Converted convert(Input& input, const std::string& what, Encoding encoding)
{
    Converted c;
    std::vector<std::size_t> not_utf8;   // the first lines that are not UTF-8
    std::size_t not_utf8_count = 0;
    bool windows = true;                 // every such line is Windows-1252
    std::string decoded;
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
        std::string_view utf8 = line;
        if (encoding == Encoding::kWindows1252) {
            if (!veltorix::windows_1252_to_utf8(line, decoded)) {
                bad.not_utf8 = true;
                decoded.clear();
            }
            utf8 = decoded;
        }
        if (encoding == Encoding::kWindows1252 && bad.not_utf8) {
            c.errors.push_back(what + ": line " + num(number) +
                               ": a byte that Windows-1252 leaves undefined");
            bytes = line;
        } else if (!veltorix::from_utf8(utf8, bytes, bad)) {
            if (bad.not_utf8) {
                if (++not_utf8_count <= kLinesNamed)
                    not_utf8.push_back(number);
                // One line that does not decode settles it: the hint at the end is dropped for the
                // whole text.
                windows = windows && veltorix::windows_1252_to_utf8(line, decoded);
            } else {
                c.errors.push_back(what + ": line " + num(number) + ", column " +
                                   num(bad.column) + ": " + bad.message);
            }
            bytes = line;   // as it is, so that the rest of its findings still hold
        }
        c.text += bytes;
        c.text += "\r\n";
        // The 2 is for CR LF, so the longest line that passes has kLineMax - 2 bytes once
        // converted.
        stopped = stopped || bytes.size() + 2 > veltorix::kLineMax;
        ++number;
    };
    for (;;) {
        std::size_t got = input.read(pending, 65536);
        // Counts from the block after the one that held the long line.
        if (stopped)
            read_after_stop += got;
        std::size_t start = 0;
        for (std::size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1)
            take(std::string_view(pending).substr(start, lf - start));
        // Keeps the tail that has no line feed yet; the next read adds to it.
        pending.erase(0, start);
        if (got == 0)
            break;
        // The second test is for a line with no line feed in sight, which `take` has not seen and
        // `stopped` cannot tell.
        if ((stopped && read_after_stop > Reading::kLookAhead) ||
            pending.size() > Reading::kLookAhead) {
            c.complete = false;   // the rest is not read: the text is refused anyway
            take(pending.substr(0, veltorix::kLineMax + 1));
            pending.clear();
            break;
        }
    }
    // A last line without a line feed is converted like the others and gets its CR LF. A text that
    // ends with a line feed leaves nothing here, so no empty line is added.
    if (!pending.empty())
        take(pending);
    if (not_utf8_count != 0) {
        std::string lines;
        for (std::size_t n : not_utf8)
            lines += (lines.empty() ? "" : ", ") + num(n);
        // With 7 bad lines the first 5 are named, then "and 2 more".
        if (not_utf8_count > not_utf8.size())
            lines += " and " + num(not_utf8_count - not_utf8.size()) + " more";
        c.errors.insert(c.errors.begin(),
                        what + ": not UTF-8: " + num(not_utf8_count) +
                            (not_utf8_count == 1 ? " line is not (line " : " lines are not (lines ") +
                            lines + ")" +
                            (windows ? "; it looks like Windows-1252: zev import --encoding "
                                       "windows-1252 reads it"
                                     : ""));
    }
    return c;
}

}  // namespace zev
