#include "dictionary/sha1.h"

#include <cstring>

#include "dictionary/block_buffer.h"

namespace veltorix {

namespace {

// n must be 1 to 31: with 0, the right shift by 32 would be undefined.
std::uint32_t rol(std::uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

std::uint32_t load_be(const unsigned char* p)
{
    // Each byte is widened before its shift, since a promoted int could overflow at 24 bits.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

// One block. The message schedule is kept as the last 16 words, and each of
// the four stages of 20 rounds is a loop of its own, so that no round tests
// which stage it is in.
void compress_block(std::uint32_t state[5], const unsigned char* block)
{
    std::uint32_t w[16];
    for (int t = 0; t < 16; ++t)
        w[t] = load_be(block + 4 * t);
    // w[t] = rol(w[t-3] ^ w[t-8] ^ w[t-14] ^ w[t-16], 1), in place of w[t-16].
    auto schedule = [&w](int t) {
        // The slot still holds w[t-16], so calls must go up by one t at a time. For t = 16 it
        // mixes w[13], w[8], w[2] and w[0], then overwrites w[0].
        std::uint32_t& slot = w[t & 15];
        slot = rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ slot, 1);
        return slot;
    };

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    auto round = [&](std::uint32_t f, std::uint32_t k, std::uint32_t word) {
        std::uint32_t temp = rol(a, 5) + f + e + word + k;
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = temp;
    };
    // Unrolled, the rotation of a to e is only a renaming of registers and
    // the schedule's indices are constants.
    int t = 0;
#pragma GCC unroll 16
    for (; t < 16; ++t)
        round(d ^ (b & (c ^ d)), 0x5A827999, w[t]);          // (b & c) | (~b & d)
#pragma GCC unroll 20
    for (; t < 20; ++t)
        round(d ^ (b & (c ^ d)), 0x5A827999, schedule(t));
#pragma GCC unroll 20
    for (; t < 40; ++t)
        round(b ^ c ^ d, 0x6ED9EBA1, schedule(t));
#pragma GCC unroll 20
    for (; t < 60; ++t)
        round((b & c) | (d & (b | c)), 0x8F1BBCDC, schedule(t));   // majority
#pragma GCC unroll 20
    for (; t < 80; ++t)
        round(b ^ c ^ d, 0xCA62C1D6, schedule(t));
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

// Folds `blocks` consecutive 64-byte blocks at `data` into `state`.
void compress(std::uint32_t state[5], const unsigned char* data, std::size_t blocks)
{
    for (; blocks != 0; --blocks, data += 64)
        compress_block(state, data);
}

}  // namespace

void Sha1::start()
{
    state[0] = 0x67452301;
    state[1] = 0xEFCDAB89;
    state[2] = 0x98BADCFE;
    state[3] = 0x10325476;
    state[4] = 0xC3D2E1F0;
    length = 0;
    used = 0;
}

void Sha1::update(const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    if (used != 0) {
        if (!top_up_block(block, used, p, size))
            return;
        fold_block();
    }
    std::size_t whole = size / sizeof block;
    if (whole != 0) {
        compress(state, p, whole);
        length += whole * sizeof block;
        p += whole * sizeof block;
        size -= whole * sizeof block;
    }
    std::memcpy(block, p, size);
    used = size;
}

void Sha1::fold_block()
{
    compress(state, block, 1);
    length += sizeof block;
    used = 0;
}

void Sha1::finish(unsigned char digest[kDigestSize])
{
    std::uint64_t bits = (length + used) * 8;
    block[used++] = 0x80;
    if (used > 56) {
        std::memset(block + used, 0, sizeof block - used);
        compress(state, block, 1);
        used = 0;
    }
    std::memset(block + used, 0, 56 - used);
    for (int i = 0; i < 8; ++i)
        block[56 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    compress(state, block, 1);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<unsigned char>(state[i] >> (24 - 8 * j));
}

// Writes two digits per byte, high half first (0xA9 gives "A9"), and no closing NUL.
void sha1_hex(const unsigned char digest[Sha1::kDigestSize], char hex[Sha1::kHexSize])
{
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < Sha1::kDigestSize; ++i) {
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 15];
    }
}

void sha1_hex(const void* data, std::size_t size, char hex[Sha1::kHexSize])
{
    Sha1 sha;
    sha.start();
    sha.update(data, size);
    unsigned char digest[Sha1::kDigestSize];
    sha.finish(digest);
    sha1_hex(digest, hex);
}

}  // namespace veltorix
