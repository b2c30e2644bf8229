#include "dictionary/answering.h"

#include <cstddef>
#include <cstring>

#include "dictionary/string_hash.h"

namespace veltorix {

namespace {

// An earlier record hides the record r when it has r's code and each of its
// qualifiers equals r's or is a wildcard. By which of its qualifiers are
// wildcards, it is found under one of four keys: the code and both
// qualifiers, the code and the second, the code and the first, the code.
enum Kind : unsigned { kExact, kFirstWild, kSecondWild, kBothWild, kKinds };

bool wild(const char* qualifier) { return qualifier[0] == '*'; }

Kind kind_of(const Record& r)
{
    return static_cast<Kind>((wild(r.qualifier1) ? 1u : 0u) | (wild(r.qualifier2) ? 2u : 0u));
}

// The fields that make the key of `kind`: the code, and the qualifiers that
// are not wildcards in that kind.
bool uses_first(unsigned kind) { return (kind & 1u) == 0; }
bool uses_second(unsigned kind) { return (kind & 2u) == 0; }

std::uint32_t hash_more(std::uint32_t h, const char* s)
{
    return string_hash(s, (h ^ 0xFFu) * 16777619u);   // a separator no string holds
}

// The key of `kind` built from record r's fields.
std::uint32_t key_hash(unsigned kind, const Record& r)
{
    std::uint32_t h = string_hash(r.code);
    if (uses_first(kind))
        h = hash_more(h, r.qualifier1);
    if (uses_second(kind))
        h = hash_more(h, r.qualifier2);
    return h;
}

bool same_key(unsigned kind, const Record& a, const Record& b)
{
    return same_string(a.code, b.code) &&
           (!uses_first(kind) || same_string(a.qualifier1, b.qualifier1)) &&
           (!uses_second(kind) || same_string(a.qualifier2, b.qualifier2));
}

// One open-addressing table per kind: the earliest position with each key.
class FirstOfKey {
public:
    FirstOfKey(const RunIndex& index, std::uint16_t* slots, std::size_t slot_count)
        : index_(index), slots_(slots), mask_(slot_count - 1)
    {
    }
    // The slot of record r's key of `kind`: the earliest position with it,
    // or an empty slot (0) where it goes.
    std::uint16_t& slot(unsigned kind, const Record& r)
    {
        std::uint16_t* table = slots_ + kind * (mask_ + 1);
        for (std::size_t i = key_hash(kind, r) & mask_;; i = (i + 1) & mask_) {
            if (table[i] == 0 || same_key(kind, *index_.at(table[i]), r))
                return table[i];
        }
    }

private:
    const RunIndex& index_;
    std::uint16_t* slots_;
    std::size_t mask_;
};

}  // namespace

Result answering_positions(Allocator& allocator, const DirectoryEntry& entry,
                           std::uint16_t* positions)
{
    // When no two records of the run have the same code, each record answers
    // its own lookup, and no table is needed.
    const RunIndex* index = Store::run_index(entry);
    if (index == nullptr)
        return kOutOfMemory;
    if (index->codes_distinct()) {
        for (std::size_t p = 1; p <= entry.count; ++p)
            positions[p - 1] = static_cast<std::uint16_t>(p);
        return kOk;
    }
    std::size_t slot_count = 16;
    while (slot_count < 2u * entry.count)
        slot_count *= 2;
    const std::size_t bytes = kKinds * slot_count * sizeof(std::uint16_t);
    auto* slots = static_cast<std::uint16_t*>(allocator.allocate(bytes));
    if (slots == nullptr)
        return kOutOfMemory;
    std::memset(slots, 0, bytes);
    FirstOfKey first(*index, slots, slot_count);

    // The earliest record of each key, each record under the key of its kind.
    for (std::size_t p = 1; p <= entry.count; ++p) {
        const Record& r = *index->at(static_cast<std::uint16_t>(p));
        std::uint16_t& earliest = first.slot(kind_of(r), r);
        if (earliest == 0)
            earliest = static_cast<std::uint16_t>(p);
    }
    // A record's answer: the earliest record under any of the four keys its
    // own fields make; itself at the latest.
    for (std::size_t p = 1; p <= entry.count; ++p) {
        const Record& r = *index->at(static_cast<std::uint16_t>(p));
        std::uint16_t answer = static_cast<std::uint16_t>(p);
        for (unsigned kind = 0; kind < kKinds; ++kind) {
            std::uint16_t earliest = first.slot(kind, r);
            if (earliest != 0 && earliest < answer)
                answer = earliest;
        }
        positions[p - 1] = answer;
    }
    allocator.release(slots);
    return kOk;
}

}  // namespace veltorix
