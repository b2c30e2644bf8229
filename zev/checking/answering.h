// Which record the label lookup of each record's own key returns, for a
// whole run at once, as the engine answers it (dictionary/answering.h),
// in the forms zev's checks and its diff take.
#ifndef VELTORIX_ZEV_ANSWERING_H
#define VELTORIX_ZEV_ANSWERING_H

#include <cstdint>
#include <vector>

#include "dictionary/store.h"

namespace zev {

// For the records of `entry`'s run, in chain order: the record that
// Store::find_record returns for that record's code and qualifiers. It is
// the record itself or an earlier one (an equal key, or qualifiers that
// are wildcards). Throws std::bad_alloc when memory runs out.
std::vector<const veltorix::Record*> answering_records(const veltorix::DirectoryEntry& entry);
// The same as positions in the run (0 for its first record).
std::vector<std::uint32_t> answering_positions(const veltorix::DirectoryEntry& entry);

}  // namespace zev

#endif
