// Checks of a platform's file streams, shared by the tests of the POSIX and
// the Win32 platform: an open stream on a file holding `bytes` (more than
// four of them) reads them back exactly, then reports the end, not an error.
#ifndef VELTORIX_TESTS_SUPPORT_STREAM_CHECKS_H
#define VELTORIX_TESTS_SUPPORT_STREAM_CHECKS_H

#include <gtest/gtest.h>

#include <string>

#include "dictionary/file_source.h"
#include "dictionary/platform.h"

namespace veltorix::test {

// Blocks of one byte to the end (asked twice), then closed.
inline void expect_bytes_then_end(Platform& platform, PlatformFile* file, const std::string& bytes)
{
    unsigned char byte = 0;
    bool error = true;
    for (char c : bytes) {
        EXPECT_EQ(platform.read_block(file, &byte, 1, error), 1u);
        EXPECT_FALSE(error);
        EXPECT_EQ(byte, static_cast<unsigned char>(c));
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(platform.read_block(file, &byte, 1, error), 0u);
        EXPECT_FALSE(error) << "the end of the file is no error";
    }
    EXPECT_TRUE(platform.close(file));
}

// Four bytes, the rest in a short block, then nothing; then closed.
inline void expect_blocks_then_end(Platform& platform, PlatformFile* file,
                                   const std::string& bytes)
{
    unsigned char buffer[kDigestChunk];
    bool error = true;
    EXPECT_EQ(platform.read_block(file, buffer, 4, error), 4u);
    EXPECT_FALSE(error);
    EXPECT_EQ(platform.read_block(file, buffer, sizeof buffer, error), bytes.size() - 4);
    EXPECT_FALSE(error) << "the end of the file is no error";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), bytes.size() - 4), bytes.substr(4));
    EXPECT_EQ(platform.read_block(file, buffer, sizeof buffer, error), 0u);
    EXPECT_FALSE(error);
    EXPECT_TRUE(platform.close(file));
}

}  // namespace veltorix::test

#endif
