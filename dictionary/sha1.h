// SHA-1 as published in FIPS 180-1.
#ifndef VELTORIX_DICTIONARY_SHA1_H
#define VELTORIX_DICTIONARY_SHA1_H

#include <cstddef>
#include <cstdint>

namespace veltorix {

// A plain struct, so that it can live in memory from any allocator.
struct Sha1 {
    static constexpr std::size_t kDigestSize = 20;
    static constexpr std::size_t kHexSize = 40;

    std::uint32_t state[5];
    std::uint64_t length;   // bytes folded into `state` so far
    unsigned char block[64];
    std::size_t used;       // bytes waiting in `block`

    void start();
    void update(const void* data, std::size_t size);
    void finish(unsigned char digest[kDigestSize]);

private:
    void fold_block();   // folds the full `block`
};

// The digest as 40 upper-case hexadecimal digits (no NUL added).
void sha1_hex(const unsigned char digest[Sha1::kDigestSize], char hex[Sha1::kHexSize]);

// The digest of `size` bytes at `data`, as 40 upper-case hexadecimal digits.
void sha1_hex(const void* data, std::size_t size, char hex[Sha1::kHexSize]);

}  // namespace veltorix

#endif
