// The record reader: one line of dictionary text in, one record's bytes out.
//
// A line is six TAB-separated columns ended by LF (a CR anywhere is dropped):
// table name, code, first qualifier, second qualifier, length column, label.
// The record bytes are every column but the length column, each followed by a
// NUL, back to back. The reader works with any character source that hands
// out its bytes a run at a time (the built-in and file sources),
//
//     SourceRun run();                     // bytes not taken yet, or why none
//     void take(const unsigned char* to);  // the bytes before `to` were taken
//
// It is a template so that each source's calls are inlined into the loop.
#ifndef VELTORIX_DICTIONARY_RECORD_READER_H
#define VELTORIX_DICTIONARY_RECORD_READER_H

#include <bit>
#include <cstdint>
#include <cstring>

#include "dictionary/names.h"
#include "dictionary/record_strings.h"
#include "dictionary/result.h"
#include "dictionary/string_hash.h"

namespace veltorix {

// The bytes of a source not taken yet: [begin, end) with kOk, never empty;
// otherwise kEndOfText or kFileReadError and no bytes.
struct SourceRun {
    const unsigned char* begin;
    const unsigned char* end;
    Result result;
};

namespace record_reader_detail {

// The bytes that the reader stops on, TAB, LF and CR among them, are those
// below this one ('\r' + 1); every other byte is copied as it is.
constexpr unsigned char kFirstOrdinary = '\r' + 1;

// Words of eight bytes: each byte 1, each byte's high bit.
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHigh = 0x8080808080808080u;

// Whether a line whose code column is the string `code` is left out of the
// covered length.
inline bool is_checksum_code(const unsigned char* code)
{
    return same_string(reinterpret_cast<const char*>(code), kChecksumCode);
}

// The length of the run of ordinary bytes (neither TAB, LF, CR nor another
// control byte) that begins at `p`, at most `room`, copied to `out`, which
// may be written up to `room` bytes.
//
// Eight bytes are tested at a time while eight remain, so that a column of
// fewer than eight ends in the first step: the branch that leaves the loop
// is then nearly always taken the same way. In each word the lowest flagged
// byte is the first control byte (a borrow only runs upwards from one), and
// bytes of 0x80 and over are never flagged.
inline std::size_t ordinary_run(const unsigned char* p, std::size_t room, unsigned char* out)
{
    std::size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (room - n >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p + n, 8);
            std::memcpy(out + n, &word, 8);
            std::uint64_t control = (word - kOnes * kFirstOrdinary) & ~word & kHigh;
            if (control != 0)
                return n + static_cast<std::size_t>(std::countr_zero(control)) / 8;
            n += 8;
        }
    }
    while (n < room && p[n] >= kFirstOrdinary) {
        out[n] = p[n];
        ++n;
    }
    return n;
}

// read_record's loop, on a source that hands out runs. Inlined into the
// caller's own loop over the lines, so that the source's position stays in
// a register from one line to the next.
template <class Source>
[[gnu::always_inline]] inline Result read_line(Source& source, unsigned char* line,
                                               std::uint16_t& size, std::uint64_t& covered,
                                               RecordStrings& strings)
{
    std::size_t count = 0;   // characters taken, line end included
    std::size_t used = 0;    // record bytes written
    std::size_t code = 0;    // where the code column begins in `line`
    unsigned column = 0;
    unsigned kept = 1;       // 0 in the length column, whose characters are dropped
    // Where the first NULs are (one more slot, written and never counted).
    std::uint16_t ends[RecordStrings::kNoted + 1] = {};
    unsigned nuls = 0;
    SourceRun first = source.run();
    if (first.result != kOk)
        return first.result;
    // The run being read lives in locals, never in memory that the stores
    // into `line` could reach, so that it stays in registers.
    const unsigned char* p = first.begin;
    const unsigned char* end = first.end;
    for (;;) {
        if (p == end) {
            source.take(p);
            SourceRun run = source.run();
            if (run.result != kOk)
                return run.result;
            p = run.begin;
            end = run.end;
        }
        // Most bytes are ordinary: a run of them is copied (or, in the length
        // column, passed over) at once, up to the line's kLineMax-th
        // character, so that a long line ends on the very byte it would end
        // on one byte at a time. `used` never passes `count`, so the `room`
        // bytes from `line + used` stay inside the kLineMax bytes of `line`.
        std::size_t room = static_cast<std::size_t>(end - p);
        if (room > kLineMax - count)
            room = kLineMax - count;
        // In the length column the run is copied too, and overwritten by
        // what follows: a test the fewer.
        std::size_t n = ordinary_run(p, room, line + used);
        used += kept ? n : 0;
        p += n;
        count += n;
        if (p == end)
            continue;
        unsigned char c = *p++;
        if (++count > kLineMax) {
            source.take(p);
            return kLineTooLong;
        }
        // Here c is TAB, LF, CR or another control byte. A byte is stored and
        // then kept, or not, by adding 1 or 0 to `used`: in the length column
        // nothing is kept and the next byte overwrites it. Where a string
        // ends, its NUL is noted (in a spare slot once five are).
        ends[nuls < RecordStrings::kNoted ? nuls : RecordStrings::kNoted] =
            static_cast<std::uint16_t>(used);   // counted below when a string ends here
        if (c == '\t') {   // ends a column with a NUL, but for the length column
            line[used] = '\0';
            nuls += kept && nuls < RecordStrings::kNoted;
            used += kept;
            code = column == 0 ? used : code;
            ++column;
            kept = column != kLengthColumn;
            continue;
        }
        if (c == '\n') {
            nuls += nuls < RecordStrings::kNoted;
            line[used++] = '\0';
            break;
        }
        // A CR, dropped in any column, or another control byte; a NUL among
        // them ends a string as the store sees it.
        line[used] = c;
        nuls += c == '\0' && kept && nuls < RecordStrings::kNoted;
        used += kept & (c != '\r');
    }
    source.take(p);
    // The record bytes end with a NUL, so the code column is a string.
    if (!is_checksum_code(line + code))
        covered += count;
    size = static_cast<std::uint16_t>(used);
    std::memcpy(strings.ends, ends, sizeof strings.ends);   // those past `nuls` unused
    strings.count = nuls;
    return kOk;
}

}  // namespace record_reader_detail

// Reads one line from `source` into `line` (kLineMax bytes).
//
// kOk: `line` holds the record bytes, `size` their count, `strings` where
// their first strings end, and `covered` has grown by the line's full length
// unless its code is "Checksum".
// kEndOfText, kFileReadError: from the source; a line cut short by them is
// lost. kLineTooLong: the line reached its 522nd character, the last one the
// source gave. On any result but kOk neither `size`, `strings` nor `covered`
// is written.
//
// `covered` is 64 bits wide so that it never wraps, whatever the text's size.
template <class Source>
[[gnu::always_inline]] inline Result read_record(Source& source, unsigned char* line,
                                                 std::uint16_t& size, std::uint64_t& covered,
                                                 RecordStrings& strings)
{
    return record_reader_detail::read_line(source, line, size, covered, strings);
}

}  // namespace veltorix

#endif
