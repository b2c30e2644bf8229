// The index of one run of a table: its records by position, and from a code
// to the records of the run with that code, in text order.
//
// The store keeps it as it appends, so a dictionary is indexed as soon as it
// is loaded and is then only read: lookups on it take no lock. Its memory,
// one block per run that grows by doubling, comes from the store's
// allocator.
#ifndef VELTORIX_DICTIONARY_RUN_INDEX_H
#define VELTORIX_DICTIONARY_RUN_INDEX_H

#include <cstddef>
#include <cstdint>

#include "dictionary/allocator.h"
#include "dictionary/result.h"

namespace veltorix {

struct Record;

class RunIndex {
public:
    constexpr RunIndex() = default;

    // Makes room for the record at position `count` + 1 when the block is
    // full: kOk, or kOutOfMemory with the index as it was.
    Result reserve(Allocator& allocator, std::size_t count);
    // Adds `record`, the run's record at `record.position`, the run having
    // room for it (reserve).
    void add(Record& record);

    // The run's first record whose code is `code`, the others following
    // through next_same_code; null when none has it.
    const Record* first_with_code(const char* code) const;
    // The record at `position` (1 for the first), which must be in the run.
    const Record* at(std::uint16_t position) const { return records_[position - 1]; }

    // Frees the block; the index is empty afterwards.
    void release(Allocator& allocator);

private:
    // The records with one code: their first and last positions, 0 for an
    // empty slot.
    struct CodeSlot {
        std::uint16_t first;
        std::uint16_t last;
    };
    // Where the slot of `code` is, or the empty slot where it would go.
    std::size_t slot_of(const char* code, std::uint32_t hash) const;

    Record** records_ = nullptr;   // capacity_ records by position, then the slots
    CodeSlot* slots_ = nullptr;    // 2 * capacity_ of them, open addressing
    std::size_t capacity_ = 0;
};

}  // namespace veltorix

#endif
