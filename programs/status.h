// Result codes in words.
#ifndef VELTORIX_PROGRAMS_STATUS_H
#define VELTORIX_PROGRAMS_STATUS_H

#include <string>

#include "dictionary/path_resolution.h"
#include "dictionary/result.h"

namespace zev {

// What a load status says about the dictionary file, such as
// "the dictionary file could not be opened".
const char* status_meaning(veltorix::Result status);

// Why path resolution formed no path, such as "WINDIR is empty".
const char* path_problem_meaning(veltorix::PathProblem problem);

// "2 (the dictionary file could not be opened)".
std::string status_text(veltorix::Result status);

// Exit statuses of the tool.
enum Exit : int {
    kExitOk = 0,         // found; accepted; done
    kExitNotFound = 1,   // not found; not accepted; cannot be sealed
    kExitUsage = 2,      // bad usage, or input that cannot be read or converted
    kExitNoTable = 3,    // the table asked for is not in the dictionary
};

}  // namespace zev

#endif
