// What FHIR strings can hold of the dictionary's bytes, and the stand-ins
// for what they cannot: what the export and the import of a release share.
//
// FHIR strings hold no control character (C0, DEL, and C1 but 0x92, which
// is the quotation mark U+2019 here); and the FHIR JSON schema's string
// pattern, in JavaScript's reading, takes the no-break space 0xA0 for a
// blank that only space, TAB, CR and LF may be. So a label with such a byte
// is shown with a stand-in: the no-break space as a space, any other as
// U+FFFD; and its bytes are kept exactly in a text where "%" and each such
// byte are written %XX (upper-case hex of the dictionary byte).
#ifndef VELTORIX_FHIR_STRINGS_H
#define VELTORIX_FHIR_STRINGS_H

#include <string>
#include <string_view>

namespace veltorix::fhir {

// Whether FHIR carries this dictionary byte as the character it stands for.
bool carriable(unsigned char byte);

// Why FHIR cannot carry these dictionary bytes, such as "the control
// character 0x01 at byte 3 cannot be carried by FHIR"; "" when it can.
std::string uncarriable(std::string_view bytes);

// Whether a UTF-8 text is a FHIR id: 1 to 64 letters, digits, "-" and ".".
bool is_fhir_id(std::string_view s);

// A label as a FHIR display, UTF-8: its stand-ins in place and the trailing
// spaces dropped ("" when nothing is left).
std::string display_of(std::string_view label);

// The label's bytes kept exactly, UTF-8: "%" and every byte FHIR cannot
// carry written %XX.
std::string escaped_text(std::string_view bytes);
// The same in dictionary bytes (the escapes are ASCII), escaping the bytes
// of `also` too.
std::string escaped_bytes(std::string_view bytes, std::string_view also = {});
// The reverse of escaped_text, into dictionary bytes; false for a text that
// escaped_text would not write (a bare "%", a byte it would have escaped,
// a character with no dictionary byte), `why` saying what.
bool unescaped_text(std::string_view text, std::string& bytes, std::string& why);

// The code points that read as a dictionary byte without being its
// character: the C1 controls U+0080..U+009F (U+0092 would read as the byte
// that stands for U+2019). The column (1 for the first character) of the
// first one in a UTF-8 text, 0 when none.
std::size_t c1_control_column(std::string_view utf8);

}  // namespace veltorix::fhir

#endif
