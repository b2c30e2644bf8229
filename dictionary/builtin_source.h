// The built-in source: hands a text held in memory to the record reader.
#ifndef VELTORIX_DICTIONARY_BUILTIN_SOURCE_H
#define VELTORIX_DICTIONARY_BUILTIN_SOURCE_H

#include <cstddef>

#include "dictionary/record_reader.h"
#include "dictionary/result.h"
#include "dictionary/text.h"

namespace veltorix {

class BuiltinSource {
public:
    // Starts at the text's first byte.
    explicit BuiltinSource(const Text& text) : text_(text) {}

    // The rest of the text, in one run.
    SourceRun run() const
    {
        if (position_ >= text_.size)
            return SourceRun{nullptr, nullptr, kEndOfText};
        return SourceRun{text_.data + position_, text_.data + text_.size, kOk};
    }
    void take(const unsigned char* to) { position_ = static_cast<std::size_t>(to - text_.data); }

private:
    Text text_;
    std::size_t position_ = 0;
};

}  // namespace veltorix

#endif
