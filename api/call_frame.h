// The parts of the call frame that the four dictionary queries share.
#ifndef VELTORIX_API_CALL_FRAME_H
#define VELTORIX_API_CALL_FRAME_H

#include <cstddef>

namespace veltorix {

// Strings longer than this are left as they are by trimming.
constexpr std::size_t kTrimLimit = 32768;

// Overwrites the trailing spaces (0x20 only) of `s` with NULs, in place.
void trim_trailing_spaces(char* s);

// True when no pointer is null.
template <class... Pointers>
bool all_present(const Pointers*... pointers)
{
    return ((pointers != nullptr) && ...);
}

}  // namespace veltorix

#endif
