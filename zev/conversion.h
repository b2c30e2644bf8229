// UTF-8 tab-separated text back to dictionary bytes, for zev import.
#ifndef VELTORIX_ZEV_CONVERSION_H
#define VELTORIX_ZEV_CONVERSION_H

#include <string>
#include <vector>

#include "files.h"

namespace zev {

// The lines of a UTF-8 text as dictionary bytes, CR LF ended, read from
// `input` only as far as a load of the result would read it (a bounded
// stretch past the first line over the limit).
struct Converted {
    std::string text;
    std::vector<std::string> errors;   // each naming `what`, its line and column
    bool complete = true;
};
Converted convert(Input& input, const std::string& what);

}  // namespace zev

#endif
