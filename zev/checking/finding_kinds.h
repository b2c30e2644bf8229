// The kinds of findings that zev makes of a dictionary text: their table
// (finding_kinds.def), each kind once with its id, severity, plural and
// whether it leaves a record or a table unreachable.
#ifndef VELTORIX_ZEV_FINDING_KINDS_H
#define VELTORIX_ZEV_FINDING_KINDS_H

#include <cstddef>
#include <iterator>

namespace zev {

enum class Severity { kWarning, kRefusal };

enum class FindingKind : unsigned char {
#define FINDING(name, id, severity, unreachable, plural, what) name,
#include "checking/finding_kinds.def"
#undef FINDING
};

struct FindingKindInfo {
    const char* id;
    Severity severity;
    bool unreachable;
    const char* plural;   // nullptr: at most once in a text
    const char* what;
};

inline constexpr FindingKindInfo kFindingKinds[] = {
#define FINDING(name, id, severity, unreachable, plural, what) \
    {id, Severity::severity, unreachable, plural, what},
#include "checking/finding_kinds.def"
#undef FINDING
};

constexpr std::size_t kFindingKindCount = std::size(kFindingKinds);

constexpr const FindingKindInfo& info(FindingKind kind)
{
    return kFindingKinds[static_cast<std::size_t>(kind)];
}

}  // namespace zev

#endif
