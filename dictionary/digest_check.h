// The digest check of a dictionary file that has been read to its end.
//
// The file is read again through a handle of its own, in 8,192-byte chunks,
// to its end. The SHA-1 of its first `covered` bytes must equal the Checksum
// record's label from its ninth character on, written as 40 upper-case
// hexadecimal digits; and the XXH3 of all its bytes must equal that of the
// bytes the load read, or the file changed between the two reads. (The
// Checksum record is no secret: anyone who can write the file can seal it,
// so a hash made for speed serves to compare the two reads.)
#ifndef VELTORIX_DICTIONARY_DIGEST_CHECK_H
#define VELTORIX_DICTIONARY_DIGEST_CHECK_H

#include <cstddef>
#include <cstdint>

#include "dictionary/allocator.h"
#include "dictionary/file_source.h"
#include "dictionary/platform.h"
#include "dictionary/result.h"
#include "dictionary/sha1.h"
#include "dictionary/store.h"

namespace veltorix {

// kOk; kFileNotOpened when the file cannot be opened again; kFileReadError on
// a read error or when the check's handle fails to close; kOutOfMemory when
// its working memory cannot be had; kDigestMismatch when the digest differs,
// the store holds no Checksum record, the file now ends before `covered`
// bytes, or its bytes are no longer those whose XXH3 is `first_read`.
Result check_digest(Platform& platform, Allocator& allocator, const Store& store,
                    std::uint64_t covered, std::uint64_t first_read);

// Whether a Checksum label carries `hex` (40 digits) from its ninth
// character to its end.
bool checksum_label_matches(const char* label, const char hex[Sha1::kHexSize]);

}  // namespace veltorix

#endif
