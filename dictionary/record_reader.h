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
#include <type_traits>

#include "dictionary/names.h"
#include "dictionary/result.h"

namespace veltorix {

// Longest line, its line end included; also the most record bytes a line gives.
constexpr std::size_t kLineMax = 521;

// The columns of a line, counted from 0: table name, code, first and second
// qualifier, the length column (which the reader skips: writers put the
// label's length in it), the label.
constexpr unsigned kColumnCount = 6;
constexpr unsigned kLengthColumn = 4;

namespace record_reader_detail {

// read_record's loop, on the source it is handed.
template <class Source>
inline Result read_line(Source& source, unsigned char* line, std::uint16_t& size,
                        std::uint64_t& covered)
{
    std::size_t count = 0;   // characters taken, line end included
    std::size_t used = 0;    // record bytes written
    std::size_t code = 0;    // where the code column begins in `line`
    unsigned column = 0;
    unsigned kept = 1;       // 0 in the length column, whose characters are dropped
    for (;;) {
        unsigned char c;
        Result r = source.next(c);
        if (r != kOk)
            return r;
        if (++count > kLineMax)
            return kLineTooLong;
        // `used` never passes count - 1, so every store below stays inside
        // the kLineMax bytes of `line`. A byte is stored and then kept, or
        // not, by adding 1 or 0 to `used`: in the length column nothing is
        // kept and the next byte overwrites it.
        if (c > '\r') {   // neither TAB, LF nor CR: most bytes
            line[used] = c;
            used += kept;
            continue;
        }
        if (c == '\t') {   // ends a column with a NUL, but for the length column
            line[used] = '\0';
            used += kept;
            code = column == 0 ? used : code;
            ++column;
            kept = column != kLengthColumn;
            continue;
        }
        if (c == '\n') {
            line[used++] = '\0';
            break;
        }
        line[used] = c;   // a CR, dropped in any column, or another control byte
        used += kept & (c != '\r');
    }
    // The record bytes end with a NUL, so the code column is a string.
    const char* code_column = reinterpret_cast<const char*>(line + code);
    if (code_column[0] != kChecksumCode[0] || std::strcmp(code_column, kChecksumCode) != 0)
        covered += count;
    size = static_cast<std::uint16_t>(used);
    return kOk;
}

}  // namespace record_reader_detail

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
    if constexpr (std::is_trivially_copy_constructible_v<Source> &&
                  std::is_trivially_copy_assignable_v<Source>) {
        // A plain source (the built-in one: a pointer and a position) is
        // read through a local copy that is written back when the line is
        // done. The bytes stored into `line` cannot then be the source's,
        // so its position stays in a register instead of being stored and
        // reloaded around every byte.
        Source local = source;
        Result r = record_reader_detail::read_line(local, line, size, covered);
        source = local;
        return r;
    } else {
        return record_reader_detail::read_line(source, line, size, covered);
    }
}

}  // namespace veltorix

#endif
