// The record reader: one line of dictionary text in, one record's bytes out.
//
// A line is six TAB-separated columns ended by LF (a CR anywhere is dropped):
// table name, code, first qualifier, second qualifier, length column, label.
// The record bytes are every column but the length column, each followed by a
// NUL, back to back. The reader works with any character source, a type with
//
//     Result next(unsigned char& c);   // kOk with a byte, kEndOfText, kFileReadError
//
// and is a template so that each source's next() is inlined into the loop.
#ifndef VELTORIX_DICTIONARY_RECORD_READER_H
#define VELTORIX_DICTIONARY_RECORD_READER_H

#include <cstdint>
#include <cstring>

#include "dictionary/names.h"
#include "dictionary/result.h"

namespace veltorix {

// Longest line, its line end included; also the most record bytes a line gives.
constexpr std::size_t kLineMax = 521;

// Reads one line from `source` into `line` (kLineMax bytes).
//
// kOk: `line` holds the record bytes, `size` their count, and `covered` has
// grown by the line's full length unless its code is "Checksum".
// kEndOfText, kFileReadError: from the source; a line cut short by them is
// lost. kLineTooLong: the line reached its 522nd character. On any result but
// kOk neither `size` nor `covered` is written.
//
// `covered` is 64 bits wide so that it never wraps, whatever the text's size.
template <class Source>
Result read_record(Source& source, unsigned char* line, std::uint16_t& size,
                   std::uint64_t& covered)
{
    std::size_t count = 0;   // characters taken, line end included
    std::size_t used = 0;    // record bytes written
    std::size_t code = 0;    // where the code column begins in `line`
    unsigned column = 0;
    for (;;) {
        unsigned char c;
        Result r = source.next(c);
        if (r != kOk)
            return r;
        if (++count > kLineMax)
            return kLineTooLong;
        if (c == '\t') {
            if (column != 4)
                line[used++] = '\0';
            if (column == 0)
                code = used;
            ++column;
        } else if (c == '\n') {
            line[used++] = '\0';
            break;
        } else if (c != '\r' && column != 4) {
            line[used++] = c;
        }
    }
    // The record bytes end with a NUL, so the code column is a string.
    if (std::strcmp(reinterpret_cast<const char*>(line + code), kChecksumCode) != 0)
        covered += count;
    size = static_cast<std::uint16_t>(used);
    return kOk;
}

}  // namespace veltorix

#endif
