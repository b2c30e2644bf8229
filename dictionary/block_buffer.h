// The partial block that a hash keeps between updates.
#ifndef VELTORIX_DICTIONARY_BLOCK_BUFFER_H
#define VELTORIX_DICTIONARY_BLOCK_BUFFER_H

#include <cstddef>
#include <cstring>

namespace veltorix {

// Moves bytes from the input [p, p + size) into `block`, which holds `used`
// bytes already, until it is full or the input runs out; `p` and `size` then
// describe what is left of the input. Whether the block is full.
template <std::size_t N>
bool top_up_block(unsigned char (&block)[N], std::size_t& used, const unsigned char*& p,
                  std::size_t& size)
{
    std::size_t take = N - used < size ? N - used : size;
    std::memcpy(block + used, p, take);
    used += take;
    p += take;
    size -= take;
    return used == N;
}

}  // namespace veltorix

#endif
