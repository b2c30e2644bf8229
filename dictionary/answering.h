// Which record answers a lookup of each record's own code and qualifiers,
// for every record of a run at once: the record itself, or the earlier
// record of the same code that hides it (its qualifiers equal to the
// record's or beginning with '*'). What a program needs to tell the records
// that no lookup can reach.
//
// One pass over the run, whatever the records: the earliest record of each
// kind of match is kept by hash, so a run of 65,535 records of one code
// costs as little as one of 65,535 codes.
#ifndef VELTORIX_DICTIONARY_ANSWERING_H
#define VELTORIX_DICTIONARY_ANSWERING_H

#include <cstdint>

#include "dictionary/allocator.h"
#include "dictionary/result.h"
#include "dictionary/store.h"

namespace veltorix {

// Writes to `positions[p - 1]`, for each position p of the run, the position
// of the record that answers the lookup of the code and qualifiers of the
// record at p (Store::find_record's answer). kOk, or kOutOfMemory with
// nothing written when the pass's tables cannot be allocated from
// `allocator` (they are freed before it returns).
Result answering_positions(Allocator& allocator, const DirectoryEntry& entry,
                           std::uint16_t* positions);

}  // namespace veltorix

#endif
