// Conversion of ISO 8859-1 text into editable text.
#ifndef VELTORIX_DICTIONARY_ISO8859_H
#define VELTORIX_DICTIONARY_ISO8859_H

#include <cstdint>

#include "dictionary/result.h"

namespace veltorix {

// The byte written for each source byte: itself, but for U grave, U acute
// and U circumflex, each of which becomes the next letter of the row.
extern const unsigned char (&kEditableBytes)[256];

// Converts `length` bytes (only its low 16 bits count) of `source` into
// `destination`, NUL-terminated. kOk; kNoRecord for a zero length;
// kBadArgument for a null pointer or a length of 32,768 or more. The
// buffers may overlap: the bytes are converted one at a time, in order.
Result iso8859_to_editable(const char* source, std::uint32_t length, char* destination);

}  // namespace veltorix

#endif
