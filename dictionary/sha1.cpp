#include "dictionary/sha1.h"

#include <cstring>

namespace veltorix {

namespace {

std::uint32_t rol(std::uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

std::uint32_t load_be(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

void compress(std::uint32_t state[5], const unsigned char* block)
{
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = load_be(block + 4 * t);
    for (int t = 16; t < 80; ++t)
        w[t] = rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        std::uint32_t temp = rol(a, 5) + f + e + w[t] + k;
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = temp;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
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
    length += size;
    if (used != 0) {
        std::size_t take = sizeof block - used < size ? sizeof block - used : size;
        std::memcpy(block + used, p, take);
        used += take;
        p += take;
        size -= take;
        if (used < sizeof block)
            return;
        compress(state, block);
        used = 0;
    }
    for (; size >= sizeof block; p += sizeof block, size -= sizeof block)
        compress(state, p);
    std::memcpy(block, p, size);
    used = size;
}

void Sha1::finish(unsigned char digest[kDigestSize])
{
    std::uint64_t bits = length * 8;
    block[used++] = 0x80;
    if (used > 56) {
        std::memset(block + used, 0, sizeof block - used);
        compress(state, block);
        used = 0;
    }
    std::memset(block + used, 0, 56 - used);
    for (int i = 0; i < 8; ++i)
        block[56 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    compress(state, block);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<unsigned char>(state[i] >> (24 - 8 * j));
}

void sha1_hex(const unsigned char digest[Sha1::kDigestSize], char hex[Sha1::kHexSize])
{
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < Sha1::kDigestSize; ++i) {
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 15];
    }
}

}  // namespace veltorix
