// A C runtime stream open for binary reading, read as a platform's file.
//
// The Windows platform's files are such streams, and so are the files that
// a program opens in its own way (UTF-8 names on Windows) for FilePlatform.
#ifndef VELTORIX_DICTIONARY_STREAM_FILE_H
#define VELTORIX_DICTIONARY_STREAM_FILE_H

#include <cstddef>
#include <cstdio>

namespace veltorix {

// Platform::read_byte, read_block and close on `stream`.
int read_stream_byte(std::FILE* stream);
std::size_t read_stream_block(std::FILE* stream, unsigned char* buffer, std::size_t size,
                              bool& error);
bool close_stream(std::FILE* stream);

}  // namespace veltorix

#endif
