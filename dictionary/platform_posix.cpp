// The platform seam on POSIX systems, standing in for the Windows shell.
//
// The common application-data folder is /var/lib, the OS major version is 6,
// WINDIR comes from the environment, and every backslash of a formed path is
// read as a slash. So the dictionary file is
// /var/lib/korvelle/hlx/coffre/DICO-FR.ZEV, or $WINDIR/DICO-FR.ZEV when the
// suite folder is missing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dictionary/absolute_path.h"
#include "dictionary/path_resolution.h"
#include "dictionary/platform.h"

namespace veltorix {

namespace {

constexpr char kCommonAppData[] = "/var/lib";

static_assert(kPatternSize == Platform::kPathMax + 1);

class PosixPlatform final : public Platform {
public:
    constexpr PosixPlatform() = default;

    bool common_appdata_folder(char* folder) override
    {
        std::memcpy(folder, kCommonAppData, sizeof kCommonAppData);
        return true;
    }

    unsigned os_major_version() override { return 6; }

    bool folder_exists(const char* pattern) override
    {
        char path[kPatternSize];
        if (!system_path(pattern, path))
            return false;
        std::size_t n = std::strlen(path);
        if (n >= 2 && std::strcmp(path + n - 2, "/*") == 0)
            path[n - 2] = '\0';
        struct stat st;
        return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    }

    const char* environment(const char* name) override { return std::getenv(name); }

    bool is_absolute(const char* folder) override { return is_absolute_posix_path(folder); }

    // Only a regular file is taken. The open does not block, so that a FIFO
    // or a device put at the path is refused at once instead of waiting for
    // a writer (for ever); a folder is refused too, as on Windows.
    PlatformFile* open_read(const char* path) override
    {
        char posix[kPatternSize];
        if (!system_path(path, posix))
            return nullptr;
        int fd = open(posix, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        struct stat st;
        int flags = fcntl(fd, F_GETFL);
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            ::close(fd);
            return nullptr;
        }
        std::FILE* f = fdopen(fd, "rb");
        if (f == nullptr) {
            ::close(fd);
            return nullptr;
        }
        return reinterpret_cast<PlatformFile*>(f);
    }

    int read_byte(PlatformFile* file) override
    {
        std::FILE* f = reinterpret_cast<std::FILE*>(file);
        int c = getc_unlocked(f);   // only the loading call reads the stream
        if (c != EOF)
            return c;
        return std::ferror(f) ? kReadError : kEndOfFile;
    }

    std::size_t read_block(PlatformFile* file, unsigned char* buffer, std::size_t size,
                           bool& error) override
    {
        std::FILE* f = reinterpret_cast<std::FILE*>(file);
        std::size_t got = std::fread(buffer, 1, size, f);
        error = got < size && std::ferror(f);
        return got;
    }

    bool close(PlatformFile* file) override
    {
        return std::fclose(reinterpret_cast<std::FILE*>(file)) == 0;
    }
};

constinit PosixPlatform posix_platform;

}  // namespace

// The C++ atomic wait: a futex on Linux.
void Platform::wait_while(const std::atomic<std::uint16_t>& state, std::uint16_t value)
{
    state.wait(value, std::memory_order_acquire);
}

void Platform::wake_all(std::atomic<std::uint16_t>& state) { state.notify_all(); }

Platform& system_platform() { return posix_platform; }

bool system_path(const char* path, char (&out)[Platform::kPathMax + 1])
{
    std::size_t n = std::strlen(path);
    if (n >= sizeof out)
        return false;
    for (std::size_t i = 0; i <= n; ++i)
        out[i] = path[i] == '\\' ? '/' : path[i];
    return true;
}

}  // namespace veltorix
