#include "folding.h"

namespace zev {

namespace {

// The letters 0xC0 to 0xFF of ISO 8859-1 without their accents, in lower
// case; null for the two signs among them (× and ÷).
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

constexpr unsigned char kQuoteByte = 0x92;   // ’ (Windows-1252)

}  // namespace

std::string fold(std::string_view bytes)
{
    std::string folded;
    folded.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (b >= 'A' && b <= 'Z')
            folded += static_cast<char>(b - 'A' + 'a');
        else if (b == kQuoteByte)
            folded += '\'';
        else if (b >= 0xC0 && kLetters[b - 0xC0] != nullptr)
            folded += kLetters[b - 0xC0];
        else
            folded += static_cast<char>(b);
    }
    return folded;
}

}  // namespace zev
