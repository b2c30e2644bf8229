// SHA-1 with the x86 SHA extensions (SHA1RNDS4, SHA1NEXTE, SHA1MSG1/2).
//
// Only the functions below are compiled for those instructions (through
// target attributes): the rest of the library is built for the plain
// architecture, and this form is used only when the processor reports the
// extensions at run time. Elsewhere (another architecture or compiler)
// compress_with_extensions() is null and the portable form is used.
#include "dictionary/sha1_compress.h"

#include <utility>

#include "dictionary/x86_features.h"

#if VELTORIX_X86
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace veltorix::sha1_detail {

#if VELTORIX_X86

namespace {

#define VELTORIX_SHA_ENTRY VELTORIX_VECTOR_ENTRY("sha,ssse3,sse4.1")
#define VELTORIX_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1"), always_inline))

// The 16 message words of a block, big-endian, four to a register.
VELTORIX_SHA_TARGET inline __m128i load_words(const unsigned char* p)
{
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// Four rounds, 4g to 4g + 3, with the message schedule for the groups ahead
// worked in between: w[g % 4] holds the four message words of group g, and
// the group that uses them also advances the schedule of groups g + 1 to
// g + 3 (SHA1MSG2, XOR, SHA1MSG1 respectively) while those are still needed.
// e[g % 2] takes this group's E (from the A of four rounds earlier), and
// e[(g + 1) % 2] keeps this group's A for the next one. The first four
// groups load their words from the block.
template <int G>
VELTORIX_SHA_TARGET inline void rounds(__m128i& abcd, __m128i (&e)[2], __m128i (&w)[4],
                                       const unsigned char* block)
{
    if constexpr (G < 4)
        w[G] = load_words(block + 16 * G);
    __m128i& current = e[G % 2];
    if constexpr (G == 0)
        current = _mm_add_epi32(current, w[0]);
    else
        current = _mm_sha1nexte_epu32(current, w[G % 4]);
    e[(G + 1) % 2] = abcd;
    if constexpr (G >= 3 && G <= 18)
        w[(G + 1) % 4] = _mm_sha1msg2_epu32(w[(G + 1) % 4], w[G % 4]);
    abcd = _mm_sha1rnds4_epu32(abcd, current, G / 5);
    if constexpr (G >= 1 && G <= 16)
        w[(G + 3) % 4] = _mm_sha1msg1_epu32(w[(G + 3) % 4], w[G % 4]);
    if constexpr (G >= 2 && G <= 17)
        w[(G + 2) % 4] = _mm_xor_si128(w[(G + 2) % 4], w[G % 4]);
}

template <int... G>
VELTORIX_SHA_TARGET inline void one_block(__m128i& abcd, __m128i& e0, const unsigned char* block,
                                          std::integer_sequence<int, G...>)
{
    __m128i abcd_before = abcd;
    __m128i e_before = e0;
    __m128i e[2] = {e0, _mm_setzero_si128()};
    __m128i w[4];
    (rounds<G>(abcd, e, w, block), ...);
    // After the last group e[0] holds its A, from which comes the new E.
    e0 = _mm_sha1nexte_epu32(e[0], e_before);
    abcd = _mm_add_epi32(abcd, abcd_before);
}

VELTORIX_SHA_ENTRY void compress_extensions(std::uint32_t state[5], const unsigned char* data,
                                            std::size_t blocks)
{
    // A in the highest lane, D in the lowest; E in the highest lane of its own.
    __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    abcd = _mm_shuffle_epi32(abcd, 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; blocks != 0; --blocks, data += 64)
        one_block(abcd, e0, data, std::make_integer_sequence<int, 20>{});
    abcd = _mm_shuffle_epi32(abcd, 0x1B);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), abcd);
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

bool processor_has_extensions()
{
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    bool ssse3 = (ecx & bit_SSSE3) != 0;
    bool sse41 = (ecx & bit_SSE4_1) != 0;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    bool sha = (ebx & bit_SHA) != 0;
    return ssse3 && sse41 && sha;
}

}  // namespace

Compress compress_with_extensions()
{
    return processor_has_extensions() ? compress_extensions : nullptr;
}

#else

Compress compress_with_extensions() { return nullptr; }

#endif

}  // namespace veltorix::sha1_detail
