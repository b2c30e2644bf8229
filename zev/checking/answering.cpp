/*
 * Adapts the engine's computation of which record answers each key in a run, giving the result as
 * positions from 0 or as record pointers.
 */
#include "checking/answering.h"

#include <cstddef>
#include <new>

#include "dictionary/allocator.h"
#include "dictionary/answering.h"

namespace zev {

std::vector<std::uint32_t> answering_positions(const veltorix::DirectoryEntry& entry)
{
    std::vector<std::uint16_t> positions(entry.count);
    // Any result other than kOk is reported as memory running out.
    if (veltorix::answering_positions(veltorix::heap_allocator(), entry, positions.data()) !=
        veltorix::kOk)
        throw std::bad_alloc();
    std::vector<std::uint32_t> answers(positions.size());
    // The engine numbers records from 1, so its position 1 becomes 0 here.
    for (std::size_t i = 0; i < positions.size(); ++i)
        answers[i] = positions[i] - 1u;
    return answers;
}

std::vector<const veltorix::Record*> answering_records(const veltorix::DirectoryEntry& entry)
{
    std::vector<std::uint32_t> positions = answering_positions(entry);
    std::vector<const veltorix::Record*> answers(positions.size());
    // record_at counts from 1, hence the 1 added back.
    for (std::size_t i = 0; i < positions.size(); ++i)
        answers[i] = veltorix::Store::record_at(entry, static_cast<std::uint16_t>(positions[i] + 1));
    return answers;
}

}  // namespace zev
