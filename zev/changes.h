// What changes from one dictionary text to another, as zev diff counts it.
#ifndef VELTORIX_TOOLS_ZEV_CHANGES_H
#define VELTORIX_TOOLS_ZEV_CHANGES_H

#include <cstddef>
#include <string>

#include "reading.h"

namespace zev {

struct Changes {
    std::size_t added = 0, removed = 0, changed = 0;   // records, as the label query sees them
    std::string old_version, new_version;              // the Version labels
};

// Counts what changes from `before` to `after`; false when either read
// stops before its end (nothing can be compared).
bool count_changes(const Reading& before, const Reading& after, Changes& changes);

// "2 added, 0 removed, 1 changed" and what the Version label did, one line
// each, to follow "zev: " on standard error.
std::string changes_text(const Changes& changes);

}  // namespace zev

#endif
