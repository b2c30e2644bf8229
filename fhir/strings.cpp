#include "fhir/strings.h"

#include <cstdio>

namespace veltorix::fhir {

// FHIR strings hold no control character; and the FHIR JSON schema's string
// pattern, in JavaScript's reading, takes the no-break space for a blank that
// only space, TAB, CR and LF may be. 0x92 is the quotation mark U+2019 (’).
std::string uncarriable(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        const char* what = nullptr;
        if (b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F && b != 0x92))
            what = "the control character";
        else if (b == 0xA0)
            what = "the no-break space, which the FHIR JSON schema refuses in a string,";
        if (what != nullptr) {
            char text[160];
            std::snprintf(text, sizeof text, "%s 0x%02X at byte %zu cannot be carried by FHIR",
                          what, b, i + 1);
            return text;
        }
    }
    return "";
}

}  // namespace veltorix::fhir
