/*
 * Puts load results and path problems into English phrases for messages. status_meaning and
 * path_problem_meaning return pointers to text that lasts as long as the program, which callers
 * must not free. status_text joins the number and the phrase in a string of its own.
 */
#include "programs/status.h"

#include "dictionary/record_reader.h"

namespace veltorix {

namespace {

// Kept at namespace scope because status_meaning returns its c_str(), which would dangle if the
// string were local. It is a string rather than a literal since the limit is taken from kLineMax.
const std::string kLineTooLongMeaning =
    "a line of the dictionary file is longer than " + std::to_string(veltorix::kLineMax) +
    " characters, or the file holds more than the store can";

}  // namespace

const char* status_meaning(veltorix::Result status)
{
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
        return kLineTooLongMeaning.c_str();
    case veltorix::kNoRecord:
        return "no such record";
    // Also takes any code that has no phrase above; status_text still shows its number.
    default:
        return "unknown result";
    }
}

const char* path_problem_meaning(veltorix::PathProblem problem)
{
    using veltorix::PathProblem;
    switch (problem) {
    case PathProblem::kNone:
        return "a path was formed";
    case PathProblem::kWindirUnset:
        return "there is no suite folder korvelle\\hlx\\coffre in the common application-data "
               "folder, and WINDIR is not set";
    case PathProblem::kWindirEmpty:
        return "there is no suite folder korvelle\\hlx\\coffre in the common application-data "
               "folder, and WINDIR is empty";
    case PathProblem::kNotAbsolute:
        return "a folder it starts from (the common application-data folder, or WINDIR) is "
               "not an absolute path";
    case PathProblem::kTooLong:
        return "a folder is too long for a path";
    }
    // Reached only by a value with no case above. The switch has no default, so a compiler that
    // warns of unhandled enumerators can point out a new one.
    return "unknown";
}

std::string status_text(veltorix::Result status)
{
    return std::to_string(status) + " (" + status_meaning(status) + ")";
}

}  // namespace veltorix
