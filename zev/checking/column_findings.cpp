#include "checking/column_findings.h"

#include <cstdio>
#include <string>
#include <vector>

#include "checking/maintenance.h"
#include "checking/reading.h"
#include "dictionary/call_frame.h"
#include "programs/charset.h"

namespace zev {

namespace {

using veltorix::Store;

// How messages name column `i` (0 for the first): with its number, or
// with its `value`.
std::string column_name(std::size_t i, std::string_view value = {})
{
    static const char* const kNames[] = {"the table name", "the code", "the first qualifier",
                                         "the second qualifier", "the length column",
                                         "the label"};
    std::string name = i < 6 ? kNames[i] : "the text after the label";
    if (!value.empty())
        return name + " " + quoted(value);
    return name + " (column " + num(i + 1) + ")";
}

// The length of a UTF-8 sequence for a Latin letter or a typographic mark
// (U+00A0 to U+017F, dashes, quotation marks, the ellipsis, the euro sign)
// at the start of `s`; 0 when there is none.
std::size_t latin_utf8_at(std::string_view s)
{
    auto at = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    unsigned lead = at(0);
    if (lead < 0xC2)
        return 0;   // most bytes: no such sequence begins below 0xC2
    unsigned next = at(1);
    if (lead == 0xC2 && next >= 0xA0 && next <= 0xBF)
        return 2;
    if (lead >= 0xC3 && lead <= 0xC5 && next >= 0x80 && next <= 0xBF)
        return 2;
    if (lead == 0xE2 && next == 0x80) {
        switch (at(2)) {
        case 0x93: case 0x94: case 0x98: case 0x99: case 0x9A: case 0x9C: case 0x9D: case 0x9E:
        case 0xA6:
            return 3;
        }
    }
    if (lead == 0xE2 && next == 0x82 && at(2) == 0xAC)
        return 3;
    return 0;
}


// Whether a stored qualifier is a wildcard: it matches every qualifier
// asked for (the library's rule says whether it matches one other than
// itself).
bool matches_any(const char* stored)
{
    std::string other = std::string(stored) + '\x01';
    return Store::qualifier_matches(stored, other.c_str());
}

}  // namespace

void content_findings(const std::vector<std::string_view>& cols, const veltorix::Record& record,
                      std::size_t line, FindingList& out)
{
    for (std::size_t i = 0; i < cols.size(); ++i) {
        std::string_view c = cols[i];
        // Bytes that the reader or the store treat as no text does.
        struct Odd {
            char byte;
            const char* name;
            const char* effect;   // what the library does with it
            const char* elsewhere;   // and then to a column other than the label
            const char* todo;
            FindingKind kind;
        };
        static const Odd kOdd[] = {
            {'\0', "a NUL byte", "ends the string there",
             ", and what follows becomes the next column", "remove the NUL byte",
             FindingKind::kNulInColumn},
            {'\r', "a CR", "drops it", ", so no query asks for what the line says",
             "remove the CR, or end the line there", FindingKind::kCrInColumn},
        };
        for (const Odd& odd : kOdd)
            if (std::size_t at = c.find(odd.byte); at != std::string_view::npos)
                out.add(Finding{odd.kind, line,
                                column_name(i) + " holds " + odd.name + " (character " + num(at + 1) +
                                    "): the library " + odd.effect +
                                    (i == 5 ? ", so the label reads back as " +
                                                  quoted(record.label)
                                            : std::string(odd.elsewhere)),
                                odd.todo});
        std::size_t found = 0, first = 0, first_size = 0;
        for (std::size_t at = 0; at < c.size();) {
            std::size_t n = latin_utf8_at(c.substr(at));
            if (n == 0) {
                ++at;
                continue;
            }
            if (found++ == 0) {
                first = at;
                first_size = n;
            }
            at += n;
        }
        if (found != 0) {
            std::string_view bytes = c.substr(first, first_size);
            std::string utf8(bytes);
            out.add(Finding{FindingKind::kUtf8Column, line,
                            column_name(i) + " holds UTF-8: the bytes " + veltorix::hex_bytes(bytes) + " (character " +
                                num(first + 1) + ") are " + "\"" + utf8 + "\"" +
                                " in UTF-8, which the dictionary, in ISO 8859-1, shows as " +
                                quoted(bytes) +
                                (found > 1 ? " (" + num(found) + " such sequences in it)" : ""),
                            "the text was saved as UTF-8: write the dictionary from it with zev "
                            "import"});
        }
    }
    // Codes and qualifiers that queries cannot give: they drop the trailing
    // spaces of what they are asked. A wildcard qualifier matches anyway.
    const char* const asked[] = {record.code, record.qualifier1, record.qualifier2};
    for (std::size_t i = 0; i < 3; ++i) {
        const char* s = asked[i];
        if (s == nullptr || *s == '\0')
            continue;
        Trimmed query(s);
        bool reachable = i == 0 ? !query.shorter() : Store::qualifier_matches(s, query.c_str());
        if (!reachable)
            out.add(Finding{FindingKind::kTrailingSpaceKey, line,
                            column_name(i + 1, s) +
                                " ends with a space: queries drop the trailing spaces of what "
                                "they are asked, so no query finds this record",
                            "remove the space"});
        else if (*s == ' ' && (i == 0 || !matches_any(s)))
            out.add(Finding{FindingKind::kLeadingSpaceKey, line,
                            column_name(i + 1, s) +
                                " begins with a space: only a query that gives the space finds "
                                "this record",
                            "remove the space unless applications give it"});
    }
}

}  // namespace zev
