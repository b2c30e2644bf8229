// A C runtime stream open for binary reading, read as a platform's file.
//
// The Windows platform's files are such streams, and so are the files that
// a program opens in its own way (UTF-8 names on Windows) for FilePlatform:
// their handles are the streams themselves.
#ifndef VELTORIX_DICTIONARY_STREAM_FILE_H
#define VELTORIX_DICTIONARY_STREAM_FILE_H

#include <cstddef>

#include "dictionary/platform.h"

namespace veltorix {

// Platform::read_block and close on a handle that is a stream.
std::size_t read_stream_block(PlatformFile* file, unsigned char* buffer, std::size_t size,
                              bool& error);
bool close_stream(PlatformFile* file);

}  // namespace veltorix

#endif
