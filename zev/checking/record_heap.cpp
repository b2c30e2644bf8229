/*
 * Packs blocks of exactly one Record's size into page slabs and leaves other sizes to malloc.
 * Slabs are listed twice: by address, so that release can tell slab blocks from malloc blocks, and
 * in order of creation, so that record(n) can compute where the n-th one lies. Slab memory is
 * given back only by the destructor.
 */
#include "checking/record_heap.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "dictionary/store.h"

namespace zev {

namespace {

using Record = veltorix::Record;
static_assert(sizeof(Record) % alignof(Record) == 0, "records follow one another in a slab");

// std::less orders pointers into unrelated blocks, which a plain < does not guarantee.
bool before(const unsigned char* a, const unsigned char* b)
{
    return std::less<const unsigned char*>()(a, b);
}

}  // namespace

RecordHeap::~RecordHeap()
{
    for (unsigned char* slab : slabs_)
        os::free_pages(slab, kSlabSize);
}

void* RecordHeap::allocate(std::size_t size) noexcept
{
    if (size != sizeof(Record))
        return std::malloc(size);
    if (slabs_.empty() || kSlabSize - fill_ < size) {
        unsigned char* slab = nullptr;
        // Room in both lists is reserved before the pages are taken, so the insertions below
        // cannot throw and lose the slab.
        try {
            slabs_.reserve(slabs_.size() + 1);
            made_.reserve(made_.size() + 1);
        } catch (...) {
            return nullptr;
        }
        slab = static_cast<unsigned char*>(os::allocate_pages(kSlabSize));
        if (slab == nullptr)
            return nullptr;
        slabs_.insert(std::upper_bound(slabs_.begin(), slabs_.end(), slab, before), slab);
        made_.push_back(slab);
        current_ = slab;
        fill_ = 0;
    }
    void* block = current_ + fill_;
    fill_ += size;
    return block;
}

void RecordHeap::release(void* block) noexcept
{
    // A released record's place is not reused, which keeps the numbering of record(n) steady.
    if (block != nullptr && !in_slab(static_cast<unsigned char*>(block)))
        std::free(block);
}

const void* RecordHeap::record(std::size_t n) const
{
    constexpr std::size_t kPerSlab = kSlabSize / sizeof(Record);
    std::size_t slab = n / kPerSlab, at = (n % kPerSlab) * sizeof(Record);
    // The newest slab is filled only up to fill_; older ones hold kPerSlab records each.
    if (slab >= made_.size() || (slab + 1 == made_.size() && at >= fill_))
        return nullptr;
    return made_[slab] + at;
}

bool RecordHeap::in_slab(const unsigned char* p) const
{
    auto after = std::upper_bound(slabs_.begin(), slabs_.end(), p, before);
    if (after == slabs_.begin())
        return false;
    // The last slab starting at or below p is the only one that can contain it.
    const unsigned char* slab = *(after - 1);
    return !before(p, slab) && before(p, slab + kSlabSize);
}

}  // namespace zev
