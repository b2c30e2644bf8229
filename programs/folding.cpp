#include "programs/folding.h"

#include <cstdint>

#include "programs/charset.h"

namespace veltorix {

namespace {

// The letters U+00C0 to U+00FF without their accents, in lower case; null
// for the two signs among them (× and ÷).
constexpr const char* kLetters[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c",   // À Á Â Ã Ä Å Æ Ç
    "e", "e", "e", "e", "i", "i", "i",  "i",   // È É Ê Ë Ì Í Î Ï
    "d", "n", "o", "o", "o", "o", "o",  nullptr,   // Ð Ñ Ò Ó Ô Õ Ö ×
    "o", "u", "u", "u", "u", "y", "th", "ss",  // Ø Ù Ú Û Ü Ý Þ ß
    "a", "a", "a", "a", "a", "a", "ae", "c",   // à á â ã ä å æ ç
    "e", "e", "e", "e", "i", "i", "i",  "i",   // è é ê ë ì í î ï
    "d", "n", "o", "o", "o", "o", "o",  nullptr,   // ð ñ ò ó ô õ ö ÷
    "o", "u", "u", "u", "u", "y", "th", "y",   // ø ù ú û ü ý þ ÿ
};

// The characters that separate words as a space does: the hyphen and the
// apostrophes, straight and curly (U+2019, which the dictionary writes as a
// byte of its own).
bool separates(std::uint32_t c) { return c == '-' || c == '\'' || c == 0x2019; }

}  // namespace

std::string fold(std::string_view bytes)
{
    // Through the characters that the bytes stand for.
    std::string text = to_utf8(bytes);
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t c;
        std::size_t length;
        decode_utf8(text, i, c, length);   // UTF-8 throughout, as to_utf8 makes it
        if (c >= 'A' && c <= 'Z')
            folded += static_cast<char>(c - 'A' + 'a');
        else if (separates(c))
            folded += ' ';
        else if (c >= 0xC0 && c <= 0xFF && kLetters[c - 0xC0] != nullptr)
            folded += kLetters[c - 0xC0];
        else
            folded.append(text, i, length);
        i += length;
    }
    return folded;
}

}  // namespace veltorix
