// Result codes of the library, shared by the engine and the exports.
#ifndef VELTORIX_DICTIONARY_RESULT_H
#define VELTORIX_DICTIONARY_RESULT_H

#include <cstdint>

namespace veltorix {

using Result = std::uint16_t;

enum : Result {
    kOk = 0,
    kFileNotOpened = 2,      // the dictionary file could not be opened
    kFileReadError = 6,      // a read or close error on the dictionary file
    kTableNotFound = 12,
    kOutOfMemory = 14,
    kBadArgument = 15,       // a null pointer, or a length of 32,768 or more
    kDigestMismatch = 18,    // the file's digest does not match its Checksum record
    kLineTooLong = 20,       // a line over 521 characters, or a text the store cannot hold
    kEndOfText = 254,        // between the record reader and the load only
    kNoRecord = 255,
};

}  // namespace veltorix

#endif
