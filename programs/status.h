// Result codes in words.
#ifndef VELTORIX_PROGRAMS_STATUS_H
#define VELTORIX_PROGRAMS_STATUS_H

#include <string>

#include "dictionary/path_resolution.h"
#include "dictionary/result.h"

namespace veltorix {

// What a load status says about the dictionary file, such as
// "the dictionary file could not be opened".
const char* status_meaning(Result status);

// Why path resolution formed no path, such as "WINDIR is empty".
const char* path_problem_meaning(PathProblem problem);

// "2 (the dictionary file could not be opened)".
std::string status_text(Result status);

}  // namespace veltorix

#endif
