// Where the first strings of one record's bytes end.
//
// The store points a record's fields at the strings of its bytes, found by
// their NULs: the table name ends at the first, the code at the second, the
// qualifiers at the third and fourth, the label at the fifth. The record
// reader writes those NULs and notes where, so that the store need not look
// for them again.
#ifndef VELTORIX_DICTIONARY_RECORD_STRINGS_H
#define VELTORIX_DICTIONARY_RECORD_STRINGS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace veltorix {

struct RecordStrings {
    static constexpr unsigned kNoted = 5;   // table name, code, qualifiers, label

    std::uint16_t ends[kNoted];   // offsets of the first NULs
    unsigned count = 0;           // NULs noted, at most kNoted

    void note(std::size_t offset)
    {
        if (count < kNoted)
            ends[count++] = static_cast<std::uint16_t>(offset);
    }

    // The strings of `size` record bytes (at most 65,535), found by looking.
    static RecordStrings of(const unsigned char* bytes, std::size_t size)
    {
        RecordStrings s;
        const unsigned char* p = bytes;
        const unsigned char* end = bytes + size;
        while (s.count < kNoted && p < end) {
            const void* nul = std::memchr(p, '\0', static_cast<std::size_t>(end - p));
            if (nul == nullptr)
                break;
            s.note(static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes));
            p = static_cast<const unsigned char*>(nul) + 1;
        }
        return s;
    }
};

}  // namespace veltorix

#endif
