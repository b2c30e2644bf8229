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

bool beyond_ascii(std::string_view line)
{
    for (char b : line)
        if (static_cast<unsigned char>(b) >= 0x80)
            return true;
    return false;
}

// What to do with the lines that are not UTF-8, `meant` those named as they
// read in Windows-1252 when `windows` says they all do, beside `utf8_lines`
// that are UTF-8 beyond ASCII.
std::vector<std::string> not_utf8_errors(const std::string& what,
                                         const std::vector<std::size_t>& lines, std::size_t count,
                                         bool windows, const std::vector<std::string>& meant,
                                         std::size_t utf8_lines)
{
    std::string named;
    for (std::size_t n : lines)
        named += (named.empty() ? "" : ", ") + num(n);
    if (count > lines.size())
        named += " and " + num(count - lines.size()) + " more";
    std::string head = what + ": not UTF-8: " + num(count) +
                       (count == 1 ? " line is not (line " : " lines are not (lines ") + named +
                       ")";
    if (!windows)
        return {head};
    if (utf8_lines == 0)
        return {head + "; it looks like Windows-1252: zev import --encoding windows-1252 reads it"};
    std::vector<std::string> errors{
        head + ", where " + num(utf8_lines) + (utf8_lines == 1 ? " line is" : " lines are") +
        " UTF-8: " + (count == 1 ? "that line is" : "those lines are") +
        " in Windows-1252 (pasted or saved by another program); write " +
        (count == 1 ? "it" : "them") + " again in UTF-8, since --encoding windows-1252 would "
        "misread the UTF-8 lines"};
    for (std::size_t i = 0; i < lines.size(); ++i)
        errors.push_back(what + ": line " + num(lines[i]) + " in Windows-1252 reads \"" +
                         meant[i] + "\": retype its accented characters in UTF-8");
    return errors;
}

}  // namespace

Converted convert(Input& input, const std::string& what, Encoding encoding)
{
    Converted c;
    std::vector<std::size_t> not_utf8;   // the first lines that are not UTF-8
    std::size_t not_utf8_count = 0;
    bool windows = true;                 // every such line is Windows-1252
    std::vector<std::string> meant;      // the first ones in UTF-8, read as Windows-1252
    std::size_t utf8_lines = 0;          // lines that are UTF-8 beyond ASCII
    std::string decoded;
    std::string pending;
    std::size_t number = 1;
    std::size_t read_after_stop = 0;
    bool stopped = false;   // a converted line was over the limit
    bool at_start = true;
    auto take = [&](std::string_view line) {
        if (at_start && line.substr(0, 3) == "\xEF\xBB\xBF") {
            line.remove_prefix(3);   // the byte order mark of some editors
            c.byte_order_mark = true;
        }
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
                bool windows_line = veltorix::windows_1252_to_utf8(line, decoded);
                windows = windows && windows_line;
                if (++not_utf8_count <= kLinesNamed) {
                    not_utf8.push_back(number);
                    meant.push_back(windows_line ? decoded : std::string());
                }
                bytes = line;   // as it is, so that the rest of its findings still hold
            } else {
                c.errors.push_back(what + ": line " + num(number) + ", column " +
                                   num(bad.column) + ": " + bad.message);
                // Its columns kept, so that the rest of its findings still
                // hold; what is not ASCII stands as '?' (the error names it).
                bytes = line;
                for (char& b : bytes)
                    if (static_cast<unsigned char>(b) >= 0x80)
                        b = '?';
            }
        }
        else if (encoding == Encoding::kUtf8 && beyond_ascii(line))
            ++utf8_lines;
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
            if (pending.size() > Reading::kLookAhead) {
                c.endless_line = number;
                c.endless_read = pending.size();
            }
            take(pending.substr(0, veltorix::kLineMax + 1));
            pending.clear();
            break;
        }
    }
    if (!pending.empty())
        take(pending);
    if (not_utf8_count != 0) {
        std::vector<std::string> errors =
            not_utf8_errors(what, not_utf8, not_utf8_count, windows, meant, utf8_lines);
        c.errors.insert(c.errors.begin(), errors.begin(), errors.end());
    }
    return c;
}

}  // namespace zev
