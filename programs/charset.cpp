/*
 * Converts between one-byte dictionary text and UTF-8, and spells bytes out for messages. to_utf8
 * and windows_1252_to_utf8 both encode through append_utf8, while from_utf8 walks its input with
 * decode_utf8, one character a call. to_utf8 and from_utf8 share a single exception to "byte
 * equals code point", the pair kQuoteByte and kQuote, so bytes sent through to_utf8 and then
 * from_utf8 come back unchanged.
 */
#include "programs/charset.h"

#include <cstdint>
#include <cstdio>

namespace veltorix {

namespace {

constexpr unsigned char kQuoteByte = 0x92;
constexpr std::uint32_t kQuote = 0x2019;   // RIGHT SINGLE QUOTATION MARK

// Writes one to three bytes, enough up to U+FFFF; the callers pass a byte, kQuote or a
// kWindows1252 entry, all below that. 0x2019 takes the last branch and gives E2 80 99.
void append_utf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}


}  // namespace

bool decode_utf8(std::string_view text, std::size_t i, std::uint32_t& c, std::size_t& length)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    // The smallest value that needs a sequence of this length. C0 80 decodes to 0, below 0x80, so
    // the final test refuses it as overlong.
    std::uint32_t minimum;
    if (lead < 0x80) {
        c = lead;
        length = 1;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        c = lead & 0x1Fu;
        length = 2;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        c = lead & 0x0Fu;
        length = 3;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        c = lead & 0x07u;
        length = 4;
        minimum = 0x10000;
    } else {
        length = 1;
        return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) {
            // Only the bytes before the break are skipped, since the one that broke the sequence
            // may start a character: for E2 41, length is 1 and 41 is read next.
            length = k;
            return false;
        }
        c = (c << 6) | (byte(i + k) & 0x3Fu);
    }
    // On failure here the sequence was well formed, so length still covers all of it.
    return c >= minimum && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

void append_visible(std::string& out, unsigned char byte)
{
    if (byte < 0x20 || byte == 0x7F) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", byte);
        out += escape;
    } else {
        out += static_cast<char>(byte);
    }
}

std::string hex_bytes(std::string_view bytes)
{
    std::string s;
    for (unsigned char b : bytes) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%s0x%02X", s.empty() ? "" : " ", b);
        s += buffer;
    }
    return s;
}

std::string to_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (unsigned char b : bytes)
        append_utf8(out, b == kQuoteByte ? kQuote : b);
    return out;
}

// The characters of Windows-1252's bytes 0x80 to 0x9F; 0 for the five it
// leaves undefined. The others are those of ISO 8859-1.
constexpr std::uint32_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, kQuote, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool windows_1252_to_utf8(std::string_view text, std::string& out)
{
    // Cleared before text is read, so text must not be a view of out. On failure out keeps what
    // was converted before the undefined byte.
    out.clear();
    out.reserve(text.size() + text.size() / 8);
    for (unsigned char b : text) {
        std::uint32_t c = b >= 0x80 && b < 0xA0 ? kWindows1252[b - 0x80] : b;
        // 0 marks an undefined byte in the table, but a NUL byte also gives 0 and is valid.
        if (c == 0 && b != 0)
            return false;
        append_utf8(out, c);
    }
    return true;
}

bool from_utf8(std::string_view text, std::string& out, CharsetError& error)
{
    out.clear();
    out.reserve(text.size());
    std::size_t column = 1;
    // i counts bytes and column counts characters: in "éé€" the last one starts at byte 4 but is
    // reported as column 3.
    for (std::size_t i = 0; i < text.size(); ++column) {
        std::uint32_t c;
        std::size_t length;
        if (!decode_utf8(text, i, c, length)) {
            error.column = column;
            error.message = "not UTF-8: " + hex_bytes(text.substr(i, length));
            error.not_utf8 = true;
            return false;
        }
        if (c <= 0xFF) {
            out += static_cast<char>(c);
        } else if (c == kQuote) {
            out += static_cast<char>(kQuoteByte);
        } else {
            char name[48];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
            error.column = column;
            error.message = "the character " + std::string(name) + " (" +
                            std::string(text.substr(i, length)) +
                            ") has no byte in ISO 8859-1";
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace veltorix
