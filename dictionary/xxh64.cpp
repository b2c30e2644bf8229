/*
 * Hashes a byte stream fed in pieces of any size. start() sets the four lanes, update() folds
 * 32-byte stripes into them and keeps the remainder in `stripe`, and finish() mixes lanes, total
 * length and remainder into a local value. start() must come first; finish() may be called midway
 * and feeding continued. The unsigned arithmetic wraps modulo 2^64, and the result depends on
 * that.
 */
#include "dictionary/xxh64.h"

#include <bit>
#include <cstring>

#include "dictionary/block_buffer.h"

namespace veltorix {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9u;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63u;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5u;

// `n` must be 1 to 63: at 0 the right shift would be by 64, which is undefined.
std::uint64_t rotl(std::uint64_t x, unsigned n) { return (x << n) | (x >> (64 - n)); }

// A little-endian word, whatever the processor's byte order.
template <class Word>
Word load_le(const unsigned char* p)
{
    Word v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        // Going from the last byte down leaves p[0] lowest: 01 02 00 00 gives 0x0201.
        v = 0;
        for (std::size_t i = sizeof v; i-- > 0;)
            v = static_cast<Word>(v << 8 | p[i]);
    }
    return v;
}

std::uint64_t load64(const unsigned char* p) { return load_le<std::uint64_t>(p); }

std::uint64_t round(std::uint64_t lane, std::uint64_t input)
{
    return rotl(lane + input * kPrime2, 31) * kPrime1;
}

std::uint64_t merge(std::uint64_t hash, std::uint64_t lane)
{
    return (hash ^ round(0, lane)) * kPrime1 + kPrime4;
}

// Folds the whole stripes of `size` bytes at `p` into the lanes; returns
// the bytes folded. The lanes are locals through the loop, so that they
// stay in registers.
std::size_t fold_stripes(std::uint64_t (&lanes)[4], const unsigned char* p, std::size_t size)
{
    std::uint64_t l0 = lanes[0], l1 = lanes[1], l2 = lanes[2], l3 = lanes[3];
    std::size_t done = 0;
    // `done` cannot pass `size`, so the subtraction does not wrap. For 100 bytes this folds 96 and
    // leaves 4.
    for (; size - done >= 32; done += 32) {
        l0 = round(l0, load64(p + done));
        l1 = round(l1, load64(p + done + 8));
        l2 = round(l2, load64(p + done + 16));
        l3 = round(l3, load64(p + done + 24));
    }
    lanes[0] = l0;
    lanes[1] = l1;
    lanes[2] = l2;
    lanes[3] = l3;
    return done;
}

}  // namespace

void Xxh64::start()
{
    lanes[0] = kPrime1 + kPrime2;
    lanes[1] = kPrime2;
    lanes[2] = 0;
    lanes[3] = 0 - kPrime1;
    length = 0;
    used = 0;
}

void Xxh64::update(const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    length += size;
    // Waiting bytes came earlier in the stream, so their stripe is folded before the rest of `p`.
    if (used != 0) {
        if (!top_up_block(stripe, used, p, size))
            return;
        fold_stripes(lanes, stripe, sizeof stripe);
        used = 0;
    }
    std::size_t done = fold_stripes(lanes, p, size);
    p += done;
    size -= done;
    // Fewer than 32 bytes are left, so they fit.
    std::memcpy(stripe, p, size);
    used = size;
}

std::uint64_t Xxh64::finish() const
{
    std::uint64_t h;
    // Tests the total, not `used`: after exactly 32 bytes nothing waits, yet the lanes hold data.
    if (length >= sizeof stripe) {
        h = rotl(lanes[0], 1) + rotl(lanes[1], 7) + rotl(lanes[2], 12) + rotl(lanes[3], 18);
        for (std::uint64_t lane : lanes)
            h = merge(h, lane);
    } else {
        h = kPrime5;
    }
    h += length;
    const unsigned char* p = stripe;
    // A remainder of 15 bytes goes as one 8-byte word, one 4-byte word and three single bytes.
    std::size_t left = used;
    for (; left >= 8; p += 8, left -= 8)
        h = rotl(h ^ round(0, load64(p)), 27) * kPrime1 + kPrime4;
    if (left >= 4) {
        h = rotl(h ^ (load_le<std::uint32_t>(p) * kPrime1), 23) * kPrime2 + kPrime3;
        p += 4;
        left -= 4;
    }
    for (; left > 0; ++p, --left)
        h = rotl(h ^ (*p * kPrime5), 11) * kPrime1;
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
}

}  // namespace veltorix
