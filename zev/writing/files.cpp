#include "writing/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "cli/exit_status.h"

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
    // A piece at a time: `most` may be far more than the file holds, and
    // room made for it would be memory written for nothing.
    constexpr std::size_t kPiece = 1 << 16;
    std::size_t total = 0;
    while (total < most) {
        std::size_t want = most - total < kPiece ? most - total : kPiece;
        std::size_t old = bytes.size();
        bytes.resize(old + want);
        std::size_t got = std::fread(&bytes[old], 1, want, file_);
        bytes.resize(old + got);
        total += got;
        if (got < want) {
            failed_ = std::ferror(file_) != 0;
            break;
        }
    }
    return total;
}

int write_output(const std::string& out, std::string_view bytes, bool latin1,
                 ReplaceOptions options)
{
    if (out == "-") {
        if (os::write_stdout(bytes, latin1) && std::fflush(stdout) == 0)
            return kExitOk;
        std::fprintf(stderr, "zev: cannot write to standard output\n");
        return kExitUsage;
    }
    NewFile target(out, options);
    std::string error;
    if (target.write(bytes, error) && target.commit(error)) {
        for (const std::string& note : target.notes())
            std::fprintf(stderr, "zev: note: %s\n", note.c_str());
        return kExitOk;
    }
    std::fprintf(stderr, "zev: %s\n", error.c_str());
    return target.refused() ? kExitNotFound : kExitUsage;
}

std::string output_is_input(const std::string& in, const std::string& out)
{
    if (in == "-" || out == "-" || !os::same_file(in, out))
        return std::string();
    return out + " is the input " + in + " itself" + (in == out ? "" : " (through a link)") +
           ": writing it would destroy what is read; nothing written";
}

namespace {
bool g_stdout_latin1 = false;
}  // namespace

void stdout_strings_latin1(bool latin1) { g_stdout_latin1 = latin1; }

int finish(std::string_view out, int exit_status)
{
    if (!os::write_stdout(out, g_stdout_latin1) || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zev: cannot write to standard output\n");
        return kExitUsage;
    }
    return exit_status;
}

}  // namespace zev
