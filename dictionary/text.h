// A dictionary text held in memory: bytes and their count, no terminating NUL.
#ifndef VELTORIX_DICTIONARY_TEXT_H
#define VELTORIX_DICTIONARY_TEXT_H

#include <cstddef>

namespace veltorix {

struct Text {
    const unsigned char* data;
    std::size_t size;
};

}  // namespace veltorix

#endif
