// XXH3's accumulation of whole stripes, in its two forms: the portable one,
// and one with AVX2 (x86), chosen at run time. Xxh3 (xxh3.h) uses whichever
// this processor runs; the tests check the two against each other.
#ifndef VELTORIX_DICTIONARY_XXH3_ACCUMULATE_H
#define VELTORIX_DICTIONARY_XXH3_ACCUMULATE_H

#include <cstddef>
#include <cstdint>

namespace veltorix::xxh3_detail {

// Folds `count` 64-byte stripes at `data` into the eight accumulators, the
// first stripe with the 64 secret bytes at `secret`, each next one with
// those 8 bytes further on.
using Accumulate = void (*)(std::uint64_t acc[8], const unsigned char* data, std::size_t count,
                            const unsigned char* secret);

void accumulate_portable(std::uint64_t acc[8], const unsigned char* data, std::size_t count,
                         const unsigned char* secret);

// The AVX2 form, or null when this processor or system lacks AVX2 or the
// build is not for x86.
Accumulate accumulate_avx2();

// The form Xxh3 uses. Decided on the first call.
Accumulate accumulate();

}  // namespace veltorix::xxh3_detail

#endif
