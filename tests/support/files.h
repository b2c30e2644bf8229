// Whole files in and out, for the tests that put a dictionary file where a
// platform looks for it.
#ifndef VELTORIX_TESTS_SUPPORT_FILES_H
#define VELTORIX_TESTS_SUPPORT_FILES_H

#include <fstream>
#include <iterator>
#include <string>

namespace veltorix::test {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the file at `path` hold `bytes`, and nothing else; false when it
// could not be written.
inline bool write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

}  // namespace veltorix::test

#endif
