// The record reader: one line of dictionary text in, one record's bytes out.
//
// A line is six TAB-separated columns ended by LF (a CR anywhere is dropped):
// table name, code, first qualifier, second qualifier, length column, label.
// The record bytes are every column but the length column, each followed by a
// NUL, back to back. The reader works with any character source: a type
// that hands out its bytes a run at a time,
//
//     SourceRun run();                     // bytes not taken yet, or why none
//     void take(const unsigned char* to);  // the bytes before `to` were taken
//
// (the built-in and file sources), or one byte at a time,
//
//     Result next(unsigned char& c);   // kOk with a byte, kEndOfText, kFileReadError
//
// It is a template so that each source's calls are inlined into the loop.
#ifndef VELTORIX_DICTIONARY_RECORD_READER_H
#define VELTORIX_DICTIONARY_RECORD_READER_H

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#define VELTORIX_READER_SSE2 1   // part of the architecture
#include <emmintrin.h>
#else
#define VELTORIX_READER_SSE2 0
#endif

#include "dictionary/names.h"
#include "dictionary/record_strings.h"
#include "dictionary/result.h"

namespace veltorix {

// Longest line, its line end included; also the most record bytes a line gives.
constexpr std::size_t kLineMax = 521;

// The columns of a line, counted from 0: table name, code, first and second
// qualifier, the length column (which the reader skips: writers put the
// label's length in it), the label.
constexpr unsigned kColumnCount = 6;
constexpr unsigned kLengthColumn = 4;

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

// Words of eight bytes: each byte 1, each byte 0x7F, each byte's high bit.
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7Fu;
constexpr std::uint64_t kHigh = 0x8080808080808080u;

// Whether a line whose code column is the string `code` is left out of the
// covered length.
inline bool is_checksum_code(const unsigned char* code)
{
    const char* c = reinterpret_cast<const char*>(code);
    return c[0] == kChecksumCode[0] && std::strcmp(c, kChecksumCode) == 0;
}

// A byte-at-a-time source seen as runs of one byte.
template <class Source>
class ByteRuns {
public:
    explicit ByteRuns(Source& source) : source_(source) {}
    SourceRun run()
    {
        Result r = source_.next(byte_);
        return SourceRun{&byte_, &byte_ + (r == kOk), r};
    }
    void take(const unsigned char*) {}

private:
    Source& source_;
    unsigned char byte_ = 0;
};

template <class Source>
concept HandsOutRuns = requires(Source& s, const unsigned char* p) {
    { s.run() } -> std::same_as<SourceRun>;
    s.take(p);
};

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

// The control bytes (below kFirstOrdinary) among the 64 bytes at `p`: bit i
// stands for byte i.
#if VELTORIX_READER_SSE2
inline std::uint64_t control_bytes_of_64(const unsigned char* p)
{
    const __m128i last_control = _mm_set1_epi8(kFirstOrdinary - 1);
    auto control_of_16 = [&](unsigned i) -> std::uint64_t {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(b, last_control), b);
        return static_cast<unsigned>(_mm_movemask_epi8(control));
    };
    return control_of_16(0) | control_of_16(1) << 16 | control_of_16(2) << 32 |
           control_of_16(3) << 48;
}
#else
// Eight bytes at a time: each byte is flagged in its high bit without a
// borrow or carry crossing into the next, then the eight flags are gathered
// into a byte.
inline std::uint64_t control_bytes_of_64(const unsigned char* p)
{
    constexpr std::uint64_t kFirst = kOnes * kFirstOrdinary;
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < 8; ++i) {
        std::uint64_t word;
        std::memcpy(&word, p + 8 * i, 8);
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        // Each byte's high bit in at_least: its low seven bits reach kFirstOrdinary.
        std::uint64_t at_least = (word & kLow) + (kHigh - kFirst);
        std::uint64_t flags = ~(at_least | word) & kHigh;
        mask |= (((flags >> 7) * 0x0102040810204080u) >> 56) << (8 * i);
    }
    return mask;
}
#endif

// The line's bytes go to `line` a chunk at a time: 16 bytes where SSE2 is
// part of the architecture, a word of 8 elsewhere. A chunk of the first four
// columns has its TABs made NULs; the label's last chunk keeps the label's
// bytes and zeroes the rest, so that its first zero is the record's final NUL.
// No byte is stored on its own.
#if VELTORIX_READER_SSE2
constexpr std::size_t kChunk = 16;
using ChunkBits = __m128i;
inline ChunkBits load_chunk(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store_chunk(unsigned char* p, ChunkBits c)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), c);
}
inline ChunkBits tabs_to_nuls(ChunkBits c)
{
    return _mm_andnot_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\t')), c);
}
inline ChunkBits keep_bits(ChunkBits c, ChunkBits keep) { return _mm_and_si128(c, keep); }
#else
constexpr std::size_t kChunk = 8;
using ChunkBits = std::uint64_t;
inline ChunkBits load_chunk(const unsigned char* p)
{
    ChunkBits c;
    std::memcpy(&c, p, sizeof c);
    return c;
}
inline void store_chunk(unsigned char* p, ChunkBits c) { std::memcpy(p, &c, sizeof c); }
// A byte's high bit is set exactly when the byte is a TAB (no borrow or carry
// crosses bytes), and each flagged byte then clears itself whole.
inline ChunkBits tabs_to_nuls(ChunkBits c)
{
    const std::uint64_t x = c ^ (kOnes * '\t');   // TABs become zero
    const std::uint64_t zero = ~(((x & kLow) + kLow) | x) & kHigh;
    return c & ~((zero >> 7) * 0xFF);
}
inline ChunkBits keep_bits(ChunkBits c, ChunkBits keep) { return c & keep; }
#endif

// kChunk bytes of 0xFF then kChunk zero bytes: the chunk read at
// kKeep + kChunk - n keeps a chunk's first n bytes, in any byte order.
alignas(kChunk) inline constexpr unsigned char kKeep[2 * kChunk] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
#if VELTORIX_READER_SSE2
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
#endif
};

// Most lines have six columns, no control byte but their five TABs, the LF
// and a CR just before it, and fit in 65 bytes. plain_line reads such a line
// as read_line would, when the run at `p` holds kPlainRun bytes, and
// returns its length, LF included, which it adds to `covered` unless its code
// is "Checksum"; it returns 0, having written nothing, for any other line.
//
// The first four columns keep their places (their TABs become NULs); the
// label follows the fourth column's NUL. The copies go by whole chunks, so
// they read up to 2 * kChunk - 1 bytes past the label's start (inside the
// run) and write as far past the record bytes (inside `line`'s kLineMax).
constexpr std::size_t kPlainRun = 65 + 2 * kChunk - 1;

[[gnu::always_inline]] inline std::size_t plain_line(const unsigned char* p,
                                                     const unsigned char* end,
                                                     unsigned char* line, std::uint16_t& size,
                                                     std::uint64_t& covered,
                                                     RecordStrings& strings)
{
    if (end - p < static_cast<std::ptrdiff_t>(kPlainRun))
        return 0;
    // The control bytes in order, 64 for those the 64 bytes do not have.
    std::uint64_t left = control_bytes_of_64(p);
    auto next = [&left] {
        const auto at = static_cast<std::size_t>(std::countr_zero(left));
        left &= left - 1;
        return at;
    };
    // Five TABs, then the LF, or a CR and the LF. Byte 64, past the mask's,
    // stands in for any control byte the 64 bytes lack: it can only be
    // taken as the LF, which it then is.
    const std::size_t tab0 = next(), tab1 = next(), tab2 = next(), tab3 = next(), tab4 = next();
    const std::size_t label_end = next();
    const bool cr = p[label_end] == '\r';
    const std::size_t lf = cr ? next() : label_end;
    const bool plain = (p[tab0] == '\t') & (p[tab1] == '\t') & (p[tab2] == '\t') &
                       (p[tab3] == '\t') & (p[tab4] == '\t') & (p[lf] == '\n') &
                       (!cr | (lf == label_end + 1));
    if (!plain)
        return 0;
    // Two chunks of each part are copied whatever their lengths, which vary
    // from line to line (a loop's count would be mispredicted); a longer
    // part takes more.
    store_chunk(line, tabs_to_nuls(load_chunk(p)));
    store_chunk(line + kChunk, tabs_to_nuls(load_chunk(p + kChunk)));
    for (std::size_t i = 2 * kChunk; i <= tab3; i += kChunk)
        store_chunk(line + i, tabs_to_nuls(load_chunk(p + i)));
    // The label, its final NUL in the first byte that a chunk does not keep.
    const std::size_t label = tab4 + 1;
    const std::size_t label_size = label_end - label;
    unsigned char* to = line + tab3 + 1;
    auto copy_label_chunk = [&](std::size_t i) {
        const std::size_t keep = i >= label_size ? 0 : std::min(label_size - i, kChunk);
        store_chunk(to + i,
                    keep_bits(load_chunk(p + label + i), load_chunk(kKeep + kChunk - keep)));
    };
    copy_label_chunk(0);
    copy_label_chunk(kChunk);
    for (std::size_t i = 2 * kChunk; i <= label_size; i += kChunk)
        copy_label_chunk(i);
    const std::size_t used = tab3 + 1 + label_size;
    strings.ends[0] = static_cast<std::uint16_t>(tab0);
    strings.ends[1] = static_cast<std::uint16_t>(tab1);
    strings.ends[2] = static_cast<std::uint16_t>(tab2);
    strings.ends[3] = static_cast<std::uint16_t>(tab3);
    strings.ends[4] = static_cast<std::uint16_t>(used);
    strings.count = 5;
    size = static_cast<std::uint16_t>(used + 1);
    covered += is_checksum_code(line + tab0 + 1) ? 0 : lf + 1;
    return lf + 1;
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
    if (std::size_t length = plain_line(first.begin, first.end, line, size, covered, strings)) {
        source.take(first.begin + length);
        return kOk;
    }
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
    if constexpr (record_reader_detail::HandsOutRuns<Source>) {
        return record_reader_detail::read_line(source, line, size, covered, strings);
    } else {
        record_reader_detail::ByteRuns<Source> runs(source);
        return record_reader_detail::read_line(runs, line, size, covered, strings);
    }
}

template <class Source>
Result read_record(Source& source, unsigned char* line, std::uint16_t& size,
                   std::uint64_t& covered)
{
    RecordStrings strings;
    return read_record(source, line, size, covered, strings);
}

}  // namespace veltorix

#endif
