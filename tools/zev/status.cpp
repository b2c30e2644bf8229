/*
 * Puts the library's result codes into words for the tool's messages. status_text writes the
 * number and adds in brackets the phrase that status_meaning picks, so a code n that the switch
 * does not list reads "n (unknown result)" and the number is not lost.
 */
#include "status.h"

namespace zev {

const char* status_meaning(veltorix::Result status)
{
    // Each phrase is a string literal, so callers may keep the pointer and must not free it.
    switch (status) {
    case veltorix::kOk:
        return "the dictionary file was read and accepted";
    case veltorix::kFileNotOpened:
        return "the dictionary file could not be opened";
    case veltorix::kFileReadError:
        return "a read or close error on the dictionary file";
    case veltorix::kTableNotFound:
        return "table not found";
    case veltorix::kOutOfMemory:
        return "out of memory while loading the dictionary";
    case veltorix::kBadArgument:
        return "bad argument";
    case veltorix::kDigestMismatch:
        return "the dictionary file's digest does not match its Checksum record";
    case veltorix::kLineTooLong:
        return "a line of the dictionary file is longer than 521 characters, "
               "or the file holds more than the store can";
    case veltorix::kNoRecord:
        return "no such record";
    default:
        return "unknown result";
    }
}

std::string status_text(veltorix::Result status)
{
    return std::to_string(status) + " (" + status_meaning(status) + ")";
}

}  // namespace zev
