// The load procedure: the dictionary file first, the built-in text after it.
#ifndef VELTORIX_DICTIONARY_LOADER_H
#define VELTORIX_DICTIONARY_LOADER_H

#include "dictionary/allocator.h"
#include "dictionary/platform.h"
#include "dictionary/result.h"
#include "dictionary/store.h"
#include "dictionary/text.h"

namespace veltorix {

// Fills the empty `store`. Returns kOk, `status` then telling where the
// dictionary came from: kOk from the file, otherwise why the file was given
// up for `builtin` (kFileNotOpened, kFileReadError, kDigestMismatch,
// kLineTooLong). Returns kOutOfMemory with the store empty and `status`
// untouched. No file handle is open afterwards, whatever the result.
Result load_dictionary(Platform& platform, Allocator& allocator, const Text& builtin,
                       Store& store, Result& status);

}  // namespace veltorix

#endif
