// The index of one run of a table: its records by position, and from a code
// to the records of the run with that code, in text order.
//
// A run's index is built from its records on the run's first query, in one
// block from the store's allocator sized for the run, and is then only
// read. LazyRunIndex publishes it: any number of threads may ask for it at
// once, without a lock; each that finds none builds one, the first to
// publish it wins and the others free theirs. A build that cannot have its
// memory leaves the run unindexed, and the next query tries again.
#ifndef VELTORIX_DICTIONARY_RUN_INDEX_H
#define VELTORIX_DICTIONARY_RUN_INDEX_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dictionary/allocator.h"

namespace veltorix {

struct Record;

class alignas(void*) RunIndex {
public:
    // The index of the `count` records chained from `first` (1 to 65,535),
    // or null when its block cannot be allocated.
    static const RunIndex* build(Allocator& allocator, const Record* first, std::size_t count);
    static void release(Allocator& allocator, const RunIndex* index);

    // The record at `position` (1 for the first), which must be in the run.
    const Record* at(std::uint16_t position) const { return records()[position - 1]; }
    // The position of the run's first record whose code is `code`, 0 when
    // none has it; the others with that code follow through next_with_code.
    std::uint16_t first_with_code(const char* code) const;
    // The position of the next record after `position` with its code, or 0.
    std::uint16_t next_with_code(std::uint16_t position) const { return next()[position - 1]; }
    // Whether no two records of the run have the same code.
    bool codes_distinct() const { return codes_distinct_; }

private:
    RunIndex(std::size_t count, std::size_t slot_count)
        : count_(static_cast<std::uint32_t>(count)),
          slot_mask_(static_cast<std::uint32_t>(slot_count - 1))
    {
    }
    // The block after this header: the records by position, then for each
    // position the next one with its code, then the slots, by the code's
    // hash (open addressing): the first position with each code, 0 for an
    // empty slot.
    const Record* const* records() const
    {
        return reinterpret_cast<const Record* const*>(this + 1);
    }
    const std::uint16_t* next() const
    {
        return reinterpret_cast<const std::uint16_t*>(records() + count_);
    }
    const std::uint16_t* slots() const { return next() + count_; }
    // The slot of `code`, or the empty slot where it would go.
    std::size_t slot_of(const std::uint16_t* slots, const char* code) const;

    std::uint32_t count_;
    std::uint32_t slot_mask_;
    bool codes_distinct_ = true;
};

// A run's index, built on first use and published once.
class LazyRunIndex {
public:
    constexpr LazyRunIndex() = default;
    // Copies move the published index with them, for a store being swapped
    // or emptied while no query runs; whichever copy the store keeps is the
    // one it releases.
    LazyRunIndex(const LazyRunIndex& other) : built_(other.built_.load(std::memory_order_relaxed)) {}
    LazyRunIndex& operator=(const LazyRunIndex& other)
    {
        built_.store(other.built_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    // The index of the `count` records chained from `first`, built unless
    // it is; null when it is not and cannot be built.
    const RunIndex* get(Allocator& allocator, const Record* first, std::size_t count) const
    {
        const RunIndex* index = built_.load(std::memory_order_acquire);
        return index != nullptr ? index : publish(allocator, first, count);
    }
    // Frees the index, for a store being released, or a run that grows,
    // while no query runs.
    void release(Allocator& allocator)
    {
        if (built_.load(std::memory_order_relaxed) != nullptr)
            drop(allocator);
    }

private:
    void drop(Allocator& allocator);
    const RunIndex* publish(Allocator& allocator, const Record* first, std::size_t count) const;

    mutable std::atomic<const RunIndex*> built_{nullptr};
};

}  // namespace veltorix

#endif
