/*
 * Reads bytes from a path, standard input or memory, and writes results to standard output or to a
 * new file renamed over its target. Input is opened, then read in pieces until a read gives 0; its
 * failure flag then tells an error from the end. NewFile needs write and then commit: the bytes go
 * to a file made beside the target, and one not committed is removed on destruction.
 */
#include "files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "os.h"
#include "status.h"

namespace zev {

namespace {

std::string system_error() { return std::strerror(errno); }

}  // namespace

std::string input_name(const std::string& path)
{
    return path == "-" ? std::string("standard input") : path;
}

Input::~Input()
{
    if (file_ != nullptr && !standard_input_)
        std::fclose(file_);
}

bool Input::open(const std::string& path, std::string& error)
{
    standard_input_ = path == "-";
    name_ = input_name(path);
    file_ = standard_input_ ? stdin : os::open_read(path.c_str());
    if (file_ == nullptr) {
        error = "cannot open " + path + ": " + system_error();
        return false;
    }
    struct stat st;
    if (fstat(fileno(file_), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot read " + path + ": it is a folder";
        return false;
    }
    regular_ = standard_input_ || fstat(fileno(file_), &st) != 0 || S_ISREG(st.st_mode);
    return true;
}

std::size_t Input::read(std::string& bytes, std::size_t most)
{
    if (in_memory_) {
        std::size_t n = most < memory_.size() ? most : memory_.size();
        bytes.append(memory_.data(), n);
        memory_.remove_prefix(n);
        return n;
    }
    if (file_ == nullptr || failed_)
        return 0;
    // The string is grown by the full request and cut back to what arrived: asked for 10 with 4
    // left, it ends 4 longer. A short count alone is no error, so ferror decides. Once failed_ is
    // set, later calls return 0.
    std::size_t old = bytes.size();
    bytes.resize(old + most);
    std::size_t got = std::fread(&bytes[old], 1, most, file_);
    bytes.resize(old + got);
    failed_ = got < most && std::ferror(file_) != 0;
    return got;
}

NewFile::NewFile(std::string target) : target_(os::replaced_file(target)) {}

NewFile::~NewFile()
{
    if (written_)
        os::remove_file(name_);
}

bool NewFile::write(std::string_view bytes, std::string& error)
{
    std::FILE* file = os::create_beside(target_, name_, error);
    if (file == nullptr)
        return false;
    // Set before the bytes go out, so that the destructor removes a half-written file too; commit
    // clears it once the file has taken the target's name.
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

bool write_output(const std::string& out, std::string_view bytes, bool latin1)
{
    if (out == "-") {
        if (os::write_stdout(bytes, latin1) && std::fflush(stdout) == 0)
            return true;
        std::fprintf(stderr, "zev: cannot write to standard output\n");
        return false;
    }
    NewFile target(out);
    std::string error;
    if (target.write(bytes, error) && target.commit(error))
        return true;
    std::fprintf(stderr, "zev: %s\n", error.c_str());
    return false;
}

namespace {
bool g_stdout_latin1 = false;
}  // namespace

void stdout_strings_latin1(bool latin1) { g_stdout_latin1 = latin1; }

int finish(std::string_view out, int exit_status)
{
    // The flush is part of the test because buffered text can fail as late as that. The caller's
    // status stands only if both went through.
    if (!os::write_stdout(out, g_stdout_latin1) || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zev: cannot write to standard output\n");
        return kExitUsage;
    }
    return exit_status;
}

}  // namespace zev
