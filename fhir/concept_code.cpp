// The concept code rule (terminology.h): a record's key as a FHIR code, and
// back.
#include <string>

#include "fhir/strings.h"
#include "fhir/terminology.h"
#include "programs/charset.h"

namespace veltorix::fhir {

namespace {

constexpr char kSeparator = '|';

// Whether a UTF-8 text is a FHIR code: non-blank characters with single
// spaces between them. Only the space can be blank here: a code with another
// blank (the no-break space, a control) is written in the escaped form.
bool is_fhir_code(std::string_view s)
{
    return !s.empty() && s.front() != ' ' && s.back() != ' ' &&
           s.find("  ") == std::string_view::npos;
}

bool is_plain(const RecordKey& key, std::string_view code)
{
    return key.qualifier1.empty() && key.qualifier2.empty() && key.rank == 1 &&
           is_fhir_code(code) && code.find(kSeparator) == std::string_view::npos &&
           uncarriable(key.code).empty();
}

// Dictionary bytes in the escaped form: "%", "|", the space and the bytes
// FHIR cannot carry written %XX.
void append_escaped(std::string& out, std::string_view bytes)
{
    out += escaped_bytes(bytes, "| ");
}

// The reverse of append_escaped, into dictionary bytes; false for anything
// append_escaped would not have written (concept_code's check of the whole
// code refuses the rest).
bool unescape(std::string_view s, std::string& bytes)
{
    std::string text;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ' ')
            return false;
        std::string_view escape = s.substr(i, 3);
        if (escape == "%7C" || escape == "%20") {
            std::string part;
            std::string why;
            if (!unescaped_text(text, part, why))
                return false;
            (bytes += part) += escape == "%20" ? ' ' : '|';
            text.clear();
            i += 2;
            continue;
        }
        text += s[i];
    }
    std::string part;
    std::string why;
    if (!unescaped_text(text, part, why))
        return false;
    bytes += part;
    return true;
}

}  // namespace

std::string concept_code(const RecordKey& key)
{
    std::string code = to_utf8(key.code);
    if (is_plain(key, code))
        return code;
    std::string out;
    append_escaped(out, key.code);
    out += kSeparator;
    append_escaped(out, key.qualifier1);
    out += kSeparator;
    append_escaped(out, key.qualifier2);
    if (key.rank > 1) {
        out += kSeparator;
        out += std::to_string(key.rank);
    }
    return to_utf8(out);
}

bool decode_concept_code(std::string_view text, RecordKey& key)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        std::size_t bar = text.find(kSeparator, start);
        parts.push_back(text.substr(start, bar - start));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    RecordKey k;
    if (parts.size() == 1) {
        CharsetError error;
        if (!from_utf8(text, k.code, error))
            return false;
    } else if (parts.size() == 3 || parts.size() == 4) {
        if (!unescape(parts[0], k.code) || !unescape(parts[1], k.qualifier1) ||
            !unescape(parts[2], k.qualifier2))
            return false;
        if (parts.size() == 4) {
            std::string_view rank = parts[3];
            if (rank.empty() || rank.size() > 5 || rank[0] == '0')
                return false;
            unsigned n = 0;
            for (char c : rank) {
                if (c < '0' || c > '9')
                    return false;
                n = n * 10 + static_cast<unsigned>(c - '0');
            }
            if (n < 2 || n > 65535)
                return false;
            k.rank = n;
        }
    } else {
        return false;
    }
    // Only the form the rule writes: "75||" is not "75".
    if (concept_code(k) != text)
        return false;
    key = std::move(k);
    return true;
}

}  // namespace veltorix::fhir
