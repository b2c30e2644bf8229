// The built-in source: hands a text held in memory to the record reader.
#ifndef VELTORIX_DICTIONARY_BUILTIN_SOURCE_H
#define VELTORIX_DICTIONARY_BUILTIN_SOURCE_H

#include <cstddef>

#include "dictionary/result.h"
#include "dictionary/text.h"

namespace veltorix {

class BuiltinSource {
public:
    // Starts at the text's first byte.
    explicit BuiltinSource(const Text& text) : text_(text) {}

    Result next(unsigned char& c)
    {
        if (position_ >= text_.size)
            return kEndOfText;
        c = text_.data[position_++];
        return kOk;
    }

private:
    Text text_;
    std::size_t position_ = 0;
};

}  // namespace veltorix

#endif
