// Conversion of ISO 8859-1 text into editable text.
#ifndef VELTORIX_API_ISO8859_H
#define VELTORIX_API_ISO8859_H

#include <cstdint>

#include "dictionary/result.h"

namespace veltorix {

// The byte written for each source byte: itself, but for U grave, U acute
// and U circumflex, each of which becomes the next letter of the row.
extern const unsigned char (&kEditableBytes)[256];

// How the conversion goes through its bytes: one at a time through the
// table, 16 a step (SSE2) or 32 a step (AVX2). Each gives the table's bytes.
enum class Iso8859Step { kBytes, kSse2, kAvx2 };

// Whether this processor and operating system run `step`.
bool iso8859_step_available(Iso8859Step step);

// The widest step available: the one iso8859_to_editable takes.
Iso8859Step iso8859_widest_step();

// Converts `length` bytes (only its low 16 bits count) of `source` into
// `destination`, NUL-terminated. kOk; kNoRecord for a zero length;
// kBadArgument for a null pointer or a length of 32,768 or more. The step
// is chosen on the first call, once for the process.
Result iso8859_to_editable(const char* source, std::uint32_t length, char* destination);

// The same by the given step, which must be available.
Result iso8859_to_editable_by(Iso8859Step step, const char* source, std::uint32_t length,
                              char* destination);

}  // namespace veltorix

#endif
