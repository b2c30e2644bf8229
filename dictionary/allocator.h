// The heap the store and the digest check take their memory from.
//
// The process-wide instance uses the C runtime's heap; tests inject their own
// to count allocations and to fail any one of them.
#ifndef VELTORIX_DICTIONARY_ALLOCATOR_H
#define VELTORIX_DICTIONARY_ALLOCATOR_H

#include <cstddef>

namespace veltorix {

class Allocator {
public:
    // Null when the memory cannot be had.
    virtual void* allocate(std::size_t size) noexcept = 0;
    virtual void release(void* block) noexcept = 0;

protected:
    constexpr Allocator() = default;
    ~Allocator() = default;
};

// malloc and free.
Allocator& heap_allocator();

}  // namespace veltorix

#endif
