#include "dictionary/stream_file.h"

#include <cstdio>

namespace veltorix {

namespace {

std::FILE* stream_of(PlatformFile* file) { return reinterpret_cast<std::FILE*>(file); }

// The end of the file was reached, and no read failed. A read that stops
// short is the end of the file only when the stream says so: a failure that
// sets neither indicator (Wine's msvcrt on a stream it cannot read) counts
// as an error.
bool ended(std::FILE* stream)
{
    return !std::ferror(stream) && std::feof(stream);
}

}  // namespace

std::size_t read_stream_block(PlatformFile* file, unsigned char* buffer, std::size_t size,
                              bool& error)
{
    std::FILE* stream = stream_of(file);
    std::size_t got = std::fread(buffer, 1, size, stream);
    error = std::ferror(stream) != 0 || (got < size && !ended(stream));
    return got;
}

bool close_stream(PlatformFile* file) { return std::fclose(stream_of(file)) == 0; }

}  // namespace veltorix
