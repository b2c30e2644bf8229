/*
 * Computes the 64-bit XXH3 hash of bytes that arrive in pieces of whatever size. start() sets the
 * accumulators, update() gathers input in a buffer and folds 64-byte stripes into them once the
 * buffer overflows, and finish() works on a copy to give the hash. Inputs of up to 240 bytes skip
 * the accumulators and are hashed straight from the buffer. The stripe loop has a portable and an
 * AVX2 form, picked at run time, which must give identical accumulators.
 */
#include "dictionary/xxh3.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "dictionary/block_buffer.h"
#include "dictionary/first_use.h"
#include "dictionary/x86_features.h"
#include "dictionary/xxh3_accumulate.h"

#if VELTORIX_X86
#include <immintrin.h>
#endif

namespace veltorix {

namespace {

// These constants and the secret define the hash: a change to one of them changes the results.
constexpr std::uint64_t kPrime32_1 = 0x9E3779B1u;
constexpr std::uint64_t kPrime32_2 = 0x85EBCA77u;
constexpr std::uint64_t kPrime32_3 = 0xC2B2AE3Du;
constexpr std::uint64_t kPrime64_1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t kPrime64_2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t kPrime64_3 = 0x165667B19E3779F9u;
constexpr std::uint64_t kPrime64_4 = 0x85EBCA77C2B2AE63u;
constexpr std::uint64_t kPrime64_5 = 0x27D4EB2F165667C5u;
constexpr std::uint64_t kPrimeMx1 = 0x165667919E3779F9u;
constexpr std::uint64_t kPrimeMx2 = 0x9FB21C651E98DF25u;

// The default secret.
constexpr std::size_t kSecretSize = 192;
constexpr unsigned char kSecret[kSecretSize] = {
    0xb8, 0xfe, 0x6c, 0x39, 0x23, 0xa4, 0x4b, 0xbe, 0x7c, 0x01, 0x81, 0x2c, 0xf7, 0x21, 0xad, 0x1c,
    0xde, 0xd4, 0x6d, 0xe9, 0x83, 0x90, 0x97, 0xdb, 0x72, 0x40, 0xa4, 0xa4, 0xb7, 0xb3, 0x67, 0x1f,
    0xcb, 0x79, 0xe6, 0x4e, 0xcc, 0xc0, 0xe5, 0x78, 0x82, 0x5a, 0xd0, 0x7d, 0xcc, 0xff, 0x72, 0x21,
    0xb8, 0x08, 0x46, 0x74, 0xf7, 0x43, 0x24, 0x8e, 0xe0, 0x35, 0x90, 0xe6, 0x81, 0x3a, 0x26, 0x4c,
    0x3c, 0x28, 0x52, 0xbb, 0x91, 0xc3, 0x00, 0xcb, 0x88, 0xd0, 0x65, 0x8b, 0x1b, 0x53, 0x2e, 0xa3,
    0x71, 0x64, 0x48, 0x97, 0xa2, 0x0d, 0xf9, 0x4e, 0x38, 0x19, 0xef, 0x46, 0xa9, 0xde, 0xac, 0xd8,
    0xa8, 0xfa, 0x76, 0x3f, 0xe3, 0x9c, 0x34, 0x3f, 0xf9, 0xdc, 0xbb, 0xc7, 0xc7, 0x0b, 0x4f, 0x1d,
    0x8a, 0x51, 0xe0, 0x4b, 0xcd, 0xb4, 0x59, 0x31, 0xc8, 0x9f, 0x7e, 0xc9, 0xd9, 0x78, 0x73, 0x64,
    0xea, 0xc5, 0xac, 0x83, 0x34, 0xd3, 0xeb, 0xc3, 0xc5, 0x81, 0xa0, 0xff, 0xfa, 0x13, 0x63, 0xeb,
    0x17, 0x0d, 0xdd, 0x51, 0xb7, 0xf0, 0xda, 0x49, 0xd3, 0x16, 0x55, 0x26, 0x29, 0xd4, 0x68, 0x9e,
    0x2b, 0x16, 0xbe, 0x58, 0x7d, 0x47, 0xa1, 0xfc, 0x8f, 0xf8, 0xb8, 0xd1, 0x7a, 0xd0, 0x31, 0xce,
    0x45, 0xcb, 0x3a, 0x8f, 0x95, 0x16, 0x04, 0x28, 0xaf, 0xd7, 0xfb, 0xca, 0xbb, 0x4b, 0x40, 0x7e,
};

constexpr std::size_t kStripe = Xxh3::kStripe;
// Each stripe of a block reads the secret 8 bytes further on, so the last, at offset 120, ends at
// byte 184 of 192.
constexpr std::size_t kStripesPerBlock = (kSecretSize - kStripe) / 8;   // 16: a block of 1 KB
constexpr std::size_t kMidSizeMax = 240;   // longer inputs go by stripes

// A little-endian word, whatever the processor's byte order.
template <class Word>
Word load_le(const unsigned char* p)
{
    // The copy allows any alignment. A big-endian processor rebuilds the word from the last byte
    // down: bytes 01 02 would give 0x0201.
    Word v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = 0;
        for (std::size_t i = sizeof v; i-- > 0;)
            v = static_cast<Word>(v << 8 | p[i]);
    }
    return v;
}

std::uint64_t read64(const unsigned char* p) { return load_le<std::uint64_t>(p); }
std::uint64_t read32(const unsigned char* p) { return load_le<std::uint32_t>(p); }

// `n` must be 1 to 63, since 0 would shift by the full 64 bits, which is undefined.
std::uint64_t rotl(std::uint64_t x, unsigned n) { return (x << n) | (x >> (64 - n)); }

// The 128-bit product of `a` and `b`, its halves XORed together.
std::uint64_t multiply_fold(std::uint64_t a, std::uint64_t b)
{
#if defined(__SIZEOF_INT128__)
    unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
#else
    constexpr std::uint64_t kLow = 0xFFFFFFFFu;
    std::uint64_t lo_lo = (a & kLow) * (b & kLow);
    std::uint64_t hi_lo = (a >> 32) * (b & kLow);
    std::uint64_t lo_hi = (a & kLow) * (b >> 32);
    std::uint64_t hi_hi = (a >> 32) * (b >> 32);
    // This sum cannot overflow: two terms of at most 2^32 - 1 and one of at most (2^32 - 1)^2 make
    // 2^64 - 1 at the most.
    std::uint64_t cross = (lo_lo >> 32) + (hi_lo & kLow) + lo_hi;
    std::uint64_t upper = (hi_lo >> 32) + (cross >> 32) + hi_hi;
    std::uint64_t lower = (cross << 32) | (lo_lo & kLow);
    return lower ^ upper;
#endif
}

// Not interchangeable with avalanche_xxh64, which finishes inputs of 0 to 3 bytes.
std::uint64_t avalanche(std::uint64_t x)
{
    x ^= x >> 37;
    x *= kPrimeMx1;
    return x ^ (x >> 32);
}

std::uint64_t avalanche_xxh64(std::uint64_t x)
{
    x ^= x >> 33;
    x *= kPrime64_2;
    x ^= x >> 29;
    x *= kPrime64_3;
    return x ^ (x >> 32);
}

// 16 bytes of input with 16 of the secret.
std::uint64_t mix16(const unsigned char* p, const unsigned char* secret)
{
    return multiply_fold(read64(p) ^ read64(secret), read64(p + 8) ^ read64(secret + 8));
}

// Inputs of 0 to 240 bytes, hashed whole.
std::uint64_t short_hash(const unsigned char* p, std::size_t n)
{
    const unsigned char* s = kSecret;
    // An empty input is hashed from the secret alone, and `p` is not read.
    if (n == 0)
        return avalanche_xxh64(read64(s + 56) ^ read64(s + 64));
    if (n <= 3) {
        // Covers each byte for all three lengths: p[n - 1], p[0], p[n >> 1] are bytes 0, 0, 0 for
        // n = 1, bytes 1, 0, 1 for n = 2 and bytes 2, 0, 1 for n = 3. The length keeps repeated
        // bytes distinct.
        std::uint64_t combined = std::uint64_t{p[n - 1]} | std::uint64_t{n} << 8 |
                                 std::uint64_t{p[0]} << 16 | std::uint64_t{p[n >> 1]} << 24;
        return avalanche_xxh64((read32(s) ^ read32(s + 4)) ^ combined);
    }
    if (n <= 8) {
        // The last four bytes and the first four, which overlap below 8: for n = 5 they are bytes
        // 1 to 4 and 0 to 3. read32 returns 64 bits, so the shift by 32 loses nothing.
        std::uint64_t combined = read32(p + n - 4) | read32(p) << 32;
        std::uint64_t v = (read64(s + 8) ^ read64(s + 16)) ^ combined;
        v ^= rotl(v, 49) ^ rotl(v, 24);
        v *= kPrimeMx2;
        v ^= (v >> 35) + n;
        v *= kPrimeMx2;
        return v ^ (v >> 28);
    }
    if (n <= 16) {
        std::uint64_t low = (read64(s + 24) ^ read64(s + 32)) ^ read64(p);
        std::uint64_t high = (read64(s + 40) ^ read64(s + 48)) ^ read64(p + n - 8);
        return avalanche(n + __builtin_bswap64(low) + high + multiply_fold(low, high));
    }
    std::uint64_t acc = n * kPrime64_1;
    if (n <= 128) {
        // Pairs of 16 bytes from both ends, the innermost pair first.
        for (std::size_t i = (n - 1) / 32 + 1; i-- > 0;) {
            // For n = 100 there are four pairs; the innermost (i = 3) takes bytes 48 to 63 and 36
            // to 51, the overlap making up for a length that is not a multiple of 32.
            acc += mix16(p + 16 * i, s + 32 * i);
            acc += mix16(p + n - 16 * i - 16, s + 32 * i + 16);
        }
        return avalanche(acc);
    }
    for (std::size_t i = 0; i < 8; ++i)
        acc += mix16(p + 16 * i, s + 16 * i);
    acc = avalanche(acc);
    for (std::size_t i = 8; i < n / 16; ++i)
        acc += mix16(p + 16 * i, s + 16 * (i - 8) + 3);
    // The last 16 bytes, whatever n is, pick up the tail the loop leaves out: for n = 130 the loop
    // does not run and this takes bytes 114 to 129.
    acc += mix16(p + n - 16, s + 119);
    return avalanche(acc);
}

void accumulate(std::uint64_t (&acc)[8], const unsigned char* p, std::size_t count,
                const unsigned char* secret)
{
    xxh3_detail::accumulate()(acc, p, count, secret);
}

void scramble(std::uint64_t (&acc)[8])
{
    const unsigned char* s = kSecret + kSecretSize - kStripe;
    for (std::size_t i = 0; i < 8; ++i) {
        std::uint64_t a = acc[i];
        a ^= a >> 47;
        a ^= read64(s + 8 * i);
        acc[i] = a * kPrime32_1;
    }
}

// Folds `count` whole stripes at `p`, `stripes` of the current block being
// folded already; a full block's accumulators are scrambled.
void fold(std::uint64_t (&acc)[8], std::size_t& stripes, const unsigned char* p,
          std::size_t count)
{
    // On entry `stripes` is below 16, and it is left so. With 14 folded and 20 to come, the passes
    // take 2, 16 and 2, with a scramble after each of the first two, and `stripes` ends at 2.
    while (count > 0) {
        std::size_t take = kStripesPerBlock - stripes < count ? kStripesPerBlock - stripes : count;
        accumulate(acc, p, take, kSecret + 8 * stripes);
        p += take * kStripe;
        count -= take;
        stripes += take;
        if (stripes == kStripesPerBlock) {
            scramble(acc);
            stripes = 0;
        }
    }
}

std::uint64_t merge(const std::uint64_t (&acc)[8], std::uint64_t length)
{
    const unsigned char* s = kSecret + 11;
    std::uint64_t result = length * kPrime64_1;
    for (std::size_t i = 0; i < 4; ++i)
        result += multiply_fold(acc[2 * i] ^ read64(s + 16 * i),
                                acc[2 * i + 1] ^ read64(s + 16 * i + 8));
    return avalanche(result);
}

}  // namespace

void Xxh3::start()
{
    const std::uint64_t initial[8] = {kPrime32_3, kPrime64_1, kPrime64_2, kPrime64_3,
                                      kPrime64_4, kPrime32_2, kPrime64_5, kPrime32_1};
    std::memcpy(acc, initial, sizeof acc);
    length = 0;
    stripes = 0;
    // `last` needs no reset: finish() reads it only after a stripe has been folded, which sets it.
    used = 0;
}

// A stripe is folded only once a byte after it has come: the input's last
// stripe is folded apart, in finish(), whether it is whole or not.
void Xxh3::update(const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    length += size;
    // A buffer filled exactly is kept as it is, because its last stripe may turn out to be the
    // input's last.
    if (size <= kBuffer - used) {
        std::memcpy(buffer + used, p, size);
        used += size;
        return;
    }
    // More than the buffer holds: all but the last 1 to 64 bytes are folded.
    if (used != 0) {
        top_up_block(buffer, used, p, size);   // fills it, with bytes left over
        fold(acc, stripes, buffer, kBuffer / kStripe);
        // Fewer than 64 bytes may remain in the buffer after this, and finish() then needs the
        // stripe before them.
        std::memcpy(last, buffer + kBuffer - kStripe, kStripe);
    }
    if (size > kStripe) {
        // Subtracting 1 holds back a final whole stripe: 640 bytes give 9 stripes with 64 bytes
        // left, 641 give 10 with 1 left. So `used` is not 0 once there has been input.
        std::size_t whole = (size - 1) / kStripe;
        fold(acc, stripes, p, whole);
        p += whole * kStripe;
        size -= whole * kStripe;
        std::memcpy(last, p - kStripe, kStripe);
    }
    std::memcpy(buffer, p, size);
    used = size;
}

std::uint64_t Xxh3::finish() const
{
    // Relies on kBuffer being at least 240: nothing has then been folded, and the buffer holds the
    // whole input from its first byte.
    if (length <= kMidSizeMax)
        return short_hash(buffer, static_cast<std::size_t>(length));
    std::uint64_t a[8];
    // Working on copies leaves the object as it was, so more input can follow and finish() can be
    // called again.
    std::memcpy(a, acc, sizeof a);
    std::size_t s = stripes;
    // With used = 200, three stripes (192 bytes) are folded here, and the final stripe is bytes
    // 136 to 199, partly read twice.
    fold(a, s, buffer, (used - 1) / kStripe);
    // The input's last 64 bytes, which may reach back into the stripe
    // folded last.
    unsigned char joined[kStripe];
    const unsigned char* final_stripe = joined;
    if (used >= kStripe) {
        final_stripe = buffer + used - kStripe;
    } else {
        // With used = 10, the last 54 bytes of the stripe folded before are followed by the 10 in
        // the buffer, which keeps them in input order.
        std::memcpy(joined, last + used, kStripe - used);
        std::memcpy(joined + kStripe - used, buffer, used);
    }
    // The final stripe has its own secret offset, 121, which is not a multiple of 8 and so differs
    // from those fold() uses. It does not count towards a block, and no scramble follows.
    accumulate(a, final_stripe, 1, kSecret + kSecretSize - kStripe - 7);
    return merge(a, length);
}

namespace xxh3_detail {

void accumulate_portable(std::uint64_t acc[8], const unsigned char* data, std::size_t count,
                         const unsigned char* secret)
{
    for (; count > 0; --count, data += kStripe, secret += 8) {
        for (std::size_t i = 0; i < 8; ++i) {
            std::uint64_t word = read64(data + 8 * i);
            std::uint64_t key = word ^ read64(secret + 8 * i);
            // The raw word goes to the neighbouring lane, so it still counts when a half of `key`
            // is zero and the product is 0.
            acc[i ^ 1] += word;
            acc[i] += (key & 0xFFFFFFFFu) * (key >> 32);
        }
    }
}

#if VELTORIX_X86

namespace {

// Four lanes: each one's low half times its high half, after the secret;
// each one's input added to its neighbour.
__attribute__((target("avx2"), always_inline)) inline __m256i
accumulate_lanes(__m256i acc, const unsigned char* p, const unsigned char* secret)
{
    __m256i data = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i key =
        _mm256_xor_si256(data, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(secret)));
    // _mm256_mul_epu32 multiplies only the low 32 bits of each lane, so the shuffle brings the
    // high halves down there.
    __m256i product = _mm256_mul_epu32(key, _mm256_shuffle_epi32(key, _MM_SHUFFLE(0, 3, 0, 1)));
    // Swaps the two 64-bit words within each 128-bit half, as `i ^ 1` does in the portable form.
    __m256i swapped = _mm256_shuffle_epi32(data, _MM_SHUFFLE(1, 0, 3, 2));
    return _mm256_add_epi64(acc, _mm256_add_epi64(product, swapped));
}

VELTORIX_VECTOR_ENTRY("avx2")
void accumulate_with_avx2(std::uint64_t acc[8], const unsigned char* data, std::size_t count,
                          const unsigned char* secret)
{
    // The accumulators stay in two registers for the whole run and are stored once at the end. The
    // unaligned loads and stores ask no alignment of `acc`.
    auto* lanes = reinterpret_cast<__m256i*>(acc);
    __m256i low = _mm256_loadu_si256(lanes), high = _mm256_loadu_si256(lanes + 1);
    for (; count > 0; --count, data += kStripe, secret += 8) {
        low = accumulate_lanes(low, data, secret);
        high = accumulate_lanes(high, data + 32, secret + 32);
    }
    _mm256_storeu_si256(lanes, low);
    _mm256_storeu_si256(lanes + 1, high);
}

}  // namespace

Accumulate accumulate_avx2()
{
    return processor_has_avx2() ? accumulate_with_avx2 : nullptr;
}

#else

Accumulate accumulate_avx2() { return nullptr; }

#endif

Accumulate accumulate()
{
    // Constant initialisation spares each call a guard check, and the atomic lets several threads
    // make their first call at once.
    static constinit std::atomic<Accumulate> chosen{nullptr};
    return chosen_on_first_use(chosen, accumulate_avx2, accumulate_portable);
}

}  // namespace xxh3_detail

}  // namespace veltorix
