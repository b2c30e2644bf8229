// Which records of a table no lookup reaches, and each record's rank among
// those with its code and qualifiers: what the CodeSystem marks inactive and
// what a release's concept codes must agree with.
//
// A record is hidden when an earlier record answers the lookup of its own
// code and qualifiers; which one does is the engine's rule
// (dictionary/answering.h), asked here of a table in the store or of the
// keys of a release read back.
#ifndef VELTORIX_FHIR_HIDING_H
#define VELTORIX_FHIR_HIDING_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dictionary/store.h"
#include "fhir/terminology.h"

namespace veltorix::fhir {

// For each record of `entry`'s run, in order: whether it is hidden. Throws
// std::bad_alloc when memory runs out.
std::vector<bool> hidden_records(const DirectoryEntry& entry);

// The same for records of table `table` with these keys, in order
// (dictionary bytes). False when the keys are more than one table holds.
bool hidden_keys(const std::string& table, const std::vector<RecordKey>& keys,
                 std::vector<bool>& hidden);

// The rank of each record among the earlier ones with its code and
// qualifiers: 1 for the first.
class Ranks {
public:
    // Room for `records` records.
    void reserve(std::size_t records) { counts_.reserve(records); }
    // The rank of the next record of the table, dictionary bytes.
    unsigned add(std::string_view code, std::string_view qualifier1, std::string_view qualifier2);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept
        {
            return std::hash<std::string_view>{}(s);
        }
    };
    // Code and qualifiers joined by a byte that no stored string holds, in
    // a buffer kept from one record to the next: how many records have them.
    std::unordered_map<std::string, unsigned, Hash, std::equal_to<>> counts_;
    std::string key_;
};

}  // namespace veltorix::fhir

#endif
