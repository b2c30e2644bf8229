// XXH3 in its 64-bit form, with seed 0 and the default secret, as its
// authors publish it: a hash made for speed.
//
// It is not a cryptographic digest and does not stand against a collision
// made on purpose. The load takes it of the bytes it reads, so that the
// digest check can tell whether the file it reads again is still that file.
#ifndef VELTORIX_DICTIONARY_XXH3_H
#define VELTORIX_DICTIONARY_XXH3_H

#include <cstddef>
#include <cstdint>

namespace veltorix {

// A plain struct, so that it can live in memory from any allocator.
struct Xxh3 {
    static constexpr std::size_t kStripe = 64;       // bytes folded at a time
    static constexpr std::size_t kBuffer = 4 * kStripe;

    std::uint64_t acc[8];
    std::uint64_t length;              // bytes fed so far
    std::size_t stripes;               // stripes folded into the current block
    std::size_t used;                  // bytes waiting in `buffer`
    unsigned char buffer[kBuffer];     // bytes not folded yet: all of them up to kBuffer
    unsigned char last[kStripe];       // the last stripe folded

    void start();
    void update(const void* data, std::size_t size);
    // The hash of every byte fed since start(); the state is left as it was.
    std::uint64_t finish() const;
};

}  // namespace veltorix

#endif
