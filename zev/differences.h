// What zev diff counts between two dictionary texts, for the commands that
// tell what they changed.
#ifndef VELTORIX_ZEV_DIFFERENCES_H
#define VELTORIX_ZEV_DIFFERENCES_H

#include <cstddef>

#include "reading.h"

namespace zev {

struct Differences {
    std::size_t added = 0, removed = 0, changed = 0;
    bool version_changed = false;   // the Version label
    std::size_t records() const { return added + removed + changed; }
};

// The records that zev diff lists between `before` and `after`, both read to
// their end, by kind.
Differences count_differences(const Reading& before, const Reading& after);

}  // namespace zev

#endif
