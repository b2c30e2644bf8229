// The dictionary's bytes and UTF-8.
//
// Dictionary text is ISO 8859-1, one byte a character, with one byte of
// Windows-1252 in use: 0x92, the right single quotation mark. Every byte maps
// to the character of the same number, except 0x92, which maps to U+2019 (’).
// Back from UTF-8, U+0000..U+00FF give their own byte and U+2019 gives 0x92;
// any other character has no byte.
#ifndef VELTORIX_PROGRAMS_CHARSET_H
#define VELTORIX_PROGRAMS_CHARSET_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltorix {

// Decodes the UTF-8 character at `text[i]` (i < text.size()) into `c`, and
// its length into `length`. False when the bytes there are not UTF-8 (a
// stray continuation byte, a cut sequence, an overlong form, a surrogate,
// beyond U+10FFFF), `length` then being the bytes to skip (1 or more).
bool decode_utf8(std::string_view text, std::size_t i, std::uint32_t& c, std::size_t& length);

// Dictionary bytes as UTF-8.
std::string to_utf8(std::string_view bytes);

// A byte for a message, appended to `out`: a control byte as "\x0D", any
// other as it is.
void append_visible(std::string& out, unsigned char byte);

// Bytes for a message: "0xC3 0xA9".
std::string hex_bytes(std::string_view bytes);

// Why a UTF-8 text has no dictionary bytes: the column (1 for the first
// character) of the first character that fails, and what is wrong with it.
struct CharsetError {
    std::size_t column = 0;
    std::string message;
    bool not_utf8 = false;   // the text is not UTF-8 (rather than a character without a byte)
};

// UTF-8 as dictionary bytes, in `out`; false with `error` set when the text
// is not UTF-8 or holds a character that has no byte.
bool from_utf8(std::string_view text, std::string& out, CharsetError& error);

// Windows-1252 text (as some spreadsheets save it) as UTF-8, in `out`; false
// when it holds one of the five bytes that Windows-1252 leaves undefined.
bool windows_1252_to_utf8(std::string_view text, std::string& out);

}  // namespace veltorix

#endif
