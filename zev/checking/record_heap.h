// The heap of a store that holds a whole dictionary text: the store takes one
// small block for each record, and from the C heap each would cost its size
// again in bookkeeping; so those come from large slabs straight from the
// system, given back to it all at once when the heap goes. Every other
// block is the C heap's.
#ifndef VELTORIX_TOOLS_ZEV_RECORD_HEAP_H
#define VELTORIX_TOOLS_ZEV_RECORD_HEAP_H

#include <cstddef>
#include <vector>

#include "dictionary/allocator.h"
#include "writing/os.h"

namespace zev {

class RecordHeap final : public veltorix::Allocator {
public:
    RecordHeap() = default;
    RecordHeap(const RecordHeap&) = delete;
    RecordHeap& operator=(const RecordHeap&) = delete;
    ~RecordHeap();

    void* allocate(std::size_t size) noexcept override;
    // A record's block is given back with its slab.
    void release(void* block) noexcept override;
    // The nth record block handed out, or null.
    const void* record(std::size_t n) const;

private:
    static constexpr std::size_t kSlabSize = os::kLargePage;
    bool in_slab(const unsigned char* p) const;

    std::vector<unsigned char*> slabs_;   // in address order
    std::vector<unsigned char*> made_;    // in the order they were made
    unsigned char* current_ = nullptr;
    std::size_t fill_ = 0;
};

}  // namespace zev

#endif
