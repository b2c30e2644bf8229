// XXH64 (seed 0), as its authors publish it: a 64-bit hash made for speed.
//
// It is not a cryptographic digest and does not stand against a collision
// made on purpose. The load takes it of the bytes it reads, so that the
// digest check can tell whether the file it reads again is still that file.
#ifndef VELTORIX_DICTIONARY_XXH64_H
#define VELTORIX_DICTIONARY_XXH64_H

#include <cstddef>
#include <cstdint>

namespace veltorix {

// A plain struct, so that it can live in memory from any allocator.
struct Xxh64 {
    std::uint64_t lanes[4];
    std::uint64_t length;       // bytes fed so far
    unsigned char stripe[32];   // bytes waiting for a whole stripe
    std::size_t used;           // bytes in `stripe`

    void start();
    void update(const void* data, std::size_t size);
    // The hash of every byte fed since start(); the state is left as it was.
    std::uint64_t finish() const;
};

}  // namespace veltorix

#endif
