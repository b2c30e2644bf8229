// The Checksum line that ends a sealed dictionary text. The library only
// checks such lines; zev writes them, and the tests and fuzzers seal their
// texts with it.
#ifndef VELTORIX_DICTIONARY_CHECKSUM_LINE_H
#define VELTORIX_DICTIONARY_CHECKSUM_LINE_H

#include <cstddef>

#include "dictionary/names.h"

namespace veltorix {

// The Checksum line that seals a text: table G999, code Checksum, no
// qualifiers, length column 48, the label "SHA-1 : " and the digest of the
// text's `size` covered bytes at `covered`, then `line_end` ("\r\n" or "\n").
// (Each name's NUL counts the TAB after it; then two TABs around the empty
// second qualifier, "48" and a TAB, the label, CR LF and a NUL.)
constexpr std::size_t kChecksumLineSize = sizeof kInformationTable + sizeof kChecksumCode + 2 +
                                          2 + 1 + kChecksumLabelSize + 2 + 1;
// Writes it into `line` with a NUL after it; returns its length.
std::size_t write_checksum_line(const void* covered, std::size_t size, const char* line_end,
                                char (&line)[kChecksumLineSize]);

}  // namespace veltorix

#endif
