/*
 * Serves allocations from the C heap; when memory runs out the caller gets null, not an exception.
 */
#include <cstdlib>

#include "dictionary/allocator.h"

namespace veltorix {

namespace {

class HeapAllocator final : public Allocator {
public:
    constexpr HeapAllocator() = default;
    void* allocate(std::size_t size) noexcept override { return std::malloc(size); }
    void release(void* block) noexcept override { std::free(block); }
};

// Initialized at compile time, so other static initializers can already use it.
constinit HeapAllocator heap;

}  // namespace

Allocator& heap_allocator() { return heap; }

}  // namespace veltorix
