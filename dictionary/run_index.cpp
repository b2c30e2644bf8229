/*
 * Builds one block per run holding a hash table from code to record positions, and shares it
 * between threads through an atomic pointer. A slot holds the first position with its code, and a
 * parallel array links each position to the next with the same code. The records array is filled
 * before the slots, since probing compares codes through it.
 */
#include "dictionary/run_index.h"

#include <cstring>
#include <new>

#include "dictionary/store.h"
#include "dictionary/string_hash.h"

namespace veltorix {

static_assert(sizeof(RunIndex) % alignof(const Record*) == 0,
              "the records by position follow the header");

// At most half the slots are ever filled, so a probe for an absent code ends on a 0.
std::size_t RunIndex::slot_of(const std::uint16_t* slots, const char* code) const
{
    for (std::size_t i = string_hash(code) & slot_mask_;; i = (i + 1) & slot_mask_) {
        std::uint16_t position = slots[i];
        if (position == 0 || same_string(at(position)->code, code))
            return i;
    }
}

const RunIndex* RunIndex::build(Allocator& allocator, const Record* first, std::size_t count)
{
    // At least twice as many slots as records, so that a probe is short.
    std::size_t slot_count = 2;
    // Doubling keeps a power of two, which slot_mask_ relies on: 3 records need 6 slots and get 8.
    while (slot_count < 2 * count)
        slot_count *= 2;
    const std::size_t size = sizeof(RunIndex) + count * sizeof(const Record*) +
                             (count + slot_count) * sizeof(std::uint16_t);
    void* block = allocator.allocate(size);
    if (block == nullptr)
        return nullptr;
    auto* index = new (block) RunIndex(count, slot_count);
    auto** records = reinterpret_cast<const Record**>(index + 1);
    auto* next = reinterpret_cast<std::uint16_t*>(records + count);
    std::uint16_t* slots = next + count;
    std::memset(slots, 0, slot_count * sizeof(std::uint16_t));

    const Record* record = first;
    for (std::size_t p = 0; p < count; ++p, record = record->next)
        records[p] = record;
    // From the last record to the first, each goes to the head of its code's
    // list: the lists end up in text order.
    for (std::size_t p = count; p > 0; --p) {
        // For codes A, B, A, the slot of A holds 3, then 1 with next[0] = 3, and codes_distinct_
        // turns false.
        std::uint16_t& slot = slots[index->slot_of(slots, records[p - 1]->code)];
        index->codes_distinct_ = index->codes_distinct_ && slot == 0;
        next[p - 1] = slot;
        slot = static_cast<std::uint16_t>(p);
    }
    return index;
}

void RunIndex::release(Allocator& allocator, const RunIndex* index)
{
    allocator.release(const_cast<RunIndex*>(index));
}

std::uint16_t RunIndex::first_with_code(const char* code) const
{
    return slots()[slot_of(slots(), code)];
}

const RunIndex* LazyRunIndex::publish(Allocator& allocator, const Record* first,
                                      std::size_t count) const
{
    const RunIndex* mine = RunIndex::build(allocator, first, count);
    if (mine == nullptr)
        return nullptr;
    const RunIndex* published = nullptr;
    // A failed exchange puts the winner's pointer in published; acquire makes that thread's writes
    // to its block visible here.
    if (built_.compare_exchange_strong(published, mine, std::memory_order_acq_rel,
                                       std::memory_order_acquire))
        return mine;
    RunIndex::release(allocator, mine);   // another thread's came first
    return published;
}

void LazyRunIndex::drop(Allocator& allocator)
{
    RunIndex::release(allocator, built_.load(std::memory_order_relaxed));
    // With null stored, a repeated release does nothing and a later get builds afresh.
    built_.store(nullptr, std::memory_order_relaxed);
}

}  // namespace veltorix
