/*
 * Shortens space-padded names in the caller's own buffers before they are looked up.
 */
#include "api/call_frame.h"

#include <cstring>

namespace veltorix {

void trim_trailing_spaces(char* s)
{
    std::size_t n = std::strlen(s);
    if (n > kTrimLimit)
        return;
    // "G09  " goes from n = 5 to 3; a string of spaces alone ends up empty.
    while (n > 0 && s[n - 1] == ' ')
        s[--n] = '\0';
}

}  // namespace veltorix
