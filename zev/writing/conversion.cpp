#include "writing/conversion.h"

#include <cstdio>
#include <string>
#include <vector>

#include "checking/maintenance.h"
#include "checking/reading.h"
#include "cli/exit_status.h"
#include "dictionary/record_reader.h"
#include "programs/charset.h"
#include "writing/files.h"

namespace zev {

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

namespace {

// The conversion of a text line by line.
class LineConverter {
public:
    LineConverter(const std::string& what, Encoding encoding, Converted& out)
        : what_(what), encoding_(encoding), c_(out)
    {
    }
    // Line `number` (its LF left out) into the text.
    void take(std::string_view line);
    // Whether a converted line was over the limit.
    bool stopped() const { return stopped_; }
    std::size_t number() const { return number_; }
    // The errors of the lines that are not UTF-8, first among the errors.
    void finish();

private:
    // The line as dictionary bytes; an error told of it when it has none.
    std::string bytes_of(std::string_view line);

    const std::string& what_;
    const Encoding encoding_;
    Converted& c_;
    std::vector<std::size_t> not_utf8_;   // the first lines that are not UTF-8
    std::size_t not_utf8_count_ = 0;
    bool windows_ = true;                 // every such line is Windows-1252
    std::vector<std::string> meant_;      // the first ones in UTF-8, read as Windows-1252
    std::size_t utf8_lines_ = 0;          // lines that are UTF-8 beyond ASCII
    std::string decoded_;
    std::size_t number_ = 1;
    bool stopped_ = false;
};

void LineConverter::take(std::string_view line)
{
    if (number_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") {
        line.remove_prefix(3);   // the byte order mark of some editors
        c_.byte_order_mark = true;
    }
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::string bytes = bytes_of(line);
    c_.text += bytes;
    c_.text += "\r\n";
    stopped_ = stopped_ || bytes.size() + 2 > veltorix::kLineMax;
    ++number_;
}

std::string LineConverter::bytes_of(std::string_view line)
{
    std::string bytes;
    veltorix::CharsetError bad;
    std::string_view utf8 = line;
    if (encoding_ == Encoding::kWindows1252) {
        if (!veltorix::windows_1252_to_utf8(line, decoded_)) {
            c_.errors.push_back(what_ + ": line " + num(number_) +
                                ": a byte that Windows-1252 leaves undefined");
            return std::string(line);
        }
        utf8 = decoded_;
    }
    if (veltorix::from_utf8(utf8, bytes, bad)) {
        utf8_lines_ += encoding_ == Encoding::kUtf8 && beyond_ascii(line);
        return bytes;
    }
    bytes = line;   // as it is, so that the rest of its findings still hold
    if (bad.not_utf8) {
        bool windows_line = veltorix::windows_1252_to_utf8(line, decoded_);
        windows_ = windows_ && windows_line;
        if (++not_utf8_count_ <= kLinesNamed) {
            not_utf8_.push_back(number_);
            meant_.push_back(windows_line ? decoded_ : std::string());
        }
        return bytes;
    }
    c_.errors.push_back(what_ + ": line " + num(number_) + ", column " + num(bad.column) + ": " +
                        bad.message);
    // What is not ASCII stands as '?' (the error names it).
    for (char& b : bytes)
        if (static_cast<unsigned char>(b) >= 0x80)
            b = '?';
    return bytes;
}

void LineConverter::finish()
{
    if (not_utf8_count_ == 0)
        return;
    std::vector<std::string> errors =
        not_utf8_errors(what_, not_utf8_, not_utf8_count_, windows_, meant_, utf8_lines_);
    c_.errors.insert(c_.errors.begin(), errors.begin(), errors.end());
}

}  // namespace

Converted convert(Input& input, const std::string& what, Encoding encoding)
{
    Converted c;
    LineConverter lines(what, encoding, c);
    std::string pending;
    std::size_t read_after_stop = 0;
    for (;;) {
        std::size_t got = input.read(pending, 65536);
        if (lines.stopped())
            read_after_stop += got;
        std::size_t start = 0;
        for (std::size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1)
            lines.take(std::string_view(pending).substr(start, lf - start));
        pending.erase(0, start);
        if (got == 0)
            break;
        if ((lines.stopped() && read_after_stop > Reading::kLookAhead) ||
            pending.size() > Reading::kLookAhead) {
            c.complete = false;   // the rest is not read: the text is refused anyway
            if (pending.size() > Reading::kLookAhead) {
                c.endless_line = lines.number();
                c.endless_read = pending.size();
            }
            lines.take(pending.substr(0, veltorix::kLineMax + 1));
            pending.clear();
            break;
        }
    }
    if (!pending.empty())
        lines.take(pending);
    lines.finish();
    return c;
}

}  // namespace zev
