// The SHA-1 compression function, in its two forms: the portable one, and
// one that uses the processor's SHA extensions (x86), chosen at run time.
// Sha1 (sha1.h) uses whichever this processor runs; the tests check the two
// against each other.
#ifndef VELTORIX_DICTIONARY_SHA1_COMPRESS_H
#define VELTORIX_DICTIONARY_SHA1_COMPRESS_H

#include <cstddef>
#include <cstdint>

namespace veltorix::sha1_detail {

// Folds `blocks` consecutive 64-byte blocks at `data` into `state`.
using Compress = void (*)(std::uint32_t state[5], const unsigned char* data,
                          std::size_t blocks);

void compress_portable(std::uint32_t state[5], const unsigned char* data, std::size_t blocks);

// The form that uses the SHA extensions, or null when this processor lacks
// them (SHA, SSSE3 and SSE4.1) or the build is not for x86.
Compress compress_with_extensions();

// The form Sha1 uses: the extensions' when there are any, else the portable
// one. Decided on the first call.
Compress compress();

}  // namespace veltorix::sha1_detail

#endif
