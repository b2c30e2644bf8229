// The operating system on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "os.h"

namespace zev::os {

namespace {

std::string last_error() { return std::strerror(errno); }

std::string folder_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void prepare_streams() {}

bool write_stdout(std::string_view bytes, bool)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

std::string replaced_file(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return path;   // a dangling link: creating the new file fails on it
    std::string target = resolved;
    std::free(resolved);
    return target;
}

std::FILE* create_beside(const std::string& target, std::string& name, std::string& error)
{
    struct stat st;
    bool exists = stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device, a pipe or a folder is never replaced by a file
        // (-o /dev/null would swap the device for a file).
        error = target + " is not a regular file";
        return nullptr;
    }
    std::size_t slash = target.rfind('/');
    std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = target.substr(prefix.size());
    std::string folder = folder_of(target);
    std::random_device random;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".zev-%08x", static_cast<unsigned>(random()));
        name = prefix + "." + base + suffix;
        // Never an existing file, nor a link planted under that name.
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = "cannot create a new file in " + folder + ": " + last_error();
        return nullptr;
    }
    if (exists) {
        // The owner is kept when the process may give files away; the
        // permissions always, after the owner (a change of owner clears
        // the set-user-ID bits).
        if (fchown(fd, st.st_uid, st.st_gid) != 0)
            static_cast<void>(fchown(fd, static_cast<uid_t>(-1), st.st_gid));
        fchmod(fd, st.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = "cannot write " + name + ": " + last_error();
        close(fd);
        unlink(name.c_str());
    }
    return file;
}

bool commit_and_close(std::FILE* file)
{
    bool ok = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    return std::fclose(file) == 0 && ok;
}

bool replace_file(const std::string& from, const std::string& to, std::string& error)
{
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        error = last_error();
        return false;
    }
    int folder = open(folder_of(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

char** utf8_arguments(int&, char** argv) { return argv; }

bool arguments_are_bytes() { return true; }

std::FILE* open_read(const char* path) { return std::fopen(path, "rb"); }

bool remove_file(const std::string& path) { return std::remove(path.c_str()) == 0; }

std::string system_text_to_utf8(const std::string& text) { return text; }

}  // namespace zev::os
