// UTF-8 tab-separated text back to dictionary bytes, for zev import.
#ifndef VELTORIX_ZEV_CONVERSION_H
#define VELTORIX_ZEV_CONVERSION_H

#include <string>
#include <vector>

#include "writing/files.h"

namespace zev {

// The lines of a UTF-8 text as dictionary bytes, CR LF ended, read from
// `input` only as far as a load of the result would read it (a bounded
// stretch past the first line over the limit).
struct Converted {
    std::string text;
    std::vector<std::string> errors;   // each naming `what`, its line and column
    bool complete = true;
    // A line that goes on past the stretch read: its number (0: none) and
    // the bytes of it read.
    std::size_t endless_line = 0, endless_read = 0;
    bool byte_order_mark = false;   // the text began with one, which was dropped
};

// The encodings that import reads.
enum class Encoding { kUtf8, kWindows1252 };
// "utf-8" or "windows-1252", for --encoding.
extern const char* const kEncodingNames[2];

// Lines that are not UTF-8 are not named one by one: one error says how
// many, names the first, and whether the text looks like Windows-1252; when
// other lines are UTF-8 beyond ASCII, the lines named are in Windows-1252
// among UTF-8 ones, and each is shown as it reads in Windows-1252, to be
// written again in UTF-8.
Converted convert(Input& input, const std::string& what, Encoding encoding = Encoding::kUtf8);

}  // namespace zev

#endif
