// The parts of the call frame that the four dictionary queries share.
#ifndef VELTORIX_DICTIONARY_CALL_FRAME_H
#define VELTORIX_DICTIONARY_CALL_FRAME_H

#include <cstddef>

namespace veltorix {

// Strings longer than this are left as they are by trimming.
constexpr std::size_t kTrimLimit = 32768;

// Overwrites the trailing spaces (0x20 only) of `s` with NULs, in place.
// Inline, its end found byte by byte: the names trimmed are a few bytes
// long, where a call to strlen costs more than the scan.
inline void trim_trailing_spaces(char* s)
{
    std::size_t n = 0;
    while (s[n] != '\0')
        if (++n > kTrimLimit)
            return;
    while (n > 0 && s[n - 1] == ' ')
        s[--n] = '\0';
}

// True when no pointer is null.
template <class... Pointers>
bool all_present(const Pointers*... pointers)
{
    return ((pointers != nullptr) && ...);
}

}  // namespace veltorix

#endif
