/*
 * Decides which dictionary bytes FHIR text can hold, and turns bytes into that text and back. One
 * byte test underlies the error message, the display form and both directions of escaping, so they
 * agree on what needs replacing. The display form loses information, while the escaped form gives
 * back the exact bytes. Nothing is kept between calls.
 */
#include "fhir/strings.h"

#include <algorithm>
#include <cstdio>

#include "programs/charset.h"

namespace veltorix::fhir {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Upper case only: "a" gives -1, so "%0a" is refused and a byte has just one escaped spelling. The
// search stops before the array's closing NUL.
int hex_digit(char c)
{
    const char* at = std::find(kHex, kHex + 16, c);
    return at == kHex + 16 ? -1 : static_cast<int>(at - kHex);
}

}  // namespace

// 0x92 is the one byte let through from 0x80 to 0x9F, since it stands for the quotation mark
// U+2019. TAB, CR and LF fall under the first test.
bool carriable(unsigned char b)
{
    return !(b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F && b != 0x92) || b == 0xA0);
}

std::string uncarriable(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (carriable(b))
            continue;
        const char* what = b == 0xA0
                               ? "the no-break space, which the FHIR JSON schema refuses in a string,"
                               : "the control character";
        char text[160];
        std::snprintf(text, sizeof text, "%s 0x%02X at byte %zu cannot be carried by FHIR", what,
                      b, i + 1);
        return text;
    }
    return "";
}

bool is_fhir_id(std::string_view s)
{
    if (s.empty() || s.size() > 64)
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.';
    });
}

// Lossy: trailing spaces go first, so a label of spaces alone gives "", while a final 0xA0 still
// leaves a space.
std::string display_of(std::string_view label)
{
    std::size_t end = label.find_last_not_of(' ');
    label = label.substr(0, end == std::string_view::npos ? 0 : end + 1);
    // Runs of what FHIR carries, converted whole.
    std::string out;
    std::size_t run = 0;
    // The extra pass at i == size flushes the last run.
    for (std::size_t i = 0; i <= label.size(); ++i) {
        if (i < label.size() && carriable(static_cast<unsigned char>(label[i])))
            continue;
        out += to_utf8(label.substr(run, i - run));
        if (i < label.size())
            out += label[i] == '\xA0' ? " " : "\xEF\xBF\xBD";
        run = i + 1;
    }
    return out;
}

std::string escaped_bytes(std::string_view bytes, std::string_view also)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        // "%" is escaped too, or a literal "%0A" would read back as a line feed; it becomes
        // "%250A". Bytes in `also` that are otherwise carriable give escapes that unescaped_text
        // refuses.
        if (c == '%' || !carriable(b) || also.find(c) != std::string_view::npos) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string escaped_text(std::string_view bytes) { return to_utf8(escaped_bytes(bytes)); }

bool unescaped_text(std::string_view text, std::string& bytes, std::string& why)
{
    std::string out;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t percent = std::min(text.find('%', start), text.size());
        std::string literal;
        CharsetError error;
        if (!from_utf8(text.substr(start, percent - start), literal, error)) {
            why = error.message;
            return false;
        }
        if (std::string bad = uncarriable(literal); !bad.empty()) {
            why = bad;
            return false;
        }
        out += literal;
        if (percent == text.size())
            break;
        int high = percent + 2 < text.size() ? hex_digit(text[percent + 1]) : -1;
        int low = high < 0 ? -1 : hex_digit(text[percent + 2]);
        // With a digit missing this value is meaningless, but low < 0 is tested first. For "%25"
        // it is 2 * 16 + 5 = 37, the "%" itself.
        unsigned char b = static_cast<unsigned char>(high * 16 + low);
        if (low < 0 || (b != '%' && carriable(b))) {
            why = "\"" + std::string(text.substr(percent, 3)) +
                  "\" is not an escape: \"%\" and the bytes FHIR cannot carry are written %XX";
            return false;
        }
        out += static_cast<char>(b);
        start = percent + 3;
    }
    // Assigned only on success, so a refused text leaves the caller's bytes untouched.
    bytes = std::move(out);
    return true;
}

std::size_t c1_control_column(std::string_view utf8)
{
    std::size_t column = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        // Continuation bytes are skipped, so the column counts characters from 1: "é" followed by
        // U+0092 gives 2.
        if ((b & 0xC0) == 0x80)
            continue;
        ++column;
        if (b == 0xC2 && i + 1 < utf8.size()) {
            unsigned char next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return column;
        }
    }
    return 0;
}

}  // namespace veltorix::fhir
