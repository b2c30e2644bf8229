// The load procedure: the dictionary file first, the built-in text after it.
#ifndef VELTORIX_DICTIONARY_LOADER_H
#define VELTORIX_DICTIONARY_LOADER_H

#include <cstdint>

#include "dictionary/allocator.h"
#include "dictionary/platform.h"
#include "dictionary/result.h"
#include "dictionary/store.h"
#include "dictionary/text.h"

namespace veltorix {

// What a load reports of its read of the dictionary file, to a program that
// checks a file by watching the library's own load of it. The exports pass
// none, and a load without an observer runs no code of it.
class LoadObserver {
public:
    // One call of the record reader on the file.
    struct Line {
        std::uint64_t offset;        // of the line's first byte in the file
        std::uint64_t size;          // bytes the reader took: the whole line with its
                                     // line end; the first kLineMax + 1 of one too long;
                                     // those of a last line cut short by the end
        Result read;                 // the reader's result
        bool covered;                // with kOk: the line counts in the covered length
        const unsigned char* bytes;  // with kOk: the record bytes, valid during the call
        std::uint16_t record_size;
        Result stored;               // with kOk: the store's append result
    };
    // After each call of the reader and, when it gave a record, of the
    // store's append; `store` is the store being filled.
    virtual void line(const Line& line, const Store& store) = 0;

    // The read of the file has ended with `result`: kOk when the file is
    // used, otherwise the load status that the fallback reports (or
    // kOutOfMemory). `store` holds what was read of the file, before the load
    // releases it; an observer that wants to keep it may swap it with an
    // empty store, and the load then releases nothing of it.
    virtual void file_read(Result result, std::uint64_t covered, Store& store) = 0;

protected:
    ~LoadObserver() = default;
};

// Fills the empty `store`. Returns kOk, `status` then telling where the
// dictionary came from: kOk from the file, otherwise why the file was given
// up for `builtin` (kFileNotOpened, kFileReadError, kDigestMismatch,
// kLineTooLong). Returns kOutOfMemory with the store empty and `status`
// untouched. No file handle is open afterwards, whatever the result.
// `observer`, when given, is told of every line read from the file and of
// how its read ended.
Result load_dictionary(Platform& platform, Allocator& allocator, const Text& builtin,
                       Store& store, Result& status, LoadObserver* observer = nullptr);

}  // namespace veltorix

#endif
