/*
 * Puts a new Version label into a text before it is sealed. set_version_label converts the label
 * from UTF-8, has with_version_label build the whole text anew around the line that version_line
 * picks, and replaces the caller's Reading with one of the new text.
 */
#include "writing/version_label.h"

#include "checking/maintenance.h"
#include "dictionary/names.h"
#include "programs/charset.h"

namespace zev {

namespace {

// The line of the Version record the label goes in, or else the line it
// goes before (lines().size() for the end); `replace` says which.
std::size_t version_line(const Reading& reading, bool& replace)
{
    replace = false;
    std::size_t first_g999 = SIZE_MAX, checksum = SIZE_MAX, n = 0;
    // Only the first unbroken run of G999 records is searched for a Version record, which must
    // have both qualifiers empty. With G999 at indexes 4 to 6 and Version at 5, the result is 5
    // with replace set; without a Version it is 4, so the new record goes before the run.
    bool past_g999 = false;
    for (const Line& line : reading.lines()) {
        const veltorix::Record* record = reading.record(line);
        bool g999 = record != nullptr && reading.table(line) == veltorix::kInformationTable;
        if (g999 && line.checksum && checksum == SIZE_MAX)
            checksum = n;
        if (g999 && !past_g999) {
            if (first_g999 == SIZE_MAX)
                first_g999 = n;
            if (std::string_view(record->code) == veltorix::kVersionCode &&
                record->qualifier1[0] == '\0' && record->qualifier2[0] == '\0') {
                replace = true;
                return n;
            }
        } else if (first_g999 != SIZE_MAX) {
            past_g999 = true;
        }
        ++n;
    }
    if (first_g999 != SIZE_MAX)
        return first_g999;
    return checksum != SIZE_MAX ? checksum : reading.lines().size();
}

}  // namespace

std::string with_version_label(const Reading& reading, const std::string& label)
{
    std::string line_end = "\r\n";
    for (const Line& line : reading.lines())
        if (line.ended) {
            line_end = reading.ends_with_cr_lf(line) ? "\r\n" : "\n";
            break;
        }
    std::string version = std::string(veltorix::kInformationTable) + "\t" +
                          veltorix::kVersionCode + "\t\t\t" + num(label.size()) + "\t" + label +
                          line_end;
    bool replace = false;
    const std::size_t at = version_line(reading, replace);
    std::string out;
    out.reserve(reading.bytes().size() + version.size());
    std::size_t n = 0;
    for (const Line& line : reading.lines()) {
        if (n == at)
            out += version;
        // The old line is left out only when it is the one replaced; n is already the next index
        // in the test below.
        if (n++ != at || !replace) {
            out += reading.raw(line);
            if (!line.ended && n != reading.lines().size())
                out += line_end;
        }
    }
    if (at == reading.lines().size()) {
        // A last line without a line end gets one first, or the new record would run on from it;
        // an empty text needs none.
        if (!out.empty() && out.back() != '\n')
            out += line_end;
        out += version;
    }
    return out;
}

std::optional<std::string> version_label_bytes(const std::string& utf8)
{
    std::string bytes;
    veltorix::CharsetError bad;
    if (!veltorix::from_utf8(utf8, bytes, bad)) {
        report("--version-label, character " + num(bad.column) + ": " + bad.message);
        return std::nullopt;
    }
    return bytes;
}

bool set_version_label(const std::optional<std::string>& utf8, std::unique_ptr<Reading>& reading)
{
    if (!utf8)
        return true;
    std::optional<std::string> label = version_label_bytes(*utf8);
    if (!label)
        return false;
    // A text whose reading stopped early stays as it is and still gives true: Sealer::seal refuses
    // it with the reasons. Otherwise the new text is built before the old Reading is destroyed, so
    // references into the old one end here.
    if (reading->end() == veltorix::kEndOfText)
        reading = std::make_unique<Reading>(with_version_label(*reading, *label));
    return true;
}

}  // namespace zev
