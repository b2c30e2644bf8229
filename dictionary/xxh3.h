// XXH3 in its 64-bit form, with seed 0 and the default secret: a hash made
// for speed, from xxhash.h (third_party/xxhash, used header-only).
//
// It is not a cryptographic digest and does not stand against a collision
// made on purpose. The load takes it of the bytes it reads, so that the
// digest check can tell whether the file it reads again is still that file.
#ifndef VELTORIX_DICTIONARY_XXH3_H
#define VELTORIX_DICTIONARY_XXH3_H

#include <cstddef>
#include <cstdint>

namespace veltorix {

// A plain struct, so that it can live in memory from any allocator: the
// streaming state of xxhash.h, which wants 64-byte alignment, is kept at the
// first such address inside `storage`, and moved there again when the
// struct itself has been moved.
struct Xxh3 {
    static constexpr std::size_t kStateSize = 576;   // sizeof(XXH3_state_t), checked
    static constexpr std::size_t kAlignment = 64;

    unsigned char storage[kStateSize + kAlignment - 1];
    std::size_t offset;   // where the state stands in `storage`

    void start();
    void update(const void* data, std::size_t size);
    // The hash of every byte fed since start(); the state is left as it was.
    std::uint64_t finish() const;
};

}  // namespace veltorix

#endif
