/*
 * Reads a file or standard input whole into a string, and replaces a file by way of a new one
 * beside it. NewFile works in two steps: write creates the new file and flushes it, then commit
 * renames it over the target. The destructor removes what was written but not committed, so a
 * caller may return early between the two. Failures come back as false, with a message built from
 * the system's error where the function takes one.
 */
#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os.h"

namespace zev {

namespace {

std::string system_error() { return std::strerror(errno); }

}  // namespace

bool read_file(const std::string& path, std::string& bytes, std::string& error,
               bool standard_input)
{
    // From here on the flag means that the input really is stdin: it picks the name in the message
    // and keeps stdin from being closed.
    standard_input = standard_input && path == "-";
    std::FILE* file = standard_input ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open " + path + ": " + system_error();
        return false;
    }
    bytes.clear();
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    bool failed = std::ferror(file) != 0;
    if (failed)
        error = "cannot read " + (standard_input ? std::string("standard input") : path) + ": " +
                system_error();
    if (!standard_input)
        std::fclose(file);
    return !failed;
}

NewFile::NewFile(std::string target) : target_(std::move(target)) {}

NewFile::~NewFile()
{
    if (written_)
        std::remove(name_.c_str());
}

bool NewFile::write(std::string_view bytes, std::string& error)
{
    name_ = target_ + ".zev-new";
    std::FILE* file = std::fopen(name_.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot create " + name_ + ": " + system_error();
        return false;
    }
    // Set before the bytes go out, so that the destructor also removes a partly written file.
    written_ = true;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (!os::commit_and_close(file))
        ok = false;
    if (!ok)
        error = "cannot write " + name_ + ": " + system_error();
    return ok;
}

bool NewFile::commit(std::string& error)
{
    std::string why;
    if (!os::replace_file(name_, target_, why)) {
        error = "cannot rename " + name_ + " to " + target_ + ": " + why;
        return false;
    }
    written_ = false;
    return true;
}

bool write_stdout(std::string_view bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

}  // namespace zev
